#pragma once
// A quote: a document prepared at the till for a customer who does not pay now, with its lines
// (the ordered Lines list; each line's ReceiptNo repeats the quote's No, see store/README.md).

#include "DraftReceiptLine.h"
#include "ReceiptBase.h"

#include <functional>
#include <set>
#include <stdexcept>

// The kinds of quote, stored by member name.
enum class DraftReceiptTypes { Quote = 0 };

// A quote operation that cannot run: a new quote without a selected register.
class DraftReceiptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    // Local only: the key of the ticket this quote was turned into, while the quote still waits
    // for its deletion on the server (toPost stays set until then). Such a quote cannot be
    // turned into a ticket again; the quote list leaves it out.
    QString ConvertedToTicketId;

    static constexpr bool SalesLinesSkipDeleted = false;

    // A new Id, No = Id, ReceiptType "Quote" (what the store builds records from).
    DraftReceipt();
    // The bare quote of the till: as above, with the signed-in salesperson's code (none when
    // nobody is signed in); nothing stored.
    static std::shared_ptr<DraftReceipt> Bare();

    // A new quote at the till, of kind `type` ("Quote"): the selected register's code, dated now
    // with the local offset, no discount, the signed-in salesperson (none when nobody is), the
    // register's default contact with its groups and default discount, waiting to be sent; the
    // current quote when none is. With `store`, added to the shared handle in a write
    // transaction of its own. DraftReceiptError without a selected register.
    static std::shared_ptr<DraftReceipt> Create(const QString& type, bool store);

    // The field table; its change hook marks a stored quote changed at the till (MarkOnChange).
    static const Store::ClassInfo& Class();

    // ---- customer ----
    // Sets the contact of key `ContactId` (none when no contact has it) and, with
    // `applychangesonticket`, the four default groups for that key and the contact's default
    // discount as a percentage (0 without contact); always marks the quote waiting to be sent.
    // Then raises the contact-changed event and, with `applychangesonticket`, reprices the lines
    // (outside a write transaction). True when the event had handlers.
    bool ChangeContact(const QString& ContactId, bool applychangesonticket = true);

    // ---- deletion (the local part; DraftReceiptSync::DeleteDraftReceipt deletes a numbered
    // quote on the server first) ----
    // In one write transaction: the lines whose ReceiptNo is the quote's No, the dimension values
    // of its Id and the quote of key `quoteId`. A key that names no quote removes nothing.
    static void DeleteDraftReceiptLocally(const QString& quoteId);

    // ---- marking for sending ----
    // A committed change of a stored field other than toPost of a stored quote on the shared
    // handle, while a quote is current, sets that quote's toPost: how edits made at the till
    // leave it waiting to be sent. Downloads and server answers store through WriteUnmarked.
    //
    // Runs `body` in a write transaction of its own on `db` in which the quotes it changes are
    // not marked (a download, a server answer). The marking is decided at the commit, so this
    // must be the outermost transaction: TransactionStateError inside an open one.
    static void WriteUnmarked(Store::Database& db, const std::function<void()>& body);

    // ---- the current quote (CurrentDocuments of the context) ----
    static std::shared_ptr<DraftReceipt> CurrentTicket();
    static void SetCurrentTicket(std::shared_ptr<DraftReceipt> quote);

    // A quote has nothing to pay: an invalid operation.
    double LeftToPay() const override;
    // CashRegisterCode, or "" when none.
    QString ListCashRegisterCode() const;
    // The quote was turned into a ticket and waits for its deletion on the server.
    bool IsConverted() const { return !ConvertedToTicketId.isEmpty(); }
    QDateTime DisplayDateTime() const { return DocumentDateTime; }
};

// What other records ask of quotes: the quote side of the contact links (Contact::RepointDocuments,
// GetDraftReceiptContact) and of the fallback price lines in use (PriceListLine::Purge);
// TicketLinks (TicketLinks.h) is the ticket side.
namespace QuoteLinks {

// Inside the open write transaction of `db`: every quote whose contact is `from` gets `to`. The
// quotes are not marked waiting to be sent (the contact's server answer repoints them).
void RepointQuotes(Store::Database& db, const std::shared_ptr<::Contact>& from, const std::shared_ptr<::Contact>& to);
// The contact of the quote of key `quoteId`; none when no quote has it or it has no contact.
std::shared_ptr<::Contact> DraftReceiptContact(const QString& quoteId);
// The keys of the fallback price lines ("UNITPRICE_…") that lines of stored quotes link to.
std::set<QString> FallbackLinesInUse();

} // namespace QuoteLinks
