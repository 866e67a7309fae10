#pragma once
// Small helpers that the document, navigation and custom actions share.

#include "ActionServices.h"
#include "CashRegister.h"
#include "Config.h"
#include "LayoutNumbers.h"
#include "ORCRealmConfig.h"
#include "SalesPerson.h"
#include "ToolsDialogs.h"

#include <functional>

namespace ActionSupport {

// Whether the salesperson signed in holds `right`; shows "Action non autorisée" when not.
inline bool HasRight(PermissionTypes right)
{
    const auto person = SalesPerson::GetConnectedSalesPerson();
    if (person && person->HasPermission(right)) return true;
    Tools::DetailedError(Config::noPermissionAction, QString(), Config::noPermissionActionTitle);
    return false;
}

// `body` in one write transaction of the shared handle.
inline void Write(const std::function<void()>& body)
{
    ORCRealmConfig::realm()->Write(body);
}

// The keypad's text read as a decimal number; none without text or when it does not read.
inline std::optional<double> ReadTyped(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) return std::nullopt;
    return LayoutNumbers::ReadDecimalNumber(*text);
}

// The context's keypad dialog for `request`.
inline QCoro::Task<std::optional<QString>> AskNumber(KeypadRequest request)
{
    const auto keypad = Services::Current().Shared<INumericKeypad>();
    co_return co_await keypad->AskNumber(std::move(request));
}

inline QString CurrencySymbol()
{
    const auto selected = CashRegister::GetCashRegisterSelected();
    return selected ? selected->currencySymbol() : QStringLiteral("€");
}

} // namespace ActionSupport
