/*
 * Opens a ticket at the till, adds items to tickets and quotes, changes the customer, deletes open
 * tickets, and works out what is left to pay and the texts shown for a ticket. Records come from
 * the shared store handle, and the ticket being rung up is held in the context's CurrentDocuments.
 * Creating a ticket runs through the contact change, which copies the customer's groups and
 * discount and then reprices the lines. Adding an item numbers and prices one line only, so the
 * caller must recompute the totals afterwards. Repricing must run outside a write transaction,
 * which decides the order of steps in several methods.
 */
#include "CashRegisterReceiptHeader.h"

#include "ActivityLog.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Clock.h"
#include "Dimension.h"
#include "DraftReceipt.h"
#include "Item.h"
#include "Loyalty.h"
#include "PostingSetup.h"
#include "RecordSupport.h"
#include "TicketNumbering.h"

// A value outside the three members falls through the switch and gives a null string.
QString SendByEmailCodeText(SendByEmailCodes code)
{
    switch (code) {
    case SendByEmailCodes::receipt: return QStringLiteral("receipt");
    case SendByEmailCodes::invoice: return QStringLiteral("invoice");
    case SendByEmailCodes::quote: return QStringLiteral("quote");
    }
    return {};
}

// Members are initialised in declaration order, so No can copy Id only because Id is declared
// first in the struct; swapping the two would leave No empty.
CashRegisterReceiptHeader::CashRegisterReceiptHeader()
    : Id(NewGuid()), No(Id), PostingDateTime(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC))
{
}

// The static local is built once, on the first call, and the same description is returned
// afterwards. A field missing from this list is not part of it, so a new persistent member needs
// its own entry here.
const Store::ClassInfo& CashRegisterReceiptHeader::Class()
{
    using H = CashRegisterReceiptHeader;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<H>("CashRegisterReceiptHeader")
        .Key(&H::Id, "Id")
        .Local(&H::No, "No", Store::Indexed)
        .Local(&H::Lines, "Lines")
        .Local(&H::Contact, "Contact")
        .Local(&H::DiscountType, "DiscountType")
        .Local(&H::DiscountValue, "DiscountValue")
        .Local(&H::IsTaxeIncluded, "IsTaxeIncluded")
        .Local(&H::PriceBeforeInvoiceDiscount, "PriceBeforeInvoiceDiscount")
        .Local(&H::TotalAmountInclVAT, "TotalAmountInclVAT")
        .Local(&H::TotalAmount, "TotalAmount")
        .Local(&H::TotalQuantity, "TotalQuantity")
        .Local(&H::TotalDRMItems, "TotalDRMItems")
        .Local(&H::TotalVATAmount, "TotalVATAmount")
        .Local(&H::TotalWeight, "TotalWeight")
        .Local(&H::VatBusinessPostingGroup, "VatBusinessPostingGroup")
        .Local(&H::GenBusinessPostingGroup, "GenBusinessPostingGroup")
        .Local(&H::CustomerDiscountGroup, "CustomerDiscountGroup")
        .Local(&H::CustomerPriceGroup, "CustomerPriceGroup")
        .Local(&H::Validated, "Validated")
        .Local(&H::toPost, "toPost")
        .Local(&H::SendByEmail, "SendByEmail")
        .Local(&H::CashRegisterCode, "CashRegisterCode")
        .Local(&H::SalespersonCode, "SalespersonCode")
        .Local(&H::fullyPaid, "fullyPaid")
        .Local(&H::CreationDateTime, "CreationDateTime", Store::Indexed) // the newest ticket (home page)
        .Local(&H::PostingDateTime, "PostingDateTime")
        .Local(&H::InvoiceDiscountAmount, "InvoiceDiscountAmount")
        .Local(&H::InvoiceDiscountAmountIncludingVat, "InvoiceDiscountAmountIncludingVat")
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<CashRegisterReceiptHeader> CashRegisterReceiptHeader::CurrentTicket()
{
    return CurrentDocuments::Of().CurrentTicket;
}

void CashRegisterReceiptHeader::SetCurrentTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket)
{
    CurrentDocuments::Of().CurrentTicket = std::move(ticket);
}

