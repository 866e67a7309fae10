/*
 * Validates a ticket in the store, takes a validation back, and decides after a failed push
 * whether the ticket counts as stored. Commit's result is the flag that Undo expects, so
 * statistics are taken back just when they were counted. Both reach the entries through one lookup
 * by number and key. StoredByServer asks the server first and falls back on the posting journal
 * when that check fails.
 */
#include "TicketValidation.h"

#include "ActivityLog.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "DataSync.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "Rounding.h"
#include "SalesStatistics.h"
#include "ServiceSettings.h"
#include "TicketSync.h"

#include <vector>

using Store::Field;

namespace {

using H = CashRegisterReceiptHeader;
using E = CashRegisterEntries;

std::vector<QString> Keys(const H& ticket)
{
    return E::TicketKeys(ticket.No, ticket.Id);
}

std::vector<std::shared_ptr<E>> EntriesOf(Store::Database& db, const std::vector<QString>& keys)
{
    if (keys.empty()) return {};
    return db.All<E>().Where(Field(&E::receiptNo).In(keys)).ToList();
}

} // namespace

bool TicketValidation::Commit(H& ticket, const QString& salespersonCode)
{
    auto db = ORCRealmConfig::realm();
    bool counted = false;
    db->Write([&] {
        // Taken before Validate can change the number, so the lookup below uses the number and key
        // the ticket came in with.
        const auto keys = Keys(ticket);
        // Must precede Validate, which sets the flag tested here; a ticket already validated is
        // not counted twice.
        if (!ticket.Validated) {
            SalesStatistics::CountTicket(ticket, 1, false);
            counted = true;
        }
        if (ticket.No == ticket.Id && !ticket.Validated) ticket.Validate(salespersonCode);
        // Compared at two decimals: 0.004 left rounds to 0 and is fully paid, while 0.01 left or
        // 0.50 to give back is not.
        ticket.fullyPaid = RoundHalfAwayFromZero(ticket.LeftToPay(), 2) == 0;
        for (const auto& entry : EntriesOf(*db, keys))
            if (!entry->validated) entry->validated = true;
    });
    return counted;
}

void TicketValidation::Undo(H& ticket, bool statisticsCounted)
{
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        if (statisticsCounted) SalesStatistics::CountTicket(ticket, -1, true);
        // The keys still hold the number here, and ToList returns a separate vector, so removing
        // an entry does not disturb the loop.
        for (const auto& entry : EntriesOf(*db, Keys(ticket))) {
            // The posting's balancing line is made again when the ticket is posted.
            const bool balancing = entry->EntryType == GetEnumName(EntryTypeCodes::Sales)
                || entry->EntryType == GetEnumName(EntryTypeCodes::Return);
            if (balancing && entry->EntryNo == 0) {
                db->Remove(entry);
                continue;
            }
            entry->validated = false;
            entry->receiptNo = ticket.Id;
        }
        // The number goes back to the series: nothing may stay recorded under it, or the next
        // ticket given it would inherit it (the posting's body moved the log onto the number).
        if (ticket.No != ticket.Id)
            for (const auto& logged : db->All<ActivityLog>().Where(Field(&ActivityLog::ReceiptNo) == ticket.No).ToList())
                logged->ReceiptNo = ticket.Id;
        ticket.Validated = false;
        ticket.toPost = false;
        ticket.fullyPaid = false;
        // Comes after the entry and log lookups, which need the old number.
        ticket.No = ticket.Id;
        ticket.RelinkLines(); // deleted lines included
    });
}

void TicketValidation::RequestEmail(H& ticket, SendByEmailCodes code)
{
    if (ticket.toPost) {
        ORCRealmConfig::realm()->Write([&] { ticket.SendByEmail = SendByEmailCodeText(code); });
        return;
    }
    CashRegisterReceiptHeaderSync::PATCHSendByEmail(ticket.Id, code);
}

std::shared_ptr<H> TicketValidation::FindTicket(const QString& id)
{
    auto db = ORCRealmConfig::realm();
    db->Refresh();
    return db->Find<H>(CashRegisterReceiptHeaderSync::KeyAfterPosting(id));
}

// The key is taken by value because the coroutine outlives the call's arguments once it suspends.
QCoro::Task<bool> TicketValidation::StoredByServer(QString ticketId)
{
    const auto ticket = FindTicket(ticketId);
    if (!ticket) co_return true; // replaced by the server's copy
    if (!ticket->toPost) co_return true;
    const QString no = ticket->No;
    ExistenceReadResult check;
    try {
        check = co_await CashRegisterReceiptHeaderSync::CheckTicketPosted(no);
    } catch (const std::exception&) {
        // An exception counts as a failed check, not as proof that the ticket is absent.
        check.failed = true;
    }
    if (check.success) co_return true;
    // The server answered and does not have the ticket, so the journal is not consulted.
    if (!check.failed) co_return false;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return false;
    const auto journal = PostingJournal::Load(settings->Id);
    co_return journal.contains({OrvaneAPIs::receipts, ticketId});
}
