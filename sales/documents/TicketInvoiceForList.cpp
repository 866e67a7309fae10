/*
 * Flattens a ticket or an invoice into one history row and derives the French display texts from
 * it. The constructors copy the source's values once, so a row does not follow later changes to
 * its source. Type, set at construction, then decides which branch the text methods take. Payments
 * and activity are not copied: they are read again on each call, using the row's No and Id as
 * keys. Dates stay text in the row and pass through PostingDateDTO before they are formatted.
 */
#include "TicketInvoiceForList.h"

#include "ActivityLog.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "ToolsFormat.h"

// A ticket without a contact gets an empty name, and one without a valid creation time gets a null
// date, which the date methods treat as empty. The ticket must be complete when the row is built,
// since its totals are taken as they stand.
TicketInvoiceForList::TicketInvoiceForList(const CashRegisterReceiptHeader& crrh)
    : Id(crrh.Id),
      Type(TicketType),
      No(crrh.No)
      // The day the salesperson saw: 00:30 at UTC+2 belongs to that day, not to the day before in UTC.
      ,
      PostingDate(crrh.CreationDateTime.isValid() ? crrh.CreationDateTime.toLocalTime().date().toString(Qt::ISODate)
                                                  : QString()),
      SalespersonCode(crrh.SalespersonCode),
      SellToContactName(crrh.Contact ? crrh.Contact->GlobalName() : QStringLiteral("")),
      GenBusinessPostingGroup(crrh.GenBusinessPostingGroup),
      VatBusinessPostingGroup(crrh.VatBusinessPostingGroup),
      CustomerPriceGroup(crrh.CustomerPriceGroup),
      Amount(crrh.TotalAmount),
      VatAmount(crrh.TotalVATAmount),
      AmountIncludingVat(crrh.TotalAmountInclVAT),
      InvoiceDiscountAmount(crrh.InvoiceDiscountAmountIncludingVat),
      Base64Pdf(QStringLiteral("")),
      CashRegisterCode(crrh.CashRegisterCode),
      Url(QStringLiteral("")),
      Validated(crrh.Validated)
{
}

// CashRegisterCode and Validated keep their defaults here; StateString returns before it looks at
// Validated for an invoice.
TicketInvoiceForList::TicketInvoiceForList(const Invoice& inv)
    : Id(inv.Id),
      Type(InvoiceType),
      No(inv.No),
      PostingDate(inv.PostingDate),
      SalespersonCode(inv.SalespersonCode),
      SellToContactName(inv.SellToContactName),
      GenBusinessPostingGroup(inv.GenBusinessPostingGroup),
      VatBusinessPostingGroup(inv.VatBusinessPostingGroup),
      CustomerPriceGroup(inv.CustomerPriceGroup),
      Amount(inv.Amount),
      VatAmount(inv.VatAmount),
      AmountIncludingVat(inv.AmountIncludingVat),
      InvoiceDiscountAmount(inv.InvoiceDiscountAmount),
      Base64Pdf(inv.Base64Pdf),
      Url(inv.Url)
{
}

QDateTime Invoice::PostingDateDTO() const
{
    // A temporary row carrying only the date lends its parsing, so invoices and history rows read
    // dates by one rule.
    TicketInvoiceForList row;
    row.PostingDate = PostingDate;
    return row.PostingDateDTO();
}

QString Invoice::PostingDateString() const
{
    // Without this test an empty date would be shown as the first day of year 1.
    if (PostingDate.isEmpty()) return QStringLiteral("");
    return Tools::FormatDateDayMonthYear(PostingDateDTO());
}

QString Invoice::AmountString() const
{
    return Tools::FormatToMonetary(Amount);
}

QString Invoice::VatAmountString() const
{
    return Tools::FormatToMonetary(VatAmount);
}

QString Invoice::AmountIncludingVatString() const
{
    return Tools::FormatToMonetary(AmountIncludingVat);
}

QString Invoice::InvoiceDiscountAmountString() const
{
    return Tools::FormatToMonetary(InvoiceDiscountAmount);
}

QString TicketInvoiceForList::ListEntryNo() const
{
    // Until Validate numbers a ticket, its No holds the same key as its Id, and that key is not
    // meant for display.
    return No != Id ? No : QStringLiteral("");
}

QString TicketInvoiceForList::TypeString() const
{
    return IsTicket() ? QStringLiteral("Ticket") : QStringLiteral("Facture");
}