std::shared_ptr<CashRegisterReceiptHeader> CashRegisterReceiptHeader::Create(bool store)
{
    auto db = ORCRealmConfig::realm();
    const auto selected = CashRegister::GetCashRegisterSelected(db);
    // Thrown before the new ticket can become the current one, so a failure here leaves the
    // current ticket as it was.
    if (!selected) throw TicketError("A new ticket needs a selected register");
    auto ticket = std::make_shared<CashRegisterReceiptHeader>();
    // Done before ChangeContact raises its event, so handlers already find this ticket as the
    // current one. A ticket that is already current keeps its place.
    if (!CurrentTicket()) SetCurrentTicket(ticket);
    ticket->CashRegisterCode = selected->Code;
    const QDateTime now = Time::Clock().Now();
    // Keeps the same instant but attaches the local offset of that moment, daylight saving
    // included.
    ticket->CreationDateTime = now.toOffsetFromUtc(now.toLocalTime().offsetFromUtc());
    // A neutral start: ChangeContact below replaces it with the contact's default percentage.
    ticket->SetDiscount(::Discount{int(DiscountTypes::amount), 0});
    const auto contact = Contact::GetDefault(db);
    ticket->Contact = contact;
    ticket->ChangeContact(contact->Id, true);
    // Stored last: ChangeContact reprices, which may not happen inside a write transaction, so
    // until here the ticket is a plain object. The pointer returned is the one Add gives back.
    if (store) db->Write([&] { ticket = db->Add(ticket); });
    return ticket;
}

namespace {

// The greatest LineNo of the lines of class L numbered `receiptNo` in the table (deleted ones
// included) and of the document's own list (a document that is not stored); 0 without any.
template <class D>
int MaxLineNo(const D& document)
{
    using L = typename D::Line;
    // Takes the greater of two sources: the table, which a stored document shares with lines
    // outside its own list, and the list itself, which is all an unstored document has. Lines
    // marked deleted count in both, so their numbers are not given out again.
    int max = 0;
    if (document.IsManaged()) {
        const auto stored = ORCRealmConfig::realm()
                                ->All<L>()
                                .Where(Store::Field(&L::ReceiptNo) == document.No)
                                .Max(&L::LineNo);
        if (stored) max = *stored;
    }
    for (const auto& line : document.OrderedLines(false)) max = std::max(max, line->LineNo);
    return max;
}

// Tickets and quotes keep their lines in different classes, so the concrete document decides which
// table is searched. Numbers go up by 10000 from the greatest one: a first line gets 10000, and
// after 10000 and 25000 comes 35000.
int NextLineNo(const IReceipt& receipt)
{
    if (const auto* ticket = dynamic_cast<const CashRegisterReceiptHeader*>(&receipt))
        return MaxLineNo(*ticket) + 10000;
    if (const auto* quote = dynamic_cast<const DraftReceipt*>(&receipt)) return MaxLineNo(*quote) + 10000;
    throw std::invalid_argument("AddItem: a document of another kind");
}

} // namespace

