// The payment-method glue: the drawer opening rule and the terminal's look-up on a worker
// thread with a handle of its own.
#include "DeviceServices.h"
#include "PaymentMethodLookup.h"
#include "TestContext.h"

#include "ORCRealmConfig.h"
#include "PaymentMethod.h"
#include "PaymentModules.h"
#include "Platform.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Builds an unsaved payment method. Its fixed id "pm-1" is the one the look-up test later searches
// for; "pm-2" stays unknown.
PaymentMethod Method(const QString& module, const QString& settings)
{
    PaymentMethod method;
    method.Id = QStringLiteral("pm-1");
    method.Module = module;
    method.ModuleSettings = settings;
    return method;
}

} // namespace

TEST(PaymentMethodGlue, DrawerOpensOnlyWhenItsSettingsAllowIt)
{
    // The rule under test: the drawer opens when the opening method is exactly "auto" or when the
    // caller forces it. "Auto" and a missing opening method count as not automatic. Force
    // overrides the opening method but nothing else: a method with empty settings or with a
    // terminal module still opens nothing.
    struct Case {
        const char* module;
        const char* settings;
        bool force;
        const char* opened; // nullptr: not opened
    } cases[] = {
        {"CashDrawerSerial", R"({"portName":"/dev/ttyS0","openingMethod":"auto"})", false, "/dev/ttyS0"},
        {"CashDrawerSerial", R"({"portName":"/dev/ttyS0","openingMethod":"manual"})", false, nullptr},
        {"CashDrawerSerial", R"({"portName":"/dev/ttyS0","openingMethod":"manual"})", true, "/dev/ttyS0"},
        {"CashDrawerSerial", R"({"portName":"/dev/ttyS0","openingMethod":"Auto"})", false, nullptr},
        {"CashDrawerSerial", R"({"portName":"/dev/ttyS1"})", false, nullptr},
        {"CashDrawerSerial", R"({"portName":"/dev/ttyS1"})", true, "/dev/ttyS1"},
        {"CashDrawerSerial", "", true, nullptr},
        {"CaisseAP320TCP", R"({"host":"127.0.0.1","port":"8888","openingMethod":"auto"})", true, nullptr},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a port opened by one case cannot pass for the result of
        // the next.
        std::optional<QString> opened;
        PaymentMethodGlue::OpenCashDrawer(Method(c.module, c.settings), c.force,
                                          [&](const QString& port) { opened = port; });
        EXPECT_EQ(opened, c.opened ? std::optional<QString>(c.opened) : std::nullopt) << c.settings << " " << c.force;
    }
    // Empty settings are passed over quietly, but settings that are present and unreadable throw,
    // even when the opening is forced.
    EXPECT_THROW(
        PaymentMethodGlue::OpenCashDrawer(Method("CashDrawerSerial", "{not json"), true, [](const QString&) {}),
        ModuleSettingException);
}

TEST(PaymentMethodGlue, TerminalFindsTheStoredMethodFromAWorkerThread)
{
    TestContext ctx;
    auto db = ORCRealmConfig::realm();
    auto method = std::make_shared<PaymentMethod>(Method("CaisseAP320TCP", R"({"host":"127.0.0.1","port":"8888"})"));
    method->Code = QStringLiteral("CB");
    method->Libelle = QStringLiteral("Carte bancaire");
    // The method is written from the test's thread through this handle, while the look-up below
    // runs on another thread.
    db->Write([&] { db->Add(method); });

    ProvideDeviceServices(*ctx);
    std::optional<TerminalPaymentMethod> found, missing;
    std::thread worker([&] {
        found = TerminalPaymentMethods::Find(QStringLiteral("pm-1"));
        missing = TerminalPaymentMethods::Find(QStringLiteral("pm-2"));
    });
    // The join comes before found and missing are read, so the two threads need no lock around
    // them.
    worker.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Code, "CB");
    EXPECT_EQ(found->Libelle, "Carte bancaire");
    EXPECT_EQ(found->Module, GetDescription(PaymentModules::TCPIP));
    EXPECT_EQ(found->ModuleSettings, R"({"host":"127.0.0.1","port":"8888"})");
    EXPECT_FALSE(missing);

    // The test gives up its own handle before the configuration is reset.
    db.reset();
    ORCRealmConfig::Reset();
}
