#include "DocumentSteps.h"

#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "ORCRealmConfig.h"

namespace DocumentSteps {

std::optional<WaitingBodies> WaitingTickets()
{
    return std::nullopt;
}

std::optional<WaitingBodies> WaitingEntries()
{
    return std::nullopt;
}

bool TicketWaits(const QString& key)
{
    const auto ticket = ORCRealmConfig::realm()->Find<CashRegisterReceiptHeader>(key);
    return ticket && ticket->toPost;
}

bool EntryWaits(const QString& key)
{
    const auto entry = ORCRealmConfig::realm()->Find<CashRegisterEntries>(key);
    return entry && entry->EntryNo == 0;
}

QCoro::Task<bool> TicketExists(ServiceSettings, BatchRequest)
{
    co_return false;
}

QCoro::Task<bool> EntryExists(ServiceSettings, BatchRequest)
{
    co_return false;
}

void RepairEntries() {}

QCoro::Task<void> PostQuotes()
{
    co_return;
}

QCoro::Task<bool> DownloadQuotes(int)
{
    co_return true;
}

std::vector<QCoro::Task<bool>> LoyaltyReads(ServiceSettings, QString)
{
    return {};
}

std::vector<QCoro::Task<bool>> UpdateItemsPayableInPoints()
{
    return {};
}

} // namespace DocumentSteps
