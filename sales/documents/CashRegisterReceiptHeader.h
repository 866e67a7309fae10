#pragma once
// A ticket: the sales receipt rung up and paid at the till, with its lines (the ordered Lines
// list; each line's ReceiptNo repeats the ticket's No, see store/README.md). The view IReceipt
// and the amounts come from ReceiptBase and AmountEngine.

#include "CashRegisterReceiptLine.h"
#include "ReceiptBase.h"
#include "TicketServices.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

// A ticket operation that cannot run: a validated ticket to delete, no selected register, a
// number past the range of receipt numbers, a key or number that no record has.
class TicketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The e-mail requests a document carries, stored by member name.
enum class SendByEmailCodes { receipt = 0, invoice = 1, quote = 2 };
QString SendByEmailCodeText(SendByEmailCodes code);

struct CashRegisterReceiptHeader : ReceiptBase<CashRegisterReceiptHeader, CashRegisterReceiptLine> {
    QString Id;                                 // key: a new local GUID, the server's once it answered
    QString No;                                 // = Id while open
    Store::List<CashRegisterReceiptLine> Lines; // every line, those marked deleted included
    Store::Link<::Contact> Contact;
    // The document's Discount, stored as values.
    int DiscountType = 0;
    double DiscountValue = 0;
    double IsTaxeIncluded = 0;
    double PriceBeforeInvoiceDiscount = 0;
    double TotalAmountInclVAT = 0;
    double TotalAmount = 0;
    double TotalQuantity = 0;
    double TotalDRMItems = 0;
    double TotalVATAmount = 0;
    double TotalWeight = 0;
    QString VatBusinessPostingGroup;
    QString GenBusinessPostingGroup;
    QString CustomerDiscountGroup;
    QString CustomerPriceGroup;
    bool Validated = false;
    bool toPost = false;
    QString SendByEmail;
    QString CashRegisterCode;
    QString SalespersonCode;
    bool fullyPaid = false;
    QDateTime CreationDateTime;
    QDateTime PostingDateTime; // the minimum date-time while open
    double InvoiceDiscountAmount = 0;
    double InvoiceDiscountAmountIncludingVat = 0;

    // The cash-entry kinds of payments, as the entries store them.
    static inline const QString EntryTypeCodePayment = QStringLiteral("Payment");
    static inline const QString EntryTypeCodeRefund = QStringLiteral("Refund");

    static constexpr bool SalesLinesSkipDeleted = true;

    // The bare object: a new Id, No = Id, PostingDateTime the minimum value (records read from
    // the store, copies and builders start from it).
    CashRegisterReceiptHeader();
    // A new ticket at the till: the selected register's code, created now, no discount, the
    // register's default contact with its groups and default discount; the current ticket when
    // none is. With `store`, added to the shared handle in a write transaction of its own (a
    // stored key is an error). The object is made inside, as a stored record must be shared.
    static std::shared_ptr<CashRegisterReceiptHeader> Create(bool store);

    static const Store::ClassInfo& Class();

    // ---- adding items (tickets and quotes) ----
    // Adds `quantity` (0 counts as 1) of `article` to the document: into `selectedLine` (which
    // takes the quantity) or the line FindArticleLine gives (which adds it), else into a new
    // line numbered after every line of the document's number in the table, deleted ones
    // included; then prices the line. A validated document shows the error notification and
    // changes nothing. True when a new line was made. The caller recomputes the amounts.
    static bool AddItem(IReceipt* receipt, const std::shared_ptr<::Item>& article, double quantity, const QString& UOM,
                        const std::shared_ptr<IReceiptLine>& selectedLine);

    // ---- customer ----
    // Sets the contact of key `ContactId` (TicketError when none has it) and, with
    // `applychangesonticket`, the four groups and its default discount (percent), then reprices
    // the lines (outside a write transaction). Starts the customer's loyalty download when the
    // context can. True when the contact-changed event had handlers.
    bool ChangeContact(const QString& ContactId, bool applychangesonticket);