// Checks and the search for a line to reuse come first; the line is then made or changed, and
// priced, in a single write transaction. False covers a null argument, a validated document and a
// merge into an existing line alike, so it does not by itself mean failure.
bool CashRegisterReceiptHeader::AddItem(IReceipt* receipt, const std::shared_ptr<::Item>& article, double quantity,
                                        const QString& UOM, const std::shared_ptr<IReceiptLine>& selectedLine)
{
    if (!receipt || !article) return false;
    if (receipt->Validated()) {
        Services::Get<DocumentErrorNotifier>()(
            QStringLiteral("Vous ne pouvez pas modifier le ticket car il est déjà validé."));
        return false;
    }
    QString uom = UOM;
    if (uom.isEmpty()) uom = article->SalesUoM.isEmpty() ? article->BaseUoM : QStringLiteral("");
    // Only an exact 0 becomes 1; a negative quantity goes through unchanged.
    const double added = quantity == 0 ? 1 : quantity;
    const bool isTicket = dynamic_cast<CashRegisterReceiptHeader*>(receipt) != nullptr;
    const auto target = selectedLine ? selectedLine : receipt->FindArticleLine(*article, uom);

    bool created = false;
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        std::shared_ptr<IReceiptLine> line;
        // A line found by the search is not increased when a sub-total stands below it, since that
        // would change a sum already closed; the item goes on a new line instead. A line the
        // caller selected is exempt from this test.
        if (!target || (!selectedLine && target->HasSubtotalsUnder())) {
            line = receipt->CreateLine();
            line->SetLineNo(NextLineNo(*receipt));
            line->SetType(ReceiptLineTypeTexts::Item);
            line->SetQuantity(added);
            line->SetItem(article);
            line->SetUnit_of_Measure_Code(uom);
            // The rate depends on both the item's VAT group and the document's contact, and is set
            // here for new lines only; a reused line keeps its own.
            line->SetVATPourcentage(VATPostingSetup::GetVATPourc(article->VatProdPostingGroup, receipt->Contact()));
            created = true;
        } else {
            line = target;
            // Adding to a ticket line marked deleted brings it back; quote lines skip this step.
            if (isTicket) line->SetIsDeleted(false);
            // With 2 on the line and 3 added, a selected line ends at 3 and a found line at 5.
            line->SetQuantity(selectedLine ? added : line->Quantity() + added);
        }
        // Runs after the item and quantity are set, because PriceLine leaves a line without item
        // untouched, and inside the transaction it requires. Only a new line still has to be
        // attached to the document.
        AmountEngine::PriceLine(*receipt, *line, uom);
        if (created) receipt->AddReceiptLine(line);
    });
    return created;
}

// Works in a fixed order: look up the contact, write the ticket, start the loyalty download, raise
// the event, then reprice. An unknown key throws before anything is changed.
bool CashRegisterReceiptHeader::ChangeContact(const QString& ContactId, bool applychangesonticket)
{
    auto db = ORCRealmConfig::realm();
    // The walk-in customer may be the one contact without key: a null key is looked up too.
    const auto contact = db->Find<::Contact>(ContactId);
    if (!contact) throw TicketError("No contact has the key " + ContactId.toStdString());
    const auto defaultContact = Contact::GetDefault(db);
    DocumentSupport::WriteRecords({this}, [&] {
        Contact = contact;
        // Without this flag only the contact link changes; groups, discount and line prices stay
        // those of the previous customer.
        if (!applychangesonticket) return;
        CustomerPriceGroup = CustomerGroupDefaults::GetDefaultPriceSource(ContactId, db);
        CustomerDiscountGroup = CustomerGroupDefaults::GetDefaultDiscountSource(ContactId, db);
        GenBusinessPostingGroup = GeneralPostingSetup::GetDefaultBusinessPostingGroupSource(ContactId, db);
        VatBusinessPostingGroup = VATPostingSetup::GetDefaultVatBusinessPostingGroupSource(ContactId, db);
        SetDiscount(::Discount{int(DiscountTypes::percent), contact->DefaultInvoiceDiscount});
    });
    // The loyalty library decides whether loyalty is set up; the walk-in customer has none.
    if (!contact->CustomerNo.isEmpty() && !contact->No.isEmpty() && contact->No != defaultContact->No)
        if (const auto loyalty = Services::Find<LoyaltyDownloadStarter>()) (*loyalty)(contact->CustomerNo);
    // The event comes after the write and before repricing, so handlers see the new contact and
    // groups while the lines still have their old prices.
    const bool raised = RaiseContactChanged();
    if (applychangesonticket) AmountEngine::UpdatePriceAndDiscount(*this);
    return raised;
}