QString TicketInvoiceForList::TTCString() const
{
    return Tools::FormatToMonetary(AmountIncludingVat);
}

QDateTime TicketInvoiceForList::PostingDateDTO() const
{
    // Lies before any real posting date, so undated rows sort as the oldest. Text that cannot be
    // parsed gives the same value as empty text.
    static const QDateTime smallest(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    if (PostingDate.isEmpty()) return smallest;
    // A bare date is midnight local time; a text with an offset keeps it.
    const QDateTime parsed = QDateTime::fromString(PostingDate, Qt::ISODate);
    return parsed.isValid() ? parsed : smallest;
}

QString TicketInvoiceForList::PostingDateString() const
{
    if (PostingDate.isEmpty()) return QStringLiteral("");
    return Tools::FormatDateDayMonthYear(PostingDateDTO());
}

QString TicketInvoiceForList::StateString() const
{
    if (!IsTicket()) return QStringLiteral("Payée");
    return Validated ? QStringLiteral("Validé") : QStringLiteral("En cours");
}

QString TicketInvoiceForList::PaymentsString() const
{
    if (!IsTicket()) return QStringLiteral("");
    using Store::Field;
    // Journal entries may carry either the ticket's number or its Id, the same two keys
    // DupplicateTicket looks under. No sort is requested, so the three entries shown are the first
    // ones the query returns.
    const auto entries = ORCRealmConfig::realm()
                             ->All<CashRegisterEntries>()
                             .Where(Field(&CashRegisterEntries::receiptNo) == No
                                    || Field(&CashRegisterEntries::receiptNo) == Id)
                             .ToList();
    const QString payment = GetEnumName(EntryTypeCodes::Payment);
    const QString refund = GetEnumName(EntryTypeCodes::Refund);
    QString text;
    int counted = 0;
    for (const auto& entry : entries) {
        // Sales and return entries share the journal and must be skipped before counting, or they
        // would use up the three places.
        if (entry->EntryType != payment && entry->EntryType != refund) continue;
        // Counting goes on after the third entry to know how many are left: five payments give
        // three lines, then "...et 2 restants".
        if (++counted <= 3)
            text += entry->Payment_Method_Code + QStringLiteral(": ") + Tools::FormatToMonetary(entry->Amount)
                + QStringLiteral("\n");
    }
    if (text.trimmed().isEmpty()) return text;
    if (counted > 3)
        return text + QStringLiteral("...et ") + QString::number(counted - 3) + QStringLiteral(" restants");
    // Drops the last line break; the branch above keeps it so that the remainder starts on its own
    // line.
    text.chop(1);
    return text;
}

std::vector<TicketActivity> TicketInvoiceForList::ActivityLogs(const QString& receiptNo)
{
    return ActivityLog::TicketActivities(receiptNo);
}

QString TicketInvoiceForList::ActivityLogsString() const
{
    // The log is searched by receipt number, so a ticket that has none yet is not looked up.
    if (!IsTicket() || No.isEmpty() || No == Id) return QStringLiteral("");
    const auto entries = ActivityLogs(ListEntryNo());
    if (entries.empty()) return QStringLiteral("");
    int receipts = 0, invoices = 0;
    QString receiptKind, invoiceKind;
    QStringList details;
    for (const auto& entry : entries) {
        // Prints are counted instead of listed, and the label is that of the last matching entry.
        // Other entries keep their order in the details.
        if (entry.ActivityType.compare(QStringLiteral("receiptPrinted"), Qt::CaseInsensitive) == 0) {
            ++receipts;
            receiptKind = entry.KindDescription;
        } else if (entry.ActivityType.compare(QStringLiteral("invoicePrinted"), Qt::CaseInsensitive) == 0) {
            ++invoices;
            invoiceKind = entry.KindDescription;
        } else {
            details << entry.KindDescription + QStringLiteral(" ") + entry.Description;
        }
    }
    QString prefix;
    if (receipts > 0) {
        prefix = receiptKind + QStringLiteral(" x") + QString::number(receipts);
        // A break is added only when something follows: two receipt prints and one invoice print
        // without details give two lines and no trailing blank one.
        if (!details.isEmpty() || invoices > 0) prefix += QStringLiteral("\n");
    }
    if (invoices > 0) {
        prefix += invoiceKind + QStringLiteral(" x") + QString::number(invoices);
        if (!details.isEmpty()) prefix += QStringLiteral("\n");
    }
    return prefix + details.join(QStringLiteral("\n"));
}