    // ---- deletion ----
    // Removes the open ticket of key `receiptId` with its lines, cash-register entries, activity
    // log and dimension values, in one write transaction. Nothing for an empty key or a key no
    // ticket has; TicketError for a validated ticket (a paid sale waiting to be posted).
    static void DeleteTicket(const QString& receiptId);

    // ---- the current ticket (CurrentDocuments of the context) ----
    static std::shared_ptr<CashRegisterReceiptHeader> CurrentTicket();
    static void SetCurrentTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket);

    // ---- lines ----
    // The lines not marked deleted, ascending LineNo (a new list at every call).
    std::vector<std::shared_ptr<CashRegisterReceiptLine>> GetNonDeletedLines() const { return OrderedLines(true); }

    // ---- computed ----
    // The total including VAT less the payments and refunds linked to the ticket by its No or
    // its Id (their sum rounded to the cent), not rounded.
    double LeftToPay() const override;
    QString LeftToPayStr() const;
    // The ticket was cancelled or gave rise to a return: its activity log links it to another
    // ticket, or one of its cash-register entries is a return.
    bool CancelledReturned() const;
    // "Oui" when CancelledReturned, else "".
    QString CancelledReturnedStr() const;
    // The activity log as one text: the receipt and invoice prints counted, then one line per
    // other record.
    QString ActivityLogsString() const;
    // "Validé" once validated, else "En cours".
    QString StateString() const;
    // The local creation time "HH:mm" when made today, else "dd/MM HH:mm".
    QString CreationDateStr() const;
    Visibility VisibilityCrMemoCancellation() const;
    QDateTime DisplayDateTime() const { return CreationDateTime; }

    // ---- numbering, validation, copies ----
    // The next receipt number of the selected register, from its pattern (each "#" one digit;
    // the digits follow the literal part; six digits without any "#"), after its LastReceiptNo
    // and the numbers of its stored tickets. Only inside a write transaction of the shared
    // handle, the one that stores the number (TransactionStateError otherwise), so that no
    // number is handed out twice. TicketError past the range of 32-bit numbers.
    static QString GetNewTicketNo();
    // Validates the open ticket at the payment screen in one write transaction: the selected
    // register's code, `salespersonCode`, validated and waiting to be sent, the next number
    // (its lines follow it) and the posting moment now.
    void Validate(const QString& salespersonCode);
    // A stored copy of the validated ticket `oldticket` (none otherwise). With
    // `duplicatepayments` it is validated, waits to be sent and takes copies of the payments;
    // with `reversequantity` quantities, amounts, discounts and payments are reversed. A copy
    // with its payments and reversed (a cancellation's credit note) is numbered and counted in
    // the statistics; a copy with its payments not reversed is the one a correction reopens,
    // so it keeps its key as number and is not counted (it is numbered and counted when it is
    // validated again). The copy, its entries and its statistics are one write transaction.
    // Lines keep their price-list line, so a reversed copy mirrors the source's net, VAT and
    // total to the cent.
    static std::shared_ptr<CashRegisterReceiptHeader> DupplicateTicket(
        const std::shared_ptr<CashRegisterReceiptHeader>& oldticket, bool duplicatepayments, bool reversequantity);
    // Sets fullyPaid on every ticket whose cash-register entries (by its No) sum to 0.00; never
    // back to false. `showStatus`, when given, hears the status text of the download page.
    static void UpdateFullyPaidFields(const std::function<void(const QString&)>& showStatus = {});

    // ---- printing ----
    // The printable form of the ticket numbered `ticketNo` (TicketError when none is), from the
    // context's ITicketReceipts.
    static QCoro::Task<ReceiptPrintLines> CreateReceipt(QString ticketNo);
    static void PrintReceipt(ReceiptPrintLines receiptLines);

    // ---- the amount engine under its usual names ----
    static void UpdateAmountsTreatment(IReceipt& receipt) { AmountEngine::UpdateAmountsTreatment(receipt); }
    static void SubtotalsTreatment(IReceipt& receipt) { AmountEngine::SubtotalsTreatment(receipt); }
    static void UpdatePriceAndDiscount(IReceipt& receipt) { AmountEngine::UpdatePriceAndDiscount(receipt); }
};
