#pragma once
// The two views through which everything that works on the document being rung up reaches a
// ticket or a quote and their lines (the amount engine, the till actions, the screens, printing,
// statistics), the discount of a document or line, the kinds of lines, and the current documents
// of the context.
//
// The records (CashRegisterReceiptHeader, DraftReceipt and their lines) keep their stored fields
// as plain members named like the views' members; the views are read and written through
// IReceipt& / IReceiptLine& (ReceiptBase.h, ReceiptLineBase.h implement them over the fields).

#include "Context.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct Contact;
struct Item;
struct PriceListLine;
struct CashRegisterReceiptHeader;
struct DraftReceipt;

// Kinds of a discount, stored as the number in Discount::DiscountType.
enum class DiscountTypes { amount = 0, percent = 1 };

// The discount of one document or one line: an amount including VAT or a percentage (10 means
// 10 %). A value, not a record: its owner stores its two fields beside its own, so a copy of a
// document or line copies the values and two owners never share one. The default (amount, 0)
// means no discount; a document "without discount" holds that value.
struct Discount {
    int DiscountType = 0;
    double DiscountValue = 0;

    bool IsPercent() const { return DiscountType == int(DiscountTypes::percent); }
    // "" for 0; otherwise the absolute value as a discount (amount or percent), shown negated.
    QString DiscountString() const;
    // "" for 0; otherwise the value as stored, shown negated.
    QString ToString() const;

    friend bool operator==(const Discount&, const Discount&) = default;
};

// Kinds of a line; a line stores the description text in its Type.
enum class ReceiptLineTypes { Item = 0, Comment = 1, Subtotal = 2 };
QString ReceiptLineTypeText(ReceiptLineTypes type);
namespace ReceiptLineTypeTexts {
inline const QString Item = QStringLiteral("Item");
inline const QString Comment = QStringLiteral("Comment");
inline const QString Subtotal = QStringLiteral("Sub-total");
} // namespace ReceiptLineTypeTexts

// The item family whose quantities a document totals in TotalDRMItems (compared with the item's
// DRMItemFamily).
enum class DRMItemFamilyCodes { Bottled = 0 };
QString DRMItemFamilyCodeText(DRMItemFamilyCodes code);

// The argument of a document's contact-changed event: nothing (the handler reads the sender).
struct ContactChangedEventArgs {};

// Shown or collapsed, for the screens.
enum class Visibility { Visible, Collapsed };

// A member a document kind does not support ("not implemented"), or cannot answer (a quote has
// no posting moment and nothing to pay).
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class IReceiptLine {
public:
    virtual ~IReceiptLine() = default;

    // Amount from UnitPrice, Quantity and the line discount; joins the write transaction open on
    // the shared handle, or opens one (a stored line).
    virtual void UpdateAmount() = 0;
    // UnitPrice received including VAT turned net, then Amount (lines rebuilt from server data).
    virtual void UpdateAmountHistory() = 0;
    // A sub-total line follows this line in the current document of the line's kind.
    virtual bool HasSubtotalsUnder() const = 0;
    // Removes the line record in a write transaction of its own (fails inside an open one).
    virtual void Delete() = 0;
    virtual void Remove() = 0;
    virtual double GetLineDiscountValueWithType(DiscountTypes discountTypeWanted) const = 0;

    virtual QString ReceiptNo() const = 0;
    virtual void SetReceiptNo(const QString& value) = 0;
    virtual int LineNo() const = 0;
    virtual void SetLineNo(int value) = 0;
    virtual QString Id() const = 0;
    virtual QString Type() const = 0;
    virtual void SetType(const QString& value) = 0;
    virtual std::shared_ptr<::Item> Item() const = 0;
    virtual void SetItem(const std::shared_ptr<::Item>& value) = 0;
    virtual QString Unit_of_Measure_Code() const = 0;
    virtual void SetUnit_of_Measure_Code(const QString& value) = 0;
    virtual double Quantity() const = 0;
    virtual void SetQuantity(double value) = 0;
    virtual bool IsDeleted() const = 0;
    virtual void SetIsDeleted(bool value) = 0;
    virtual double AmountInclVAT() const = 0;
    virtual double VATPourcentage() const = 0;
    virtual void SetVATPourcentage(double value) = 0;
    virtual std::shared_ptr<PriceListLine> SalesPrice() const = 0;
    virtual void SetSalesPrice(const std::shared_ptr<PriceListLine>& value) = 0;
    virtual QString ReasonCode() const = 0;
    virtual void SetReasonCode(const QString& value) = 0;
    virtual double Amount() const = 0;
    virtual void SetAmount(double value) = 0;
    virtual QString Description() const = 0;
    virtual void SetDescription(const QString& value) = 0;
    virtual QString LineDesc() const = 0;
    virtual double VATAmount() const = 0;
    virtual double DiscountAmount() const = 0;
    // The line discount, as a value (SetDiscount copies the values into the line).
    virtual ::Discount Discount() const = 0;
    virtual void SetDiscount(const ::Discount& value) = 0;
    virtual double UnitPriceInclVAT() const = 0;
    virtual double UnitPrice() const = 0;
    virtual void SetUnitPrice(double value) = 0;
    virtual double Weight() const = 0;
    virtual double InvoiceDiscount() const = 0;
    virtual void SetInvoiceDiscount(double value) = 0;
    virtual double InvoiceDiscountInclVat() const = 0;
    virtual void SetInvoiceDiscountInclVat(double value) = 0;
    virtual double SubTotalVATAmount() const = 0;
    virtual void SetSubTotalVATAmount(double value) = 0;
};

