/*
 * Checks how the till's preferences are stored and how their texts become enum values. The store
 * tests call ORCRealmConfig::Reset between writing and reading, so that the values come from the
 * file. The conversion tests need no database and set the text on a plain object. Two policies
 * show: the printer type falls back to a default for an unknown text, while the other conversions
 * throw.
 */
#include "Preferences.h"
#include "StoreTestFixture.h"

#include <optional>

TEST_F(StoreTest, FirstReadOfThePreferencesStoresOneRecordWithTheDefaults)
{
    auto db = ORCRealmConfig::realm();
    EXPECT_EQ(db->All<OtherSettings>().Count(), 0u);
    const auto settings = OtherSettings::GetOtherSettings();
    // Compares the pointers: the second call must return the same object, not a second record.
    EXPECT_EQ(OtherSettings::GetOtherSettings(), settings);
    EXPECT_EQ(db->All<OtherSettings>().Count(), 1u);

    // Read back from the file, not from the live object.
    ORCRealmConfig::Reset();
    const auto stored = OtherSettings::GetOtherSettings();
    EXPECT_EQ(ORCRealmConfig::realm()->All<OtherSettings>().Count(), 1u);
    EXPECT_EQ(stored->OpeningClosingMethodString, "Numpad");
    EXPECT_FALSE(stored->GoHome);
    // Tests for null, not just empty: an unset text must come back from the file as null.
    EXPECT_TRUE(stored->UpdateChannel.isNull());
    EXPECT_EQ(stored->UpdateNotificationPreference, int(UpdateNotificationPreferences::AlwaysNotify));
    EXPECT_TRUE(stored->POSTicketPrinterId.isNull());
    EXPECT_TRUE(stored->PrintOnPOS.isNull());
    EXPECT_EQ(stored->GetOpeningClosingMethod(), OpeningClosingMethods::Numpad);
    // The null PrintOnPOS checked above converts to the ink printer.
    EXPECT_EQ(stored->PrintOnPOSAsPrinterType(), PrinterTypes::InkPrinter);
}

TEST_F(StoreTest, PreferenceChangesAreWrittenAndTheFirstRecordIsRead)
{
    auto db = ORCRealmConfig::realm();
    auto first = OtherSettings::GetOtherSettings();
    auto second = std::make_shared<OtherSettings>();
    // Differs from the default false, so that the check on GoHome below tells which of the two
    // records was read.
    second->GoHome = true;
    db->Write([&] {
        // The object returned by the getter is live, so assigning inside the transaction is enough
        // to store the change; only the second record needs Add.
        first->PrintOnPOS = "ThermalPrinter";
        first->UpdateChannel = "Beta";
        db->Add(second);
    });
    ORCRealmConfig::Reset();
    const auto read = OtherSettings::GetOtherSettings();
    EXPECT_FALSE(read->GoHome);
    EXPECT_EQ(read->PrintOnPOSAsPrinterType(), PrinterTypes::ThermalPrinter);
    // The stored text is the member name "Beta", while the text for display is "Bêta".
    EXPECT_EQ(ParseMemberText<UpdateChannelCodes>(read->UpdateChannel), UpdateChannelCodes::Beta);
    EXPECT_EQ(GetDescription(UpdateChannelCodes::Beta), "Bêta");
    EXPECT_EQ(GetDescription(UpdateChannelCodes::Canary), "Canary");
}

// Another case, a trailing space or a number does not match, and none of them throws: each gives
// the ink printer.
TEST(PreferenceConversions, OnlyTheExactNameSelectsTheReceiptPrinter)
{
    const struct {
        QString text;
        PrinterTypes expected;
    } cases[] = {
        {QString(), PrinterTypes::InkPrinter},
        {"", PrinterTypes::InkPrinter},
        {"InkPrinter", PrinterTypes::InkPrinter},
        {"thermalprinter", PrinterTypes::InkPrinter},
        {"THERMALPRINTER", PrinterTypes::InkPrinter},
        {"ThermalPrinter ", PrinterTypes::InkPrinter},
        {"1", PrinterTypes::InkPrinter},
        {"ThermalPrinter", PrinterTypes::ThermalPrinter},
    };
    for (const auto& c : cases) {
        OtherSettings settings;
        settings.PrintOnPOS = c.text;
        EXPECT_EQ(settings.PrintOnPOSAsPrinterType(), c.expected) << c.text.toStdString();
    }
}

// Numbers count only within the enum: "2" gives Always, while "3" and "-1" are refused.
// "99999999999" is beyond a 32-bit int and must be refused too, not wrapped to some member. Names
// are matched with their exact case and without trimming.
TEST(PreferenceConversions, MemberNamesAndNumbersConvertAndAnythingElseIsRefused)
{
    const struct {
        QString text;
        std::optional<OpenTypes> expected;
    } cases[] = {
        {"Never", OpenTypes::Never},   {"Detection", OpenTypes::Detection}, {"Always", OpenTypes::Always},
        {"2", OpenTypes::Always},      {"0", OpenTypes::Never},             {"always", std::nullopt},
        {" Always", std::nullopt},     {"3", std::nullopt},                 {"-1", std::nullopt},
        {"99999999999", std::nullopt}, {"", std::nullopt},                  {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SecondScreenSettings settings;
        settings.OpenTypeString = c.text;
        if (c.expected) EXPECT_EQ(settings.GetOpenType(), *c.expected) << c.text.toStdString();
        else EXPECT_THROW(settings.GetOpenType(), std::invalid_argument) << c.text.toStdString();
    }

    OtherSettings other;
    // The opening method follows the same rules: the number "1" is accepted and "numpad" in lower
    // case is refused.
    other.OpeningClosingMethodString = "1";
    EXPECT_EQ(other.GetOpeningClosingMethod(), OpeningClosingMethods::CashRegisterControl);
    other.OpeningClosingMethodString = "numpad";
    EXPECT_THROW(other.GetOpeningClosingMethod(), PreferenceValueError);
}

// Find only looks, unlike GetOtherSettings, which stores a record at the first read.
TEST_F(StoreTest, NoSecondScreenRecordUntilOneIsMade)
{
    EXPECT_EQ(SecondScreenSettings::Find(), nullptr);
    auto db = ORCRealmConfig::realm();
    db->Write([&] { db->Add(std::make_shared<SecondScreenSettings>()); });
    ASSERT_NE(SecondScreenSettings::Find(), nullptr);
    // A record added without changes has a default text that converts to Never, so GetOpenType
    // does not throw on it.
    EXPECT_EQ(SecondScreenSettings::Find()->GetOpenType(), OpenTypes::Never);
}