void CashRegisterReceiptHeader::DeleteTicket(const QString& receiptId)
{
    if (receiptId.isEmpty()) return;
    auto db = ORCRealmConfig::realm();
    const auto ticket = db->Find<CashRegisterReceiptHeader>(receiptId);
    if (!ticket) return;
    if (ticket->Validated)
        throw TicketError("A validated ticket cannot be deleted: it waits to be posted with its payments");
    using Store::Field;
    using A = ActivityLog;
    db->Write([&] {
        // Copied first, because the dependent records are matched on it and the ticket itself is
        // removed last. Sharing one transaction means no lines or entries are left behind without
        // their ticket.
        const QString no = ticket->No;
        db->All<CashRegisterEntries>().Where(Field(&CashRegisterEntries::receiptNo) == no).Remove();
        db->All<CashRegisterReceiptLine>().Where(Field(&CashRegisterReceiptLine::ReceiptNo) == no).Remove();
        // The ticket's log, with the entries recorded under its key before it had a number.
        db->All<A>().Where(Field(&A::ReceiptNo).In({no, receiptId})).Remove();
        // Dimension values are matched on the ticket's key, unlike the lines and entries, which
        // follow its number.
        db->All<Dimension>().Where(Field(&Dimension::ReceiptId) == receiptId).Remove();
        db->Remove(ticket);
    });
}

double CashRegisterReceiptHeader::LeftToPay() const
{
    const auto paid = CashRegisterEntries::TicketPayments(No, Id);
    // Rounding the sum removes binary noise: 0.1 + 0.2 counts as 0.3. No payments count as 0, and
    // an overpaid ticket gives a negative result: 50 less payments of 20 and 35 is -5.
    return TotalAmountInclVAT - (paid ? RoundHalfAwayFromZero(*paid, 2) : 0.0);
}

namespace {

// The activity log of a ticket; none for a ticket that is not stored (the log names stored
// tickets only).
std::vector<TicketActivity> ActivitiesOf(const CashRegisterReceiptHeader& ticket)
{
    if (!ticket.IsManaged()) return {};
    return ActivityLog::TicketActivities(ticket.No);
}

} // namespace

// The activity log is searched first, then the cash-register entries. For an unstored ticket the
// log is empty, so the entries alone decide.
bool CashRegisterReceiptHeader::CancelledReturned() const
{
    const auto logs = ActivitiesOf(*this);
    for (const auto& log : logs)
        if (log.ActivityType == QStringLiteral("cancelledByReceiptNo")
            || log.ActivityType == QStringLiteral("linkedToReceiptNo"))
            return true;
    const auto entries = CashRegisterEntries::GetTicketEntries(No);
    if (!entries) return false;
    return std::any_of(entries->begin(), entries->end(),
                       [](const auto& e) { return e->EntryType == QStringLiteral("Return"); });
}

QString CashRegisterReceiptHeader::CancelledReturnedStr() const
{
    return CancelledReturned() ? QStringLiteral("Oui") : QStringLiteral("");
}

// Line breaks are added only when something follows. Two receipt prints, one invoice print and one
// other record give "Impression ticket x2", "Impression facture x1" and the record's own text, on
// three lines.
QString CashRegisterReceiptHeader::ActivityLogsString() const
{
    int prints = 0, invoices = 0;
    QStringList details;
    for (const auto& log : ActivitiesOf(*this)) {
        if (log.ActivityType.compare(QStringLiteral("receiptPrinted"), Qt::CaseInsensitive) == 0) ++prints;
        else if (log.ActivityType.compare(QStringLiteral("invoicePrinted"), Qt::CaseInsensitive) == 0) ++invoices;
        else details << log.KindDescription + QStringLiteral(" ") + log.Description;
    }
    QString text;
    if (prints > 0) {
        text += QStringLiteral("Impression ticket x") + QString::number(prints);
        if (!details.isEmpty() || invoices > 0) text += QStringLiteral("\n");
    }
    if (invoices > 0) {
        text += QStringLiteral("Impression facture x") + QString::number(invoices);
        if (!details.isEmpty()) text += QStringLiteral("\n");
    }
    return text + details.join(QStringLiteral("\n"));
}

// The number is taken by value so that the coroutine owns its copy. An unknown number throws
// inside the coroutine, so the caller gets the error when awaiting the task.
QCoro::Task<ReceiptPrintLines> CashRegisterReceiptHeader::CreateReceipt(QString ticketNo)
{
    auto ticket = ORCRealmConfig::realm()
                      ->All<CashRegisterReceiptHeader>()
                      .Where(Store::Field(&CashRegisterReceiptHeader::No) == ticketNo)
                      .First();
    if (!ticket) throw TicketError("No ticket is numbered " + ticketNo.toStdString());
    auto& receipts = Services::Get<ITicketReceipts>();
    auto lines = co_await receipts.CreateReceipt(ticket);
    co_return lines;
}