class IReceipt {
public:
    using ContactChangedHandler = std::function<void(IReceipt& sender, const ContactChangedEventArgs&)>;

    virtual ~IReceipt() = default;

    virtual QString Id() const = 0;
    virtual QString No() const = 0;
    virtual QString ReceiptType() const = 0;
    virtual QString ListEntryNo() const = 0;
    // The customer of the document; none without one.
    virtual std::shared_ptr<::Contact> Contact() const = 0;
    // The document (invoice) discount, as a value; SetDiscount copies the values in.
    virtual ::Discount Discount() const = 0;
    virtual void SetDiscount(const ::Discount& value) = 0;
    virtual QString DiscountStr() const = 0;
    virtual double IsTaxeIncluded() const = 0;
    virtual double PriceBeforeInvoiceDiscount() const = 0;
    virtual double TotalAmountInclVAT() const = 0;
    virtual void SetTotalAmountInclVAT(double value) = 0;
    virtual double TotalAmount() const = 0;
    virtual void SetTotalAmount(double value) = 0;
    virtual double TotalQuantity() const = 0;
    virtual void SetTotalQuantity(double value) = 0;
    virtual double TotalDRMItems() const = 0;
    virtual void SetTotalDRMItems(double value) = 0;
    virtual double TotalVATAmount() const = 0;
    virtual void SetTotalVATAmount(double value) = 0;
    virtual double TotalWeight() const = 0;
    virtual void SetTotalWeight(double value) = 0;
    virtual QString VatBusinessPostingGroup() const = 0;
    virtual void SetVatBusinessPostingGroup(const QString& value) = 0;
    virtual QString GenBusinessPostingGroup() const = 0;
    virtual QString CustomerDiscountGroup() const = 0;
    virtual void SetCustomerDiscountGroup(const QString& value) = 0;
    virtual QString CustomerPriceGroup() const = 0;
    virtual void SetCustomerPriceGroup(const QString& value) = 0;
    virtual QString lastsync() const = 0;
    virtual bool toPost() const = 0;
    virtual bool Validated() const = 0;
    virtual QString SendByEmail() const = 0;
    virtual QString CashRegisterCode() const = 0;
    virtual QString SalespersonCode() const = 0;
    virtual Visibility TotalDRMItemsVisibility() const = 0;
    virtual Visibility VisibilityDeleteAllowed() const = 0;
    virtual QDateTime DocumentDateTime() const = 0;
    virtual QString ContactNameString() const = 0;
    virtual QString WeightString() const = 0;
    virtual QString TVAString() const = 0;
    virtual QString VATPourcStr() const = 0;
    virtual QString InvoiceDiscountAmountInclVatDesc() const = 0;
    virtual QString InvoiceDiscountAmountInclVatStr() const = 0;
    virtual double InvoiceDiscountAmount() const = 0;
    virtual void SetInvoiceDiscountAmount(double value) = 0;
    virtual double InvoiceDiscountAmountIncludingVat() const = 0;
    virtual void SetInvoiceDiscountAmountIncludingVat(double value) = 0;
    virtual double MaxDiscountAmountInclVAT() const = 0;
    virtual void SetMaxDiscountAmountInclVAT(double value) = 0;
    virtual QString HTString() const = 0;
    virtual QString TTCString() const = 0;
    virtual QString SmallDateString() const = 0;
    virtual QString HourString() const = 0;
    virtual QString DocumentDateStr() const = 0;
    // The lines that count, in ascending LineNo: a new list at every read (a snapshot).
    virtual std::vector<std::shared_ptr<IReceiptLine>> SalesLines() const = 0;
    virtual double LeftToPay() const = 0;
    virtual QDateTime PostingDateTime() const = 0;
    // Subscribes a handler of the contact-changed event; answers its token for removal.
    virtual int AddContactChangedHandler(ContactChangedHandler handler) = 0;
    virtual void RemoveContactChangedHandler(int token) = 0;
    // A new line of the document's own kind, linked to its No, not added yet.
    virtual std::shared_ptr<IReceiptLine> CreateLine() = 0;
    // Appends the line to Lines (and links it by ReceiptNo) inside an open write transaction of
    // the shared handle; outside one it does nothing.
    virtual void AddReceiptLine(const std::shared_ptr<IReceiptLine>& line) = 0;
    virtual void UpdateSubtotals() = 0;
    // The line into which a new quantity of `article` in `uom` may be merged: the last item line
    // (highest LineNo) of that item among SalesLines, of that unit when `uom` is not empty and
    // some line has it; none when there is none.
    virtual std::shared_ptr<IReceiptLine> FindArticleLine(const ::Item& article, const QString& uom) const = 0;
    virtual void UpdateAmounts() = 0;
    virtual double GetInvoiceDiscountValueWithType(DiscountTypes discountTypeWanted) const = 0;
};

// The current documents of the context: the ticket and the quote open at the till (or the last
// opened), which lines, lookups and till actions read. State of the installed context (each test
// context has its own); the screens set and clear it.
struct CurrentDocuments {
    std::shared_ptr<CashRegisterReceiptHeader> CurrentTicket;
    std::shared_ptr<DraftReceipt> CurrentQuote;

    // The installed context's current documents.
    static CurrentDocuments& Of();
};
