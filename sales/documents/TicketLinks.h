#pragma once
// What other records ask of tickets: the contact links (Contact::RepointDocuments,
// HasTicketToPost, GetTicketContact) and the fallback price lines that tickets still price with
// (PriceListLine::Purge). The ticket side of each; QuoteLinks (DraftReceipt.h) is the quote side.

#include "Contact.h"

#include <QString>

#include <memory>
#include <set>

namespace TicketLinks {

// Inside the open write transaction of `db`: every ticket whose contact is `from` gets `to`.
void RepointTickets(Store::Database& db, const std::shared_ptr<Contact>& from, const std::shared_ptr<Contact>& to);
// Whether a ticket waiting to be sent refers to `contact`.
bool HasTicketToPost(Store::Database& db, const std::shared_ptr<Contact>& contact);
// The contact of the first ticket numbered `receiptNo`; none without such a ticket.
std::shared_ptr<Contact> TicketContact(const QString& receiptNo);
// The keys of the fallback price lines ("UNITPRICE_…") that the lines of tickets still open or
// waiting to be sent link to.
std::set<QString> FallbackLinesInUse();

} // namespace TicketLinks
