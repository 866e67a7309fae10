#pragma once
// A ticket: the sales receipt rung up and paid at the till, with its lines (the ordered Lines
// list; each line's ReceiptNo repeats the ticket's No, see store/README.md). The view IReceipt
// and the amounts come from ReceiptBase and AmountEngine.

#include "CashRegisterReceiptLine.h"
#include "ReceiptBase.h"

#include <optional>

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

    static const Store::ClassInfo& Class();

    // ---- the current ticket (CurrentDocuments of the context) ----
    static std::shared_ptr<CashRegisterReceiptHeader> CurrentTicket();
    static void SetCurrentTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket);

    // ---- lines ----
    // The lines not marked deleted, ascending LineNo (a new list at every call).
    std::vector<std::shared_ptr<CashRegisterReceiptLine>> GetNonDeletedLines() const { return OrderedLines(true); }

    // ---- computed ----
    double LeftToPay() const override;
    QString LeftToPayStr() const;
    // "Validé" once validated, else "En cours".
    QString StateString() const;
    // The local creation time "HH:mm" when made today, else "dd/MM HH:mm".
    QString CreationDateStr() const;
    Visibility VisibilityCrMemoCancellation() const;
    QDateTime DisplayDateTime() const { return CreationDateTime; }

    // ---- the amount engine under its usual names ----
    static void UpdateAmountsTreatment(IReceipt& receipt) { AmountEngine::UpdateAmountsTreatment(receipt); }
    static void SubtotalsTreatment(IReceipt& receipt) { AmountEngine::SubtotalsTreatment(receipt); }
    static void UpdatePriceAndDiscount(IReceipt& receipt) { AmountEngine::UpdatePriceAndDiscount(receipt); }
};
