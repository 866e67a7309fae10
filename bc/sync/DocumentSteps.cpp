/*
 * Answers a synchronisation run's questions about tickets, cash entries, quotes and loyalty data
 * by passing each one to the class that owns the data and reducing the reply to JSON bodies, a
 * boolean or a list of tasks. The waiting checks read the local store, while the existence checks
 * build a filter and read from the server. The coroutines take their arguments by value, so these
 * stay valid while a read is suspended. Nothing is cached here: every call looks at the store or
 * the server afresh.
 */
#include "DocumentSteps.h"

#include "BcJson.h"
#include "Cancellation.h"
#include "CashEntrySync.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "DraftReceiptSync.h"
#include "Loyalty.h"
#include "LoyaltySync.h"
#include "ORCRealmConfig.h"
#include "TicketSync.h"

namespace {

// A cancellation source nobody cancels: the reads then throw their failures instead of
// answering "not found", so that a failed existence query ends the push run.
std::shared_ptr<CancellationSource> Throwing()
{
    return std::make_shared<CancellationSource>();
}

} // namespace

namespace DocumentSteps {

std::optional<WaitingBodies> WaitingTickets()
{
    const auto tickets = CashRegisterReceiptHeaderSync::GetTicketsToPost();
    if (!tickets) return std::nullopt;
    WaitingBodies bodies;
    bodies.reserve(tickets->size());
    // The body is turned into JSON here and stays paired with its local key, so the run can find
    // the record again once the server has answered.
    for (const auto& [body, key] : *tickets) bodies.emplace_back(body.ToJson(), key);
    return bodies;
}

std::optional<WaitingBodies> WaitingEntries()
{
    const auto entries = CashRegisterEntriesSync::GetEntryToPost();
    if (!entries) return std::nullopt;
    WaitingBodies bodies;
    bodies.reserve(entries->size());
    for (const auto& [body, key] : *entries) bodies.emplace_back(body.ToJson(), key);
    return bodies;
}

bool TicketWaits(const QString& key)
{
    const auto ticket = ORCRealmConfig::realm()->Find<CashRegisterReceiptHeader>(key);
    return ticket && ticket->toPost;
}

bool EntryWaits(const QString& key)
{
    const auto entry = ORCRealmConfig::realm()->Find<CashRegisterEntries>(key);
    // An entry number of 0 marks an entry not yet sent; a key with no local record counts as not
    // waiting.
    return entry && entry->EntryNo == 0;
}

QCoro::Task<bool> TicketExists(ServiceSettings settings, BatchRequest request)
{
    const QString no = request.Body ? BcJson::Text(*request.Body, "no") : QString();
    // Without a ticket number there is nothing to search for, so the answer is false and no read
    // is made.
    if (BcJson::IsBlank(no)) co_return false;
    const QString filter = CashRegisterReceiptHeaderSync::ExistenceFilter(no);
    const QString noStamp;
    const auto cts = Throwing();
    const BaseResult result = co_await CashRegisterReceiptHeaderSync::Read(settings, noStamp, filter, cts, true);
    co_return result.success;
}

QCoro::Task<bool> EntryExists(ServiceSettings settings, BatchRequest request)
{
    const auto entry = ORCRealmConfig::realm()->Find<CashRegisterEntries>(request.LocalEntityId);
    if (!entry) co_return false;
    // The filter comes from the stored entry, not from the request's body, so LocalEntityId must
    // be the key of a local record. If that entry is gone, the answer is false without asking the
    // server.
    const std::optional<BCCashRegisterEntries> body = BCCashRegisterEntries::FromEntry(*entry, Config::GetAppVersion());
    const QString filter = CashRegisterEntriesSync::ExistenceFilter(*body);
    const QString noStamp;
    const auto cts = Throwing();
    const BaseResult result = co_await CashRegisterEntriesSync::Read(settings, noStamp, filter, cts, body, true);
    co_return result.success;
}

void RepairEntries()
{
    CashRegisterEntriesSync::CheckEntriesBlocked();
}

QCoro::Task<void> PostQuotes()
{
    const std::shared_ptr<IProgressPopup> noPopup;
    co_await DraftReceiptSync::PostDraftReceipts(noPopup, false, 600);
}

QCoro::Task<bool> DownloadQuotes(int timeout)
{
    const std::shared_ptr<IProgressPopup> noPopup;
    co_return co_await DraftReceiptSync::GetDraftReceipts(noPopup, false, timeout);
}

namespace {

QCoro::Task<bool> Succeeded(QCoro::Task<BaseResult> task)
{
    const BaseResult result = co_await std::move(task);
    co_return result.success;
}

QCoro::Task<bool> CopyPayableInPoints()
{
    const std::optional<BaseResult> result = co_await LoyaltyItem::UpdateItemsPayableInPoints();
    // No result at all counts as success; only a result that reports failure makes the step false.
    co_return !result || result->success;
}

} // namespace

std::vector<QCoro::Task<bool>> LoyaltyReads(ServiceSettings settings, QString stamp)
{
    const QString itemsFilter = QStringLiteral("$filter=payableInPoints eq true");
    std::vector<QCoro::Task<bool>> reads;
    reads.push_back(Succeeded(LoyaltySetupSync::Read(settings, stamp)));
    reads.push_back(Succeeded(LoyaltyCustomerSync::Read(settings, stamp)));
    reads.push_back(Succeeded(LoyaltyItemSync::Read(settings, stamp, itemsFilter)));
    return reads;
}

std::vector<QCoro::Task<bool>> UpdateItemsPayableInPoints()
{
    std::vector<QCoro::Task<bool>> copy;
    copy.push_back(CopyPayableInPoints());
    return copy;
}

} // namespace DocumentSteps