void CashRegisterReceiptHeader::PrintReceipt(ReceiptPrintLines receiptLines)
{
    Services::Get<ITicketReceipts>().PrintReceipt(std::move(receiptLines));
}

QString CashRegisterReceiptHeader::LeftToPayStr() const
{
    return Tools::FormatToMonetary(LeftToPay());
}

QString CashRegisterReceiptHeader::StateString() const
{
    return Validated ? QStringLiteral("Validé") : QStringLiteral("En cours");
}

QString CashRegisterReceiptHeader::CreationDateStr() const
{
    const QDateTime local = CreationDateTime.toLocalTime();
    // Both moments are turned into local time before the days are compared: at UTC+2, a ticket
    // made at 22:30 UTC already belongs to the next day.
    const bool today = local.date() == Time::Clock().Now().toLocalTime().date();
    return today
        ? Tools::FormatDateHour(CreationDateTime)
        : Tools::FormatDateSmall(CreationDateTime) + QStringLiteral(" ") + Tools::FormatDateHour(CreationDateTime);
}

Visibility CashRegisterReceiptHeader::VisibilityCrMemoCancellation() const
{
    return Validated ? Visibility::Visible : Visibility::Collapsed;
}

// Whether a payment of the current ticket can still be deleted.
bool CashRegisterEntries::DeletePaymentVisibility() const
{
    // Without a current ticket, or while it is open, the payment can be deleted. Once the ticket
    // is validated, only a postPaid entry that is not itself validated still can.
    const auto ticket = CashRegisterReceiptHeader::CurrentTicket();
    return !(ticket && ticket->Validated && (!postPaid || validated));
}

// What the ticket may still be paid with points.
LoyaltyLimits LoyaltyLimits::Of(const CashRegisterReceiptHeader& ticket)
{
    LoyaltyLimits limits;
    // Without a payment method for points the default limits are returned, with no method code.
    const auto method = LoyaltySetup::GetPaymentMethodCodePoints();
    if (!method) return limits;
    limits.pointsMethodCode = *method;
    // Every stored line counts, those marked deleted too; a line without a known item does not.
    for (const auto& link : ticket.Lines) {
        const auto* line = link.get();
        if (!line || line->Type != ReceiptLineTypeTexts::Item) continue;
        const auto* item = line->Item.get();
        if (item && item->PayableInPoints) limits.payableAmountInclVAT += line->AmountInclVAT();
    }
    // Payments may be recorded under the ticket's number or its key, so both are searched. Only
    // entries of type Payment made with the points method are summed.
    const auto keys = CashRegisterEntries::TicketKeys(ticket.No, ticket.Id);
    if (!keys.empty()) {
        using E = CashRegisterEntries;
        const auto paid = ORCRealmConfig::realm()
                              ->All<E>()
                              .Where(Store::Field(&E::receiptNo).In(keys)
                                     && Store::Field(&E::EntryType) == GetEnumName(EntryTypeCodes::Payment)
                                     && Store::Field(&E::Payment_Method_Code) == *method)
                              .ToList();
        for (const auto& entry : paid) limits.pointsPaid += entry->Amount;
    }
    // With 80 of payable items, 30 already paid in points and a customer maximum of 100, the
    // limits become 50 and 70. Without a loyalty customer or a positive maximum, customerMaxAmount
    // stays at minus the amount already paid.
    limits.payableAmountInclVAT -= limits.pointsPaid;
    limits.customerMaxAmount = -limits.pointsPaid;
    const auto* contact = ticket.Contact.get();
    const auto customer = contact ? LoyaltyCustomer::GetLoyaltyCustomer(contact->CustomerNo) : nullptr;
    if (customer && customer->loyaltyMaxPayableAmount > 0)
        limits.customerMaxAmount += customer->loyaltyMaxPayableAmount;
    return limits;
}

