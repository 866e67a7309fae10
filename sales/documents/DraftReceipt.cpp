#include "DraftReceipt.h"

#include "CashRegister.h"
#include "Clock.h"
#include "Dimension.h"
#include "PostingSetup.h"
#include "RecordSupport.h"
#include "SalesPerson.h"
#include "TicketServices.h"

#include <algorithm>

namespace {

// The handles on which the quotes changed are not being marked (WriteUnmarked, RepointQuotes):
// state of the context.
struct QuoteMarking {
    std::vector<const Store::Database*> unmarked;
};

bool Unmarked(const Store::Database& db)
{
    const auto& handles = Services::Current().Own<QuoteMarking>().unmarked;
    return std::find(handles.begin(), handles.end(), &db) != handles.end();
}

// Marking paused on `db` for the guard's lifetime.
class MarkingPause {
public:
    explicit MarkingPause(const Store::Database& db) : db_(&db)
    {
        Services::Current().Own<QuoteMarking>().unmarked.push_back(db_);
    }
    ~MarkingPause()
    {
        auto& handles = Services::Current().Own<QuoteMarking>().unmarked;
        if (auto it = std::find(handles.begin(), handles.end(), db_); it != handles.end()) handles.erase(it);
    }
    MarkingPause(const MarkingPause&) = delete;
    MarkingPause& operator=(const MarkingPause&) = delete;

private:
    const Store::Database* db_;
};

// The change hook of the field table: the store calls it, inside the write, for each changed
// field of a stored quote that it saves (at the commit, or before a query that reads the field).
void MarkOnChange(Store::Database& db, DraftReceipt& quote, const QString& field)
{
    if (quote.toPost || field == QStringLiteral("toPost")) return;
    if (ORCRealmConfig::State().realm.get() != &db) return; // only edits on the till's own handle
    if (Unmarked(db) || !DraftReceipt::CurrentTicket()) return;
    quote.toPost = true;
}

} // namespace

DraftReceipt::DraftReceipt() : Id(NewGuid()), No(Id), ReceiptType(QStringLiteral("Quote")) {}

std::shared_ptr<DraftReceipt> DraftReceipt::Bare()
{
    auto quote = std::make_shared<DraftReceipt>();
    if (const auto person = SalesPerson::GetConnectedSalesPerson()) quote->SalespersonCode = person->Code;
    return quote;
}

const Store::ClassInfo& DraftReceipt::Class()
{
    using Q = DraftReceipt;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Q>("DraftReceipt")
        .Key(&Q::Id, "Id")
        .Local(&Q::No, "No", Store::Indexed)
        .Local(&Q::ReceiptType, "ReceiptType")
        .Local(&Q::Lines, "Lines")
        .Local(&Q::Contact, "Contact")
        .Local(&Q::DiscountType, "DiscountType")
        .Local(&Q::DiscountValue, "DiscountValue")
        .Local(&Q::IsTaxeIncluded, "IsTaxeIncluded")
        .Local(&Q::PriceBeforeInvoiceDiscount, "PriceBeforeInvoiceDiscount")
        .Local(&Q::TotalAmountInclVAT, "TotalAmountInclVAT")
        .Local(&Q::TotalAmount, "TotalAmount")
        .Local(&Q::TotalQuantity, "TotalQuantity")
        .Local(&Q::TotalDRMItems, "TotalDRMItems")
        .Local(&Q::TotalVATAmount, "TotalVATAmount")
        .Local(&Q::TotalWeight, "TotalWeight")
        .Local(&Q::VatBusinessPostingGroup, "VatBusinessPostingGroup")
        .Local(&Q::GenBusinessPostingGroup, "GenBusinessPostingGroup")
        .Local(&Q::CustomerDiscountGroup, "CustomerDiscountGroup")
        .Local(&Q::CustomerPriceGroup, "CustomerPriceGroup")
        .Local(&Q::lastsync, "lastsync")
        .Local(&Q::toPost, "toPost")
        .Local(&Q::SendByEmail, "SendByEmail")
        .Local(&Q::CashRegisterCode, "CashRegisterCode")
        .Local(&Q::SalespersonCode, "SalespersonCode")
        .Local(&Q::DocumentDateTime, "DocumentDateTime")
        .Local(&Q::InvoiceDiscountAmount, "InvoiceDiscountAmount")
        .Local(&Q::InvoiceDiscountAmountIncludingVat, "InvoiceDiscountAmountIncludingVat")
        .Local(&Q::ConvertedToTicketId, "ConvertedToTicketId")
        .OnChange(MarkOnChange)
        .Build();
    // clang-format on
    return info;
}

std::shared_ptr<DraftReceipt> DraftReceipt::CurrentTicket()
{
    return CurrentDocuments::Of().CurrentQuote;
}

void DraftReceipt::SetCurrentTicket(std::shared_ptr<DraftReceipt> quote)
{
    CurrentDocuments::Of().CurrentQuote = std::move(quote);
}

double DraftReceipt::LeftToPay() const
{
    throw InvalidOperationError("A quote has nothing to pay");
}

