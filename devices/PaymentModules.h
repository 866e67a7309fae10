#pragma once
// The device modules a payment method can carry, and the connection settings of a module as
// they arrive in the method's ModuleSettings JSON text. The payment-method records of the
// register use these; the terminal glue and the drawer read them.

#include "EnumDescription.h"

#include <QString>

#include <optional>
#include <stdexcept>

enum class PaymentModules {
    TCPIP = 0,
    SERIAL = 1,
    Cashdrawer = 2,
};

TILL_ENUM_MEMBERS(PaymentModules,
    {PaymentModules::TCPIP, "TCPIP", "CaisseAP320TCP"},
    {PaymentModules::SERIAL, "SERIAL", "CaisseAP320Serial"},
    {PaymentModules::Cashdrawer, "Cashdrawer", "CashDrawerSerial"});

// A ModuleSettings text that is not a JSON object of text members.
class ModuleSettingException : public std::runtime_error {
public:
    explicit ModuleSettingException(const std::string& message) : std::runtime_error(message) {}
};

// Connection settings of a device module; absent members (and JSON nulls) are nullopt.
struct ModuleSetting {
    std::optional<QString> Host;          // "host": terminal over TCP
    std::optional<QString> Port;          // "port": terminal over TCP, a number as text
    std::optional<QString> PortName;      // "portName": terminal over a serial line, cash drawer
    std::optional<QString> OpeningMethod; // "openingMethod": cash drawer, "auto" or "manual"

    // Reads the JSON text; ModuleSettingException when it is not an object whose members are
    // texts or null.
    static ModuleSetting Parse(const QString& json);
};
