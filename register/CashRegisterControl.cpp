/*
 * Counts the cash of a register, denomination by denomination, and hands the total on as text. Two
 * list models hold the rows, one for amounts of 1 and up and one for those below. A quantity
 * reaches its row through SetQuantity, either directly or from the keypad opened by EditRow; the
 * row works out its own amount, and RefreshTotal then adds up both lists. confirm emits the total.
 */
#include "CashRegisterControl.h"

#include "Async.h"
#include "Rounding.h"
#include "ToolsFormat.h"

#include <QLocale>
#include <QPointer>

QString CashRegisterControlListItem::CashString() const
{
    // From 1 up the cents are left out; 0.5 needs them.
    return Cash >= 1 ? Tools::FormatToMonetaryNoCents(Cash) : Tools::FormatToMonetary(Cash);
}

QString CashRegisterControlListItem::AmountString() const
{
    return Tools::FormatToMonetary(Amount);
}

CashCountRows::CashCountRows(std::vector<double> denominations, QObject* parent) : QAbstractListModel(parent)
{
    for (const double cash : denominations) items_.push_back({cash, 0, 0});
}

int CashCountRows::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant CashCountRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(items_.size())) return {};
    const auto& item = items_[size_t(index.row())];
    switch (role) {
    case CashStringRole: return item.CashString();
    case QuantityRole: return item.Quantity;
    case AmountStringRole: return item.AmountString();
    default: return {};
    }
}

QHash<int, QByteArray> CashCountRows::roleNames() const
{
    return {{CashStringRole, "cashString"}, {QuantityRole, "quantity"}, {AmountStringRole, "amountString"}};
}

// Answers true only when the row really changed, which tells the caller whether the total needs
// refreshing.
bool CashCountRows::SetQuantity(int row, int quantity)
{
    if (row < 0 || row >= int(items_.size())) return false;
    auto& item = items_[size_t(row)];
    if (item.Quantity == quantity) return false;
    item.Quantity = quantity;
    // Rounded to cents because the product of doubles may be slightly off: 3 times 0.1 is
    // 0.30000000000000004 and becomes 0.3.
    item.Amount = RoundHalfToEven(quantity * item.Cash, 2);
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {QuantityRole, AmountStringRole});
    return true;
}

void CashCountRows::Clear()
{
    // Going through SetQuantity means that rows already at zero announce no change.
    for (int row = 0; row < int(items_.size()); ++row) SetQuantity(row, 0);
}

CashRegisterControl::CashRegisterControl(std::shared_ptr<INumericKeypad> keypad, QObject* parent)
    : BaseViewModel(parent),
      keypad_(std::move(keypad)),
      notes_({500, 200, 100, 50, 20, 10, 5, 2, 1}),
      cents_({0.5, 0.2, 0.1, 0.05, 0.02, 0.01})
{
}

QString CashRegisterControl::TotalCashRegisterControlAmountString() const
{
    return Tools::FormatToMonetary(total_);
}

void CashRegisterControl::SetQuantity(bool cents, int row, int quantity)
{
    if ((cents ? cents_ : notes_).SetQuantity(row, quantity)) RefreshTotal();
}

void CashRegisterControl::Clear()
{
    notes_.Clear();
    cents_.Clear();
    // Refreshed once after both lists are empty, so the page does not see a half-cleared total.
    RefreshTotal();
}

QString CashRegisterControl::TotalText() const
{
    // The total is written in the default locale without group separators: 1234.5 reads 1234,50 in
    // French.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(total_, 'f', 2);
}

void CashRegisterControl::RefreshTotal()
{
    // Added up afresh from the rows, not adjusted by differences, so rounding errors do not pile
    // up over many edits. The same amounts in the same order give the same double, which makes the
    // exact comparison below sound.
    double total = 0;
    for (const auto& item : notes_.Items()) total += item.Amount;
    for (const auto& item : cents_.Items()) total += item.Amount;
    if (total == total_) return;
    total_ = total;
    OnPropertyChanged(QStringLiteral("TotalCashRegisterControlAmount"));
    OnPropertyChanged(QStringLiteral("TotalCashRegisterControlAmountString"));
}

void CashRegisterControl::editRow(bool cents, int row)
{
    Async::Start(EditRow(cents, row));
}

QCoro::Task<void> CashRegisterControl::EditRow(bool cents, int row)
{
    const auto& items = (cents ? cents_ : notes_).Items();
    if (row < 0 || row >= int(items.size()) || !keypad_) co_return;
    const SelectorOptions options = SelectorHosts::CashCountRow();
    KeypadRequest request;
    // The row being counted is named on the keypad (notes from 5 up, coins below).
    const auto& item = items[size_t(row)];
    request.title = (item.Cash >= 5 ? QStringLiteral("Billets de ") : QStringLiteral("Pièces de ")) + item.CashString();
    request.DisableComma = options.DisableComma;
    request.showclosebtn = options.showclosebtn;
    request.hideV = options.hideV;
    request.MaxLength = options.MaxLength;
    request.displayplusminus = options.displayplusminus;
    const int quantity = item.Quantity;
    // A row not yet counted opens an empty keypad, not one showing 0.
    if (quantity != 0) request.InitialValue = QString::number(quantity);
    // The control may go while the dialog is up (the page left): it is watched.
    QPointer<CashRegisterControl> self(this);
    // This copy keeps the keypad alive during the wait, even if the control and its own pointer
    // go.
    const std::shared_ptr<INumericKeypad> keypad = keypad_;
    const std::optional<QString> typed = co_await keypad->AskNumber(std::move(request));
    if (!self) co_return;
    bool ok = false;
    const int counted = typed && !typed->trimmed().isEmpty() ? QLocale().toInt(typed->trimmed(), &ok) : 0;
    // No answer, a blank one and text that is not a whole number all set the row to 0.
    SetQuantity(cents, row, ok ? counted : 0);
}

void CashRegisterControl::confirm()
{
    Q_EMIT onResult(ResultEventArgs(TotalText(), {}, {}, {}));
}