QString DraftReceipt::ListCashRegisterCode() const
{
    return CashRegisterCode.isNull() ? QStringLiteral("") : CashRegisterCode;
}

std::shared_ptr<DraftReceipt> DraftReceipt::Create(const QString& type, bool store)
{
    auto db = ORCRealmConfig::realm();
    const auto selected = CashRegister::GetCashRegisterSelected(db);
    if (!selected) throw DraftReceiptError("A new quote needs a selected register");
    auto quote = std::make_shared<DraftReceipt>();
    if (!CurrentTicket()) SetCurrentTicket(quote);
    quote->CashRegisterCode = selected->Code;
    const QDateTime now = Time::Clock().Now();
    quote->DocumentDateTime = now.toOffsetFromUtc(now.toLocalTime().offsetFromUtc());
    quote->SetDiscount(::Discount{int(DiscountTypes::amount), 0});
    const auto contact = Contact::GetDefault(db);
    quote->Contact = contact;
    quote->ReceiptType = type;
    if (const auto person = SalesPerson::GetConnectedSalesPerson(db)) quote->SalespersonCode = person->Code;
    quote->ChangeContact(contact->Id, true);
    if (store) db->Write([&] { quote = db->Add(quote); });
    return quote;
}

bool DraftReceipt::ChangeContact(const QString& ContactId, bool applychangesonticket)
{
    auto db = ORCRealmConfig::realm();
    // The walk-in customer may be the one contact without key: a null key is looked up too.
    const auto contact = db->Find<::Contact>(ContactId);
    DocumentSupport::WriteRecords({this}, [&] {
        Contact = contact;
        if (applychangesonticket) {
            CustomerPriceGroup = CustomerGroupDefaults::GetDefaultPriceSource(ContactId, db);
            CustomerDiscountGroup = CustomerGroupDefaults::GetDefaultDiscountSource(ContactId, db);
            GenBusinessPostingGroup = GeneralPostingSetup::GetDefaultBusinessPostingGroupSource(ContactId, db);
            VatBusinessPostingGroup = VATPostingSetup::GetDefaultVatBusinessPostingGroupSource(ContactId, db);
            SetDiscount(::Discount{int(DiscountTypes::percent), contact ? contact->DefaultInvoiceDiscount : 0.0});
        }
        toPost = true;
    });
    // The loyalty library decides whether loyalty is set up; the walk-in customer has none.
    if (contact && !contact->CustomerNo.isEmpty() && !contact->No.isEmpty())
        if (const auto loyalty = Services::Find<LoyaltyDownloadStarter>())
            if (contact->No != ::Contact::GetDefault(db)->No) (*loyalty)(contact->CustomerNo);
    const bool raised = RaiseContactChanged();
    if (applychangesonticket) AmountEngine::UpdatePriceAndDiscount(*this);
    return raised;
}

void DraftReceipt::DeleteDraftReceiptLocally(const QString& quoteId)
{
    auto db = ORCRealmConfig::realm();
    const auto quote = db->Find<DraftReceipt>(quoteId);
    if (!quote) return;
    using Store::Field;
    db->Write([&] {
        db->All<DraftReceiptLine>().Where(Field(&DraftReceiptLine::ReceiptNo) == quote->No).Remove();
        db->All<Dimension>().Where(Field(&Dimension::ReceiptId) == quote->Id).Remove();
        db->Remove(quote);
    });
}

void DraftReceipt::WriteUnmarked(Store::Database& db, const std::function<void()>& body)
{
    DocumentSupport::RequireOutsideTransaction(db, QStringLiteral("DraftReceipt::WriteUnmarked"));
    MarkingPause pause(db);
    db.Write(body);
}

namespace QuoteLinks {

void RepointQuotes(Store::Database& db, const std::shared_ptr<::Contact>& from, const std::shared_ptr<::Contact>& to)
{
    using Store::Field;
    MarkingPause pause(db);
    for (const auto& quote : db.All<DraftReceipt>().Where(Field(&DraftReceipt::Contact) == from).ToList())
        quote->Contact = to;
    // The store saves changed records at the commit, after this pause: a query on the changed
    // field saves them now, while the quotes are not being marked.
    static_cast<void>(db.All<DraftReceipt>().Where(Field(&DraftReceipt::Contact) == to).Count());
}

std::shared_ptr<::Contact> DraftReceiptContact(const QString& quoteId)
{
    const auto quote = ORCRealmConfig::realm()->Find<DraftReceipt>(quoteId);
    return quote ? quote->Contact.Shared() : nullptr;
}

std::set<QString> FallbackLinesInUse()
{
    using Store::Field;
    std::set<QString> keys;
    const auto lines = ORCRealmConfig::realm()
                           ->All<DraftReceiptLine>()
                           .Where(Field(&DraftReceiptLine::SalesPrice).Matches(PriceListLine::FallbackLines()))
                           .ToList();
    for (const auto& line : lines)
        if (const auto* price = line->SalesPrice.get()) keys.insert(price->Id);
    return keys;
}

} // namespace QuoteLinks
