#include "AfterSale.h"

#include "ActivityLog.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Config.h"
#include "Contact.h"
#include "DataSync.h"
#include "Formatting.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "SalesPerson.h"
#include "Telemetry.h"
#include "TicketSync.h"
#include "ToolsDialogs.h"

using Store::Field;
using H = CashRegisterReceiptHeader;
using E = CashRegisterEntries;

namespace {

// How long the posting waits for a background run before it gives up, and how often it looks.
constexpr int kBackgroundWaitMs = 15 * 60 * 1000;
constexpr int kBackgroundPollMs = 250;

const QString kAlreadyCancelled = QStringLiteral("Ce ticket a déjà été annulé.");

// One operation at a time in the till: the hosts disable their lists, but the ticket list and a
// customer card could start one each.
bool running = false;

struct RunningFlag {
    RunningFlag() { running = true; }
    ~RunningFlag() { running = false; }
};

std::shared_ptr<H> FindTicket(const QString& no)
{
    if (no.isEmpty()) return nullptr;
    return ORCRealmConfig::realm()->All<H>().Where(Field(&H::No) == no || Field(&H::Id) == no).First();
}

QString Question(AfterSaleOperation operation, bool cancelledReturned)
{
    switch (operation) {
    case AfterSaleOperation::Cancel:
    case AfterSaleOperation::Return:
        if (cancelledReturned) return Config::TicketAlreadyCancelled;
        return operation == AfterSaleOperation::Cancel ? Config::TicketCancelling : Config::TicketReturning;
    case AfterSaleOperation::Correct:
        return cancelledReturned ? Config::TicketAlreadyRectified : Config::TicketRectifying;
    }
    return {};
}

AIFeatureUsages Feature(AfterSaleOperation operation)
{
    switch (operation) {
    case AfterSaleOperation::Cancel: return AIFeatureUsages::ReceiptCancel;
    case AfterSaleOperation::Return: return AIFeatureUsages::ReceiptCreateReturn;
    case AfterSaleOperation::Correct: return AIFeatureUsages::ReceiptCorrect;
    }
    return AIFeatureUsages::None;
}

// The gates that come before the question; false when one stopped the operation (its message
// shown).
bool PassesGates(AfterSaleOperation operation, const std::shared_ptr<H>& ticket)
{
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(Config::ClosingMandatory);
        return false;
    }
    const PermissionTypes right = operation == AfterSaleOperation::Return ? PermissionTypes::CreateReturn
                                                                          : PermissionTypes::CancelReceipt;
    const auto person = SalesPerson::GetConnectedSalesPerson();
    if (!person || !person->HasPermission(right)) {
        Tools::DetailedError(Config::noPermissionAction, QString(), Config::noPermissionActionTitle);
        return false;
    }
    // Only a validated ticket has something to cancel, return or correct.
    if (!ticket || !ticket->Validated) return false;
    if (!ticket->Contact || ticket->Contact->Blocked) {
        const QString name = ticket->Contact ? ticket->Contact->GlobalName() : QString();
        Tools::SimpleError(Fmt::Format(Config::ContactDeleted, {name}));
        return false;
    }
    if (operation != AfterSaleOperation::Return && AfterSale::IsCancelled(ticket->No)) {
        Tools::SimpleError(kAlreadyCancelled);
        return false;
    }
    return true;
}

// The credit note of `source` with its link on the source, in one write: a copy never exists
// without the mark that keeps the ticket from being cancelled again.
std::shared_ptr<H> MakeCancellation(const std::shared_ptr<H>& source)
{
    const QString sourceNo = source->No;
    std::shared_ptr<H> copy;
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        copy = H::DupplicateTicket(source, true, true);
        if (!copy) throw TicketError("Only a validated ticket is cancelled");
        ActivityLog::LogActivity(ActivityTypes::cancelledByReceiptNo, copy->No, sourceNo);
    });
    return copy;
}

// The open copy of a correction: the source's lines and payments on a ticket that is neither
// validated nor waiting, filed under its key, linked to the source.
std::shared_ptr<H> MakeReopenedCopy(const std::shared_ptr<H>& source)
{
    const QString sourceNo = source->No;
    std::shared_ptr<H> copy;
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        copy = H::DupplicateTicket(source, true, false);
        if (!copy) throw TicketError("Only a validated ticket is corrected");
        const QString no = copy->No;
        const QString id = copy->Id;
        for (const auto& entry : db->All<E>().Where(Field(&E::receiptNo) == no || Field(&E::receiptNo) == id).ToList())
            entry->receiptNo = id;
        copy->No = id;
        copy->toPost = false;
        copy->Validated = false;
        // Under its key, so the link follows the copy when it is numbered and is sent with it.
        ActivityLog::LogActivity(ActivityTypes::linkedToReceiptNo, sourceNo, id);
    });
    return copy;
}

} // namespace

