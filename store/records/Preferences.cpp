/*
 * Maps the two preference records to the store and turns their stored texts into enumeration
 * values. Getting the settings record may write to the store, while looking up the second-screen
 * record only reads. The two strict conversions throw on a text that fits no member, and the
 * printer choice falls back instead.
 */
#include "Preferences.h"

#include "ORCRealmConfig.h"
#include "Schema.h"

const Store::ClassInfo& OtherSettings::Class()
{
    using O = OtherSettings;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<O>("OtherSettings")
        .Local(&O::OpeningClosingMethodString, "OpeningClosingMethodString")
        .Local(&O::GoHome, "GoHome")
        .Local(&O::UpdateChannel, "UpdateChannel")
        .Local(&O::UpdateNotificationPreference, "UpdateNotificationPreference")
        .Local(&O::POSTicketPrinterId, "POSTicketPrinterId")
        .Local(&O::PrintOnPOS, "PrintOnPOS")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<OtherSettings> OtherSettings::GetOtherSettings()
{
    auto db = ORCRealmConfig::realm();
    if (db->All<OtherSettings>().Count() > 0) return db->All<OtherSettings>().First();
    auto created = std::make_shared<OtherSettings>();
    // Add's result replaces the local object, so the first caller gets what the store returned.
    db->Write([&] { created = db->Add(created); });
    return created;
}

// The text "1" also passes and gives CashRegisterControl; "7" or an empty text throws.
OpeningClosingMethods OtherSettings::GetOpeningClosingMethod() const
{
    return MemberOfText<OpeningClosingMethods>(OpeningClosingMethodString, "OpeningClosingMethodString");
}

// Digits are not tried here: "1" gives InkPrinter, although 1 is ThermalPrinter's value.
PrinterTypes OtherSettings::PrintOnPOSAsPrinterType() const
{
    return ParseEnumName<PrinterTypes>(PrintOnPOS).value_or(PrinterTypes::InkPrinter);
}

const Store::ClassInfo& SecondScreenSettings::Class()
{
    using S = SecondScreenSettings;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<S>("SecondScreenSettings")
        .Local(&S::OpenTypeString, "OpenTypeString")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<SecondScreenSettings> SecondScreenSettings::Find()
{
    return ORCRealmConfig::realm()->All<SecondScreenSettings>().First();
}

OpenTypes SecondScreenSettings::GetOpenType() const
{
    return MemberOfText<OpenTypes>(OpenTypeString, "OpenTypeString");
}

std::vector<const Store::ClassInfo*> PreferenceClasses()
{
    return Store::Classes<OtherSettings, SecondScreenSettings>();
}
