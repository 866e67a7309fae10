/*
 * Turns one stored ticket or quote into the display strings of the customer screen. The document
 * number is the state everything follows from: empty means the welcome view, otherwise Read
 * fetches lines and total from the store. Later changes go through RefreshData, which reads first
 * and then announces the properties, so listeners find the new values.
 */
#include "TicketSecondPageVM.h"

#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "Formatting.h"
#include "Item.h"
#include "ToolsFormat.h"

namespace {

QString RowKind(const QString& type)
{
    if (type == ReceiptLineTypeTexts::Item) return QStringLiteral("item");
    if (type == ReceiptLineTypeTexts::Comment) return QStringLiteral("comment");
    if (type == ReceiptLineTypeTexts::Subtotal) return QStringLiteral("subtotal");
    return QStringLiteral("default");
}

template <class L>
CustomerLineList::Row ToRow(const L& line)
{
    CustomerLineList::Row row;
    row.kind = RowKind(line.Type);
    row.description = line.Description;
    // A line without its own text shows its item's description, if it has an item.
    if (row.description.isEmpty())
        if (const auto* item = line.Item.get()) row.description = item->Description;
    if (line.Type == ReceiptLineTypeTexts::Item) row.quantityText = line.LineDesc();
    if (line.Type != ReceiptLineTypeTexts::Comment) row.amount = Tools::FormatToMonetary(line.AmountInclVAT());
    row.discount = line.Discount().DiscountString();
    return row;
}

// The lines of document `no` in the order the pane shows them, those marked deleted left out.
template <class L>
std::vector<CustomerLineList::Row> ReadRows(Store::Database& db, const QString& no)
{
    using Store::Field;
    std::vector<CustomerLineList::Row> rows;
    // Deleted lines are dropped after the query, so a row index counts visible lines only: with
    // the second of three lines deleted, the third is row 1.
    for (const auto& line : db.All<L>().Where(Field(&L::ReceiptNo) == no).OrderBy(&L::LineNo).ToList())
        if (!line->IsDeleted) rows.push_back(ToRow(*line));
    return rows;
}

} // namespace

int CustomerLineList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CustomerLineList::data(const QModelIndex& index, int role) const
{
    if (index.parent().isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const auto& row = rows_[std::size_t(index.row())];
    switch (role) {
    case RowKindRole: return row.kind;
    case Qt::DisplayRole:
    case DescriptionRole: return row.description;
    case QuantityRole: return row.quantityText;
    case AmountRole: return row.amount;
    case DiscountRole: return row.discount;
    default: return {};
    }
}

QHash<int, QByteArray> CustomerLineList::roleNames() const
{
    return {{RowKindRole, "rowKind"},
            {DescriptionRole, "description"},
            {QuantityRole, "quantityText"},
            {AmountRole, "amount"},
            {DiscountRole, "discount"}};
}

void CustomerLineList::SetRows(std::vector<Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

TicketSecondPageVM::TicketSecondPageVM(QObject* parent) : BaseViewModel(parent) {}

TicketSecondPageVM::TicketSecondPageVM(const QString& ticketNo, bool isQuote, QObject* parent)
    : BaseViewModel(parent), ticketid_(ticketNo), isQuote_(isQuote)
{
    Read();
}

void TicketSecondPageVM::SetTicket(const IReceipt& receipt)
{
    const QString no = receipt.No();
    // The same number returns before any reading; changed lines of the shown document need
    // RefreshData or RefreshSalesLineList.
    if (no == ticketid_) return;
    ticketid_ = no;
    // The receipt's concrete type decides which tables Read queries, so this is set before the
    // refresh.
    isQuote_ = dynamic_cast<const DraftReceipt*>(&receipt) != nullptr;
    RefreshData();
}

void TicketSecondPageVM::ClearTicket()
{
    ticketid_.clear();
    RefreshData();
}

void TicketSecondPageVM::RefreshSalesLineList(int selectedIndex)
{
    RefreshData();
    // Checked against the rows just read. An index outside them, such as -1, leaves the selection
    // alone and scrolls nothing; a valid one scrolls even when it was already selected.
    if (selectedIndex >= 0 && selectedIndex < lines_.rowCount()) {
        if (selected_ != selectedIndex) {
            selected_ = selectedIndex;
            Q_EMIT selectedIndexChanged();
        }
        Q_EMIT scrollRequested(selectedIndex);
    }
}

void TicketSecondPageVM::RefreshData()
{
    Read();
    OnPropertyChanged(QStringLiteral("SalesLineList"));
    OnPropertyChanged(QStringLiteral("ShowWelcome"));
    OnPropertyChanged(QStringLiteral("ShowTicket"));
    OnPropertyChanged(QStringLiteral("TotalAmountIncVAT"));
}

void TicketSecondPageVM::Read()
{
    std::vector<CustomerLineList::Row> rows;
    // Cleared first, so the total stays empty when no document has the number.
    total_.clear();
    if (!ticketid_.isEmpty()) {
        using Store::Field;
        const auto db = ORCRealmConfig::realm();
        if (isQuote_) {
            rows = ReadRows<DraftReceiptLine>(*db, ticketid_);
            // The total is the one stored on the document, not a sum of the rows shown.
            if (const auto quote = db->All<DraftReceipt>().Where(Field(&DraftReceipt::No) == ticketid_).First())
                total_ = Tools::FormatToMonetary(quote->TotalAmountInclVAT);
        } else {
            rows = ReadRows<CashRegisterReceiptLine>(*db, ticketid_);
            if (const auto ticket = db->All<CashRegisterReceiptHeader>()
                                        .Where(Field(&CashRegisterReceiptHeader::No) == ticketid_)
                                        .First())
                total_ = Tools::FormatToMonetary(ticket->TotalAmountInclVAT);
        }
    }
    // A selection past the new end is dropped: index 2 with two rows left becomes -1. The cast to
    // int matters, since in an unsigned comparison -1 would count as past the end and signal on
    // each read.
    if (selected_ >= int(rows.size())) {
        selected_ = -1;
        Q_EMIT selectedIndexChanged();
    }
    lines_.SetRows(std::move(rows));
}