QCoro::Task<bool> DataSyncPosting::PostNow()
{
    bool took = false;
    for (int waited = 0;; waited += kBackgroundPollMs) {
        if (Config::taskRunning.TryAcquire(LockHolder::UserInterface)) {
            took = true;
            break;
        }
        // Held by the user interface (the order screen the customer card was opened from): no
        // background run can start meanwhile.
        if (!Config::taskRunning.IsHeldBy(LockHolder::Background)) break;
        if (waited >= kBackgroundWaitMs) co_return false;
        co_await Time::Timers().Delay(kBackgroundPollMs);
    }
    bool posted = false;
    std::exception_ptr failure;
    try {
        posted = co_await DataSync::UpdateOnlyDataToPost();
    } catch (...) {
        failure = std::current_exception();
    }
    if (took) Config::taskRunning.ReleaseIfHeldBy(LockHolder::UserInterface);
    if (failure) std::rethrow_exception(failure);
    co_return posted;
}

namespace AfterSale {

bool IsCancelled(const QString& ticketNo)
{
    if (ticketNo.isEmpty() || !ActivityLog::FindTicket(ticketNo)) return false;
    const QString kind = GetEnumName(ActivityTypes::cancelledByReceiptNo);
    for (const auto& entry : ActivityLog::GetActivityLogs(ticketNo).ToList())
        if (entry->ActivityType.compare(kind, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QCoro::Task<Result> Run(AfterSaleOperation operation, QString ticketNo, bool fromTicketList,
                        std::shared_ptr<IAfterSalePosting> posting)
{
    Result result;
    if (running || !posting) co_return result;
    RunningFlag flag;
    auto source = FindTicket(ticketNo);
    if (!PassesGates(operation, source)) co_return result;
    const QString sourceId = source->Id;
    QString question = Question(operation, source->CancelledReturned());
    QString title = QStringLiteral("Confirmation");
    const bool yes = co_await Tools::CheckYesNo(std::move(question), std::move(title));
    if (!yes) co_return result;
    // Read again: the ticket may have been posted (renumbered) or cancelled meanwhile.
    source = ORCRealmConfig::realm()->Find<H>(sourceId);
    if (!source || !source->Validated) co_return result;
    if (operation != AfterSaleOperation::Return && IsCancelled(source->No)) {
        Tools::SimpleError(kAlreadyCancelled);
        co_return result;
    }
    if (fromTicketList)
        AppInsightsHelper::AITrackEvent(AIEvents::FeatureUsage, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, Feature(operation));
    Tools::DisplaySync(Tools::Syncing, QString());
    std::exception_ptr failure;
    try {
        if (operation == AfterSaleOperation::Return) {
            const QString sourceNo = source->No;
            std::shared_ptr<H> copy;
            auto db = ORCRealmConfig::realm();
            db->Write([&] {
                copy = H::DupplicateTicket(source, false, true);
                if (!copy) throw TicketError("Only a validated ticket is returned");
                ActivityLog::LogActivity(ActivityTypes::linkedToReceiptNo, sourceNo, copy->No);
            });
            result.changed = true;
            result.copyId = copy->Id;
        } else {
            const QString sourceNo = source->No;
            const auto copy = MakeCancellation(source);
            result.changed = true;
            result.copyId = copy->Id;
            source.reset();
            result.posted = co_await posting->PostNow();
            // Not posted: the credit note waits for the next run; a correction goes no further.
            if (result.posted && operation == AfterSaleOperation::Correct) {
                // A posting may give the ticket its definitive number or the server's key.
                auto db = ORCRealmConfig::realm();
                auto again = db->All<H>().Where(Field(&H::No) == sourceNo).First();
                if (!again) again = db->Find<H>(CashRegisterReceiptHeaderSync::KeyAfterPosting(sourceId));
                if (again) result.reopenedId = MakeReopenedCopy(again)->Id;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    Tools::HideSync();
    if (failure) std::rethrow_exception(failure);
    if (result.changed && operation != AfterSaleOperation::Return && !result.posted)
        Tools::SimpleError(Config::TicketSyncNotOK);
    co_return result;
}

} // namespace AfterSale
