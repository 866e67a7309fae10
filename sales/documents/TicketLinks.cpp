#include "TicketLinks.h"

#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "PriceListLine.h"

namespace TicketLinks {

using H = CashRegisterReceiptHeader;
using Store::Field;

void RepointTickets(Store::Database& db, const std::shared_ptr<Contact>& from, const std::shared_ptr<Contact>& to)
{
    // A missing contact must not be read as a search for tickets that have no contact.
    if (!from) return;
    // The matches are collected first because the loop changes the very field the query filters
    // on.
    for (const auto& ticket : db.All<H>().Where(Field(&H::Contact) == from).ToList()) ticket->Contact = to;
}

bool HasTicketToPost(Store::Database& db, const std::shared_ptr<Contact>& contact)
{
    if (!contact) return false;
    return db.All<H>().Where(Field(&H::toPost) == true && Field(&H::Contact) == contact).Count() > 0;
}

std::shared_ptr<Contact> TicketContact(const QString& receiptNo)
{
    const auto ticket = ORCRealmConfig::realm()->All<H>().Where(Field(&H::No) == receiptNo).First();
    return ticket ? ticket->Contact.Shared() : nullptr;
}

std::set<QString> FallbackLinesInUse()
{
    using L = CashRegisterReceiptLine;
    auto db = ORCRealmConfig::realm();
    const auto fallback = Field(&PriceListLine::Id).StartsWith(QStringLiteral("UNITPRICE_"));
    const auto open = db->All<H>().Where(Field(&H::Validated) == false || Field(&H::toPost) == true).Rows(&H::No);
    std::vector<QString> numbers;
    numbers.reserve(open.Size());
    for (std::size_t i = 0; i < open.Size(); ++i) numbers.push_back(open.TextAt(i, 0));
    std::set<QString> keys;
    if (numbers.empty()) return keys;
    const auto lines = db->All<L>()
                           .Where(Field(&L::ReceiptNo).In(numbers)
                                  && Field(&L::SalesPrice).Matches(PriceListLine::FallbackLines()))
                           .ToList();
    for (const auto& line : lines)
        if (const auto* price = line->SalesPrice.get()) keys.insert(price->Id);
    return keys;
}

} // namespace TicketLinks

// ---------------------------------------------------------------------------------------------
// What contacts and price lines ask of the documents: the tickets' and the quotes' links.

std::shared_ptr<Contact> Contact::GetTicketContact(const QString& receiptNo)
{
    return TicketLinks::TicketContact(receiptNo);
}

std::shared_ptr<Contact> Contact::GetDraftReceiptContact(const QString& quoteId)
{
    return QuoteLinks::DraftReceiptContact(quoteId);
}

void Contact::RepointDocuments(Store::Database& db, const std::shared_ptr<Contact>& from,
                               const std::shared_ptr<Contact>& to)
{
    // Tickets and quotes are repointed in the same open transaction, so a contact is replaced on
    // both or on neither.
    TicketLinks::RepointTickets(db, from, to);
    QuoteLinks::RepointQuotes(db, from, to);
}

bool Contact::HasTicketToPost(Store::Database& db, const std::shared_ptr<Contact>& contact)
{
    return TicketLinks::HasTicketToPost(db, contact);
}

void PriceListLine::Purge(const QString& lastsync)
{
    auto db = ORCRealmConfig::realm();
    std::set<QString> inUse = TicketLinks::FallbackLinesInUse();
    inUse.merge(QuoteLinks::FallbackLinesInUse());
    // The lines of another stamp, or of none: right after a download, usually none. Counted
    // first, as two ranges and a null test, so that SQLite reads the count from the stamp's
    // index alone; the lines themselves, read in store order, it reads from the whole table.
    const auto stamp = Store::Field(&PriceListLine::lastsync);
    const auto other = lastsync.isNull() ? stamp.IsNotNull() : stamp < lastsync || stamp > lastsync || stamp.IsNull();
    auto removeStale = [&] {
        const auto query = db->All<PriceListLine>().Where(other);
        if (query.Count() == 0) return;
        auto stale = query.ToList();
        for (const auto& line : stale) {
            // A fallback line that an open document still prices with stays: removing it would
            // empty that line's price link. No item links it, so new sales never pick it up.
            if (line->Id.startsWith(QStringLiteral("UNITPRICE_")) && inUse.count(line->Id)) continue;
            db->Remove(line);
        }
    };
    db->Write(removeStale); // joins the caller's open transaction
}
