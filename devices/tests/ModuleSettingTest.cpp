// Module settings of a payment method and the module names.
#include "PaymentModules.h"

#include <gtest/gtest.h>

// A JSON null and a missing member both come back as an absent optional, and an unknown member
// such as "other" is skipped even though its value is a number.
TEST(ModuleSetting, ReadsTextMembersAndNulls)
{
    const ModuleSetting s = ModuleSetting::Parse(
        R"({"host":"192.168.1.20","port":"8888","portName":null,"openingMethod":"auto","other":1})");
    EXPECT_EQ(s.Host, QString("192.168.1.20"));
    EXPECT_EQ(s.Port, QString("8888"));
    EXPECT_FALSE(s.PortName.has_value());
    EXPECT_EQ(s.OpeningMethod, QString("auto"));
    EXPECT_FALSE(ModuleSetting::Parse("{}").Host.has_value());
}

TEST(ModuleSetting, UnreadableSettings)
{
    // Parsing throws when the text is not JSON, when the root is not an object, and when a known
    // member is neither text nor null: the port must be "8888", not 8888.
    for (const char* bad : {"", "not json", "[]", "\"x\"", R"({"port":8888})", R"({"host":{}})"})
        EXPECT_THROW(ModuleSetting::Parse(bad), ModuleSettingException) << bad;
}

TEST(PaymentModules, DescriptionsAreTheStoredTexts)
{
    EXPECT_EQ(GetDescription(PaymentModules::TCPIP), "CaisseAP320TCP");
    EXPECT_EQ(GetDescription(PaymentModules::SERIAL), "CaisseAP320Serial");
    EXPECT_EQ(GetDescription(PaymentModules::Cashdrawer), "CashDrawerSerial");
    EXPECT_EQ(ParseEnumDescription<PaymentModules>("CashDrawerSerial"), PaymentModules::Cashdrawer);
    // The stored text is matched with its case, so "cashdrawerserial" gives no module.
    EXPECT_FALSE(ParseEnumDescription<PaymentModules>("cashdrawerserial").has_value());
}
