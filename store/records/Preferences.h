#pragma once
// The till's own preferences, kept in the per-service file and never exchanged with Business
// Central: how the cash is counted at opening and closing, the return to the root key category,
// the update channel and its notices, the receipt printer and the way receipts are printed
// (OtherSettings), and when the customer window opens (SecondScreenSettings). One record of
// each kind is expected; readers take the first in store order. Choices are stored as the
// member names of their enumerations (UpdateNotificationPreference as its number).

#include "Database.h"
#include "EnumDescription.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

enum class OpeningClosingMethods { Numpad = 0, CashRegisterControl = 1 };
TILL_ENUM_MEMBERS(OpeningClosingMethods, {OpeningClosingMethods::Numpad, "Numpad"},
                  {OpeningClosingMethods::CashRegisterControl, "CashRegisterControl"});

enum class UpdateChannelCodes { Stable = 0, Beta = 1, Canary = 2 };
TILL_ENUM_MEMBERS(UpdateChannelCodes, {UpdateChannelCodes::Stable, "Stable"},
                  {UpdateChannelCodes::Beta, "Beta", "Bêta"}, {UpdateChannelCodes::Canary, "Canary"});

// 0: the main window checks for a newer version once loaded and the about texts give notices;
// 1: neither (the update-check button still does).
enum class UpdateNotificationPreferences { AlwaysNotify = 0, NeverNotify = 1 };
TILL_ENUM_MEMBERS(UpdateNotificationPreferences, {UpdateNotificationPreferences::AlwaysNotify, "AlwaysNotify"},
                  {UpdateNotificationPreferences::NeverNotify, "NeverNotify"});

// ThermalPrinter: the point-of-service receipt printer; InkPrinter: the print dialog.
enum class PrinterTypes { InkPrinter = 0, ThermalPrinter = 1 };
TILL_ENUM_MEMBERS(PrinterTypes, {PrinterTypes::InkPrinter, "InkPrinter"},
                  {PrinterTypes::ThermalPrinter, "ThermalPrinter"});

// When the customer window opens: never on its own, or when the main window is shown
// (Detection and Always behave alike there).
enum class OpenTypes { Never = 0, Detection = 1, Always = 2 };
TILL_ENUM_MEMBERS(OpenTypes, {OpenTypes::Never, "Never"}, {OpenTypes::Detection, "Detection"},
                  {OpenTypes::Always, "Always"});

// A stored text that names no member of its enumeration.
class PreferenceValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The member a stored text names: its exact member name (case-sensitive), or a text of decimal
// digits giving the value of a member. None otherwise (null and empty included).
template <typename E>
std::optional<E> ParseMemberText(const QString& text)
{
    if (auto byName = ParseEnumName<E>(text)) return byName;
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return std::nullopt;
    const int number = text.toInt();
    for (const auto& m : EnumTable<E>::Members())
        if (static_cast<int>(m.value) == number) return m.value;
    return std::nullopt;
}

// As ParseMemberText, failing with PreferenceValueError when the text names no member.
template <typename E>
E MemberOfText(const QString& text, const char* field)
{
    if (auto member = ParseMemberText<E>(text)) return *member;
    throw PreferenceValueError(std::string(field) + ": \"" + text.left(64).toStdString()
                               + "\" names no member of its enumeration");
}

struct OtherSettings : Store::Object {
    QString OpeningClosingMethodString = QStringLiteral("Numpad"); // an OpeningClosingMethods name
    bool GoHome = false;                  // after a line is added, back to the root key category
    QString UpdateChannel;                // an UpdateChannelCodes name; null: not chosen yet
    int UpdateNotificationPreference = 0; // an UpdateNotificationPreferences value
    QString POSTicketPrinterId;           // device URI of the receipt printer; null: none
    QString PrintOnPOS;                   // a PrinterTypes name; null: the print dialog

    static const Store::ClassInfo& Class();

    // The preferences record of the per-service file; the first call makes and stores it (in a
    // write transaction of its own, so not from inside one).
    static std::shared_ptr<OtherSettings> GetOtherSettings();

    // OpeningClosingMethodString by member name; PreferenceValueError when it names none.
    OpeningClosingMethods GetOpeningClosingMethod() const;
    // ThermalPrinter only for the exact text "ThermalPrinter" (case-sensitive); InkPrinter for
    // anything else, null included.
    PrinterTypes PrintOnPOSAsPrinterType() const;
};

struct SecondScreenSettings : Store::Object {
    QString OpenTypeString = QStringLiteral("Never"); // an OpenTypes name

    static const Store::ClassInfo& Class();

    // The first record of the per-service file; none until the settings page made one (the
    // customer window then stays closed).
    static std::shared_ptr<SecondScreenSettings> Find();

    // OpenTypeString by member name; PreferenceValueError when it names none.
    OpenTypes GetOpenType() const;
};
