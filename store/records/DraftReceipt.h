#pragma once
// A quote: a document prepared at the till for a customer who does not pay now, with its lines
// (the ordered Lines list; each line's ReceiptNo repeats the quote's No, see store/README.md).

#include "DraftReceiptLine.h"
#include "ReceiptBase.h"

// The kinds of quote, stored by member name.
enum class DraftReceiptTypes { Quote = 0 };

struct DraftReceipt : ReceiptBase<DraftReceipt, DraftReceiptLine> {
    QString Id; // key: a new local GUID, the server's once it answered
    QString No; // = Id until the server numbered the quote
    QString ReceiptType;
    Store::List<DraftReceiptLine> Lines;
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
    QString lastsync;
    bool toPost = false;
    QString SendByEmail;
    QString CashRegisterCode;
    QString SalespersonCode;
    QDateTime DocumentDateTime;
    double InvoiceDiscountAmount = 0;
    double InvoiceDiscountAmountIncludingVat = 0;

    static constexpr bool SalesLinesSkipDeleted = false;

    // A new Id, No = Id, ReceiptType "Quote" (what the store builds records from).
    DraftReceipt();
    // The bare quote of the till: as above, with the signed-in salesperson's code (none when
    // nobody is signed in); nothing stored.
    static std::shared_ptr<DraftReceipt> Bare();

    static const Store::ClassInfo& Class();

    // ---- the current quote (CurrentDocuments of the context) ----
    static std::shared_ptr<DraftReceipt> CurrentTicket();
    static void SetCurrentTicket(std::shared_ptr<DraftReceipt> quote);

    // A quote has nothing to pay: an invalid operation.
    double LeftToPay() const override;
    // CashRegisterCode, or "" when none.
    QString ListCashRegisterCode() const;
    QDateTime DisplayDateTime() const { return DocumentDateTime; }
};
