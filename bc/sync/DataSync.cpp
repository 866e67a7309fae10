#include "DataSync.h"

#include "ActivityLogSync.h"
#include "Async.h"
#include "BatchEngine.h"
#include "BcErrors.h"
#include "BcJson.h"
#include "Cancellation.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Config.h"
#include "ContactSync.h"
#include "DecodedRecords.h"
#include "DocumentSteps.h"
#include "Item.h"
#include "ItemSync.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "RecordHandlers.h"
#include "ReferenceTables.h"
#include "RegisterDataSync.h"
#include "SalesStatistics.h"
#include "Telemetry.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimeZone>

#include <algorithm>
#include <map>
#include <memory>

// ---- the asynchronous lock ----

bool AsyncMutex::Awaiter::await_ready() noexcept
{
    if (mutex.locked_) return false;
    mutex.locked_ = true;
    return true;
}

void AsyncMutex::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    mutex.waiters_.push_back(waiter);
}

void AsyncMutex::Unlock()
{
    if (waiters_.empty()) {
        locked_ = false;
        return;
    }
    // The lock passes to the first waiter as it is (it stays taken), resumed from the event loop.
    const std::coroutine_handle<> next = waiters_.front();
    waiters_.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next]() { next.resume(); }, Qt::QueuedConnection);
}

namespace {

// Holds the push lock until it leaves scope.
class PushLockHeld {
public:
    explicit PushLockHeld(AsyncMutex& mutex) : mutex_(mutex) {}
    ~PushLockHeld() { mutex_.Unlock(); }
    PushLockHeld(const PushLockHeld&) = delete;
    PushLockHeld& operator=(const PushLockHeld&) = delete;

private:
    AsyncMutex& mutex_;
};

struct PushRunState {
    AsyncMutex lock;
};

} // namespace

AsyncMutex& DataSync::PushLock()
{
    return Services::Current().Own<PushRunState>().lock;
}

// ---- the journal of posts in doubt ----

namespace {

bool Journaled(OrvaneAPIs api)
{
    return api == OrvaneAPIs::contacts || api == OrvaneAPIs::receipts || api == OrvaneAPIs::cashRegisterEntries;
}

bool IsPost(const BatchRequest& request)
{
    return request.Method == QLatin1String("POST") && Journaled(request.API);
}

// Whether the local record of a post still waits to be sent.
bool StillWaiting(OrvaneAPIs api, const QString& key)
{
    auto db = ORCRealmConfig::realm();
    switch (api) {
    case OrvaneAPIs::contacts: {
        const auto contact = db->Find<Contact>(key);
        return contact && contact->toPost;
    }
    case OrvaneAPIs::receipts: return DocumentSteps::TicketWaits(key);
    case OrvaneAPIs::cashRegisterEntries: return DocumentSteps::EntryWaits(key);
    default: return false;
    }
}

const int kPushTimeout = 600;

// Removes from the journal the records that no longer wait (answered, or found on the server).
void PruneJournal(const QString& serviceId)
{
    auto keys = PostingJournal::Load(serviceId);
    for (auto it = keys.begin(); it != keys.end();)
        it = StillWaiting(it->first, it->second) ? std::next(it) : keys.erase(it);
    PostingJournal::Save(serviceId, keys);
}

// Sends a push envelope with the journal around it: its posts are written down before the
// send, and each one leaves the journal once its record no longer waits (its answer was
// handled). A post without an answer, or refused, stays: the next run looks it up first.
// The updates that `request` sends and that cannot be repeated safely: an activity-log entry
// (keyed by the entry), new contact notes.
std::set<PostingJournal::Update> UpdatesOf(const BatchRequest& request)
{
    if (request.Method != QLatin1String("PATCH")) return {};
    if (request.API == OrvaneAPIs::receipts && !request.LocalEntityId.isEmpty())
        return {{PostingJournal::UpdateKind::ActivityLog, request.LocalEntityId}};
    if (request.API == OrvaneAPIs::contactNotes) return ContactNotesSync::NewNotesOf(request);
    return {};
}

QCoro::Task<bool> SendJournaled(BatchRequests batch, const BatchHandlers& handlers, QString serviceId)
{
    auto keys = PostingJournal::Load(serviceId);
    std::set<PostingJournal::Update> updates;
    for (const auto& request : batch.Requests) {
        if (IsPost(request)) keys.emplace(request.API, request.LocalEntityId);
        for (const auto& update : UpdatesOf(request)) updates.insert(update);
    }
    PostingJournal::Save(serviceId, keys);
    PostingJournal::AddUpdates(serviceId, updates);

    // An update refused with a failure status was not carried out: it goes again without a look-up.
    auto refused = std::make_shared<std::set<PostingJournal::Update>>();
    const SubRequestObserver onResult = [refused](const BatchRequest& request, const BatchResponse* response) {
        if (response && (response->Status < 200 || response->Status > 299))
            for (const auto& update : UpdatesOf(request)) refused->insert(update);
    };
    // The answers of each reply are handled in one write transaction, each handler's writes
    // savepoints of it (one answer's failure undoes nothing of another's); it commits before
    // any of them is reported or the next envelope goes. A crash before that commit leaves the
    // reply's posts in the journal, as a crash between two answers did.
    BatchHandlers grouped = handlers;
    grouped.GroupAnswers(DataSync::HandleAnswersTogether);
    const std::shared_ptr<IProgressPopup> noPopup;
    const bool ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), grouped, false, noPopup, kPushTimeout,
                                                             onResult);
    PruneJournal(serviceId);
    PostingJournal::RemoveUpdates(serviceId, *refused);
    ActivityLogSync::PruneJournal(serviceId);
    ContactNotesSync::PruneJournal(serviceId);
    co_return ok;
}

// ---- existence queries ----

// A cancellation source nobody cancels: the reads then throw their failures instead of
// answering "not found", so that a failed query ends the run.
std::shared_ptr<CancellationSource> Throwing()
{
    return std::make_shared<CancellationSource>();
}

// Whether Business Central has the contact that `request` posts, by the contact's own key
// (which the post carries); a contact found takes the place of the local one.
QCoro::Task<bool> ContactExists(ServiceSettings settings, BatchRequest request)
{
    const QString key = request.LocalEntityId;
    if (!OData::IsGuid(key)) co_return false;
    BCContact local;
    local.localid = key;
    const QString filter = QStringLiteral("$filter=id eq ") + key;
    const auto cts = Throwing();
    const std::optional<BCContact> entity = local;
    const QString noStamp;
    const BaseResult result = co_await ContactSync::Read(settings, noStamp, filter, cts, entity, true);
    co_return result.success;
}

QCoro::Task<bool> Exists(ServiceSettings settings, BatchRequest request)
{
    switch (request.API) {
    case OrvaneAPIs::contacts: co_return co_await ContactExists(settings, request);
    case OrvaneAPIs::receipts: co_return co_await DocumentSteps::TicketExists(settings, request);
    case OrvaneAPIs::cashRegisterEntries: co_return co_await DocumentSteps::EntryExists(settings, request);
    default: co_return false;
    }
}

void RemoveRequest(BatchRequests& batch, OrvaneAPIs api, const QString& key)
{
    auto& r = batch.Requests;
    r.erase(std::remove_if(r.begin(), r.end(),
                           [&](const BatchRequest& q) { return q.API == api && q.LocalEntityId == key && IsPost(q); }),
            r.end());
}

const BatchRequest* FirstPost(const BatchRequests& batch, OrvaneAPIs api)
{
    for (const auto& request : batch.Requests)
        if (request.API == api && IsPost(request)) return &request;
    return nullptr;
}

// ---- posting moments ----

QDateTime Moment(const nlohmann::ordered_json& body)
{
    const QString text = BcJson::Text(body, "postingDate") + QLatin1Char(' ') + BcJson::Text(body, "postingTime");
    const QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!moment.isValid())
        throw BatchFormatError(("the posting moment '" + text + "' is not yyyy-MM-dd HH:mm:ss").toStdString());
    return moment;
}

bool CarriesKey(const BatchRequests& batch, const QString& key)
{
    return std::any_of(batch.Requests.begin(), batch.Requests.end(),
                       [&](const BatchRequest& r) { return r.LocalEntityId == key; });
}

BatchRequest Post(OrvaneAPIs api, const std::pair<nlohmann::ordered_json, QString>& waiting, const QString& companyid)
{
    return BatchRequest::CreateBatchRequest(QStringLiteral("POST"), api, QString(), companyid, waiting.first,
                                            waiting.second);
}

} // namespace

// ---- the push run ----

void DataSync::FillEnvelope(BatchRequests& batchrequests, const QString& companyid, const WaitingBodies& contacts,
                            const WaitingBodies& tickets, const WaitingBodies& entries)
{
    for (const auto& [body, key] : contacts) batchrequests.Add(ContactSync::ContactBatchRequest(body, key, companyid));

    std::vector<QDateTime> ticketMoments;
    for (const auto& ticket : tickets) ticketMoments.push_back(Moment(ticket.first));
    std::vector<QDateTime> entryMoments;
    for (const auto& entry : entries) entryMoments.push_back(Moment(entry.first));

    const auto appendTicket = [&](std::size_t i) {
        if (!CarriesKey(batchrequests, tickets[i].second))
            batchrequests.Add(Post(OrvaneAPIs::receipts, tickets[i], companyid));
    };
    if (entries.empty()) {
        for (std::size_t i = 0; i < tickets.size(); ++i) appendTicket(i);
        return;
    }
    if (tickets.empty()) {
        for (const auto& entry : entries) batchrequests.Add(Post(OrvaneAPIs::cashRegisterEntries, entry, companyid));
        return;
    }
    // Each ticket goes before the first entry whose moment is not earlier than its own; of
    // entries at one moment, only the first goes in this run.
    QDateTime prev = entryMoments.front();
    for (std::size_t i = 0; i < tickets.size(); ++i)
        if (ticketMoments[i] <= prev) appendTicket(i);
    batchrequests.Add(Post(OrvaneAPIs::cashRegisterEntries, entries.front(), companyid));
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (entryMoments[e] <= prev) continue;
        for (std::size_t i = 0; i < tickets.size(); ++i)
            if (ticketMoments[i] >= prev && ticketMoments[i] <= entryMoments[e]) appendTicket(i);
        batchrequests.Add(Post(OrvaneAPIs::cashRegisterEntries, entries[e], companyid));
        prev = entryMoments[e];
    }
    for (std::size_t i = 0; i < tickets.size(); ++i) appendTicket(i);
}

void DataSync::BatchRequestsToPost(BatchRequests& batchrequests, const QString& companyid)
{
    const auto contacts = ContactSync::GetContactsToPostNotFromTicket();
    const auto tickets = DocumentSteps::WaitingTickets();
    const auto entries = DocumentSteps::WaitingEntries();
    FillEnvelope(batchrequests, companyid, contacts.value_or(WaitingBodies{}), tickets.value_or(WaitingBodies{}),
                 entries.value_or(WaitingBodies{}));
}

QCoro::Task<BatchRequests> DataSync::CheckIfEntitiesExist(BatchRequests batchrequests, ServiceSettings serviceSettings)
{
    if (batchrequests.Requests.empty()) co_return batchrequests;

    // Every post the journal names: its earlier posting may have reached Business Central.
    auto keys = PostingJournal::Load(serviceSettings.Id);
    std::set<PostingJournal::Key> checked;
    const std::vector<BatchRequest> requests = batchrequests.Requests;
    for (const auto& request : requests) {
        const PostingJournal::Key key{request.API, request.LocalEntityId};
        if (!IsPost(request) || !keys.count(key)) continue;
        checked.insert(key);
        const ServiceSettings settings = serviceSettings;
        const BatchRequest query = request;
        if (co_await Exists(settings, query)) RemoveRequest(batchrequests, key.first, key.second);
    }

    // The first document of each kind, again while the last query of a pass found its document.
    bool found = true;
    while (found && !batchrequests.Requests.empty()) {
        found = false;
        bool queried = false;
        // A cash entry has no key of its own on the server: only those the journal names, looked up
        // above, can be there; a look-up of another could take a like entry for it.
        for (const OrvaneAPIs api : {OrvaneAPIs::contacts, OrvaneAPIs::receipts}) {
            const BatchRequest* first = FirstPost(batchrequests, api);
            if (!first || checked.count({api, first->LocalEntityId})) continue;
            const BatchRequest query = *first;
            checked.insert({api, query.LocalEntityId});
            const ServiceSettings settings = serviceSettings;
            found = co_await Exists(settings, query);
            queried = true;
            if (found) RemoveRequest(batchrequests, api, query.LocalEntityId);
        }
        if (!queried) break;
    }

    // Updates whose answer was not seen are looked up first.
    const ServiceSettings settings = serviceSettings;
    co_await ActivityLogSync::ConfirmInDoubt(settings);
    ActivityLogSync::GetActivityLogPatchRequests(batchrequests, serviceSettings.Companyid);
    co_return batchrequests;
}

void DataSync::HandleAnswersTogether(const std::function<void()>& handleAnswers)
{
    auto db = ORCRealmConfig::realm();
    // What other handles committed is seen first, as a handler outside a transaction sees it.
    if (!db->IsInTransaction()) db->Refresh();
    db->Write(handleAnswers);
}

QCoro::Task<bool> DataSync::UpdateOnlyDataToPost()
{
    co_await Config::LogDebug(QStringLiteral("UpdateOnlyDataToPost"));
    AsyncMutex& lock = PushLock();
    co_await lock.Lock();
    PushLockHeld held(lock);

    bool success = true;
    const auto settings = ServiceSettings::GetServiceSettings();
    const auto selected = CashRegister::GetCashRegisterSelected();
    if (settings && selected) {
        const ServiceSettings service = *settings;
        const QString companyid = service.Companyid;
        const BatchHandlers handlers = RecordHandlers();
        // What the journal names and no longer waits needs no look-up.
        PruneJournal(service.Id);

        BatchRequests contacts = ContactSync::GetAllContactsToPostBatchRequests(companyid);
        if (!contacts.Requests.empty()) {
            // The contact posts whose answer was not seen are looked up by their key first.
            const auto keys = PostingJournal::Load(service.Id);
            const std::vector<BatchRequest> posts = contacts.Requests;
            for (const auto& request : posts) {
                if (!IsPost(request) || !keys.count({request.API, request.LocalEntityId})) continue;
                const BatchRequest query = request;
                if (co_await ContactExists(service, query)) RemoveRequest(contacts, request.API, request.LocalEntityId);
            }
        }
        if (!contacts.Requests.empty()) success = co_await SendJournaled(std::move(contacts), handlers, service.Id);

        if (success) {
            // New notes whose answer was not seen are looked up first.
            co_await ContactNotesSync::ConfirmInDoubt(companyid, service.Id);
            BatchRequests notes = ContactNotesSync::GetContactNotesToPost(companyid);
            if (!notes.Requests.empty()) success = co_await SendJournaled(std::move(notes), handlers, service.Id);
        }
        if (success) {
            BatchRequests batch;
            BatchRequestsToPost(batch, companyid);
            batch = co_await CheckIfEntitiesExist(std::move(batch), service);
            if (!batch.Requests.empty()) success = co_await SendJournaled(std::move(batch), handlers, service.Id);
        }
        PruneJournal(service.Id);
    }
    if (success) {
        DocumentSteps::RepairEntries();
        co_await DocumentSteps::PostQuotes();
    }
    try {
        if (const auto ended = Services::Find<PostingEnded>()) (*ended)(success);
    } catch (...) {
        Async::ReportFailure(std::current_exception());
    }
    co_return success;
}

// ---- the task group ----

QCoro::Task<bool> DataSync::HandleTasks(std::vector<QCoro::Task<bool>> tsks)
{
    bool result = true;
    std::optional<QString> failure;
    for (auto& task : tsks) {
        try {
            if (!co_await task) result = false;
        } catch (const std::exception& e) {
            result = false;
            if (!failure) failure = QString::fromUtf8(e.what());
        } catch (...) {
            result = false;
            if (!failure) failure = QString();
        }
    }
    if (failure) {
        try {
            AppInsightsHelper::AITrackEvent(AIEvents::Exception, QString(), std::nullopt, *failure,
                                            QStringLiteral("DataSync"), QStringLiteral("HandleTasks"));
        } catch (...) {
        }
    }
    co_return result;
}

// ---- downloads ----

namespace {

const int kForegroundTimeout = 600;

QString Local(const QString& code)
{
    return OData::Literal(code);
}

BatchRequest Get(OrvaneAPIs api, const QString& options, const QString& companyid)
{
    return BatchRequest::CreateBatchRequest(QStringLiteral("GET"), api, options, companyid);
}

// The reply handlers of the download runs: the record types', and a table that ignores the
// questionnaires while no record type takes them.
BatchHandlers DownloadHandlers()
{
    BatchHandlers handlers = RecordHandlers();
    if (!handlers.IsRegistered(OrvaneAPIs::questionnaires))
        handlers.Register(OrvaneAPIs::questionnaires, [](const QString&, const nlohmann::json&, const TreatArgs&) {});
    return handlers;
}

QCoro::Task<bool> Send(BatchRequests batch, const BatchHandlers& handlers, bool interactive, int timeout)
{
    const std::shared_ptr<IProgressPopup> noPopup;
    const SubRequestObserver noObserver;
    co_return co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, interactive, noPopup, timeout,
                                                       noObserver);
}

// The item references of the full download: stored with the run's stamp and, once every page is
// in, those it did not bring again are removed. A failed page removes nothing.
QCoro::Task<bool> DownloadItemReferences(QString companyid)
{
    struct Seen {
        QString stamp;
        bool failed = false;
    };
    auto seen = std::make_shared<Seen>();
    BatchHandlers handlers = DownloadHandlers();
    PageDecoder decoder = handlers.Decoder(OrvaneAPIs::itemReferences);
    handlers.Register(OrvaneAPIs::itemReferences,
                      [seen](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          try {
                              ItemCrossReferenceSync::TreatResponse(method, body, args.stamp, args.localKey,
                                                                    DecodedRecordsOf<ItemCrossReference>(args.decoded));
                              seen->stamp = args.stamp;
                          } catch (...) {
                              seen->failed = true;
                              throw;
                          }
                      });
    handlers.SetDecoder(OrvaneAPIs::itemReferences, std::move(decoder));
    BatchRequests batch;
    batch.Add(Get(OrvaneAPIs::itemReferences, QString(), companyid));
    const bool ok = co_await Send(std::move(batch), handlers, true, kForegroundTimeout);
    if (!ok || seen->failed || seen->stamp.isEmpty()) co_return false;
    auto db = ORCRealmConfig::realm();
    const QString stamp = seen->stamp;
    db->Write(
        [&] { db->All<ItemCrossReference>().Where(Store::Field(&ItemCrossReference::lastsync) != stamp).Remove(); });
    co_return true;
}

QCoro::Task<bool> Wrap(QCoro::Task<BaseResult> task)
{
    const BaseResult result = co_await std::move(task);
    co_return result.success;
}

QString Utc(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

// A stored time that is a change mark: set, and later than the smallest date-time.
bool IsMark(const QDateTime& time)
{
    return time.isValid() && time > QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

} // namespace

namespace {

// Runs the context's DownloadEnded when a download run leaves, whatever the path; its failure
// goes to the failure handler, never into the run.
struct DownloadEndNotice {
    DownloadEndNotice() = default;
    DownloadEndNotice(const DownloadEndNotice&) = delete;
    DownloadEndNotice& operator=(const DownloadEndNotice&) = delete;
    ~DownloadEndNotice()
    {
        try {
            if (const auto ended = Services::Find<DownloadEnded>()) (*ended)();
        } catch (...) {
            Async::ReportFailure(std::current_exception());
        }
    }
};

} // namespace

QString DataSync::HistoryCutOff(const QDateTime& now)
{
    return now.addYears(-1).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QCoro::Task<bool> DataSync::UpdateAll()
{
    const DownloadEndNotice endNotice;
    co_await Config::LogDebug(QStringLiteral("UpdateAll"));
    const auto stored = ServiceSettings::GetServiceSettings();
    if (!stored) throw MissingServiceSettingsException();
    const QString companyid = stored->Companyid;

    if (!co_await UpdateOnlyDataToPost()) co_return false;

    const BatchHandlers handlers = DownloadHandlers();
    BatchRequests run1;
    run1.Add(Get(OrvaneAPIs::cashRegisters,
                 QStringLiteral("?$expand=cashRegisterComments,cashRegisterPaymentMethods,cashRegisterSalespeople,"
                                "cashRegisterSalespersonPermissions"),
                 companyid));
    for (const OrvaneAPIs api :
         {OrvaneAPIs::countries, OrvaneAPIs::salutationsv2, OrvaneAPIs::vatPostingSetup,
          OrvaneAPIs::customerDiscountGroups, OrvaneAPIs::customerPriceGroups, OrvaneAPIs::cashRegisterPostingGroups,
          OrvaneAPIs::postCodes, OrvaneAPIs::genPostingSetup})
        run1.Add(Get(api, QString(), companyid));
    run1.Add(Get(OrvaneAPIs::questionnaires, QStringLiteral("?$expand=questionnaireLines"), companyid));
    if (!co_await Send(std::move(run1), handlers, true, kForegroundTimeout)) co_return false;

    if (const auto selected = CashRegister::GetCashRegisterSelected()) {
        const QString code = selected->Code;
        const QString location = selected->LocationCode;
        BatchRequests run2;
        run2.Add(
            Get(OrvaneAPIs::contacts, QStringLiteral("?$filter=cashRegisterCodeFilter eq ") + Local(code), companyid));
        if (!co_await Send(std::move(run2), handlers, true, kForegroundTimeout)) co_return false;

        BatchRequests run3;
        run3.Add(Get(OrvaneAPIs::items, QStringLiteral("?$filter=locationFilter_FilterOnly eq ") + Local(location),
                     companyid));
        run3.Add(Get(OrvaneAPIs::cashRegisterEntries, QStringLiteral("?$filter=cashRegisterCode eq ") + Local(code),
                     companyid));
        run3.Add(Get(OrvaneAPIs::priceListLines, PriceListLineSync::GetPriceListLineFilters().value_or(QString()),
                     companyid));
        run3.Add(Get(OrvaneAPIs::receipts,
                     QStringLiteral("?$orderby=no desc&$filter=cashRegisterCode eq ") + Local(code)
                         + QStringLiteral(" and postingDate gt ") + HistoryCutOff(Time::Clock().Now())
                         + QStringLiteral("&$expand=receiptLines"),
                     companyid));
        run3.Add(Get(OrvaneAPIs::draftReceiptLines, QString(), companyid));
        run3.Add(Get(OrvaneAPIs::draftReceipts, QString(), companyid));
        if (!co_await Send(std::move(run3), handlers, true, kForegroundTimeout)) co_return false;

        if (!co_await DownloadItemReferences(companyid)) co_return false;
    }

    // Loyalty data and reason codes: stored with the run's stamp, the records a complete read
    // did not bring again removed afterwards; their results do not change the run's.
    // To the second, as every run stamp: two downloads of one hour must not share it.
    const QString stamp = Time::Clock().Now().toString(QStringLiteral("ddMMyyyyHHmmss"));
    const auto again = ServiceSettings::GetServiceSettings();
    if (!again) throw MissingServiceSettingsException();
    const ServiceSettings service = *again;
    {
        std::vector<QCoro::Task<bool>> loyalty = DocumentSteps::LoyaltyReads(service, stamp);
        co_await HandleTasks(std::move(loyalty));
        std::vector<QCoro::Task<bool>> payable = DocumentSteps::UpdateItemsPayableInPoints();
        co_await HandleTasks(std::move(payable));
    }
    {
        std::vector<QCoro::Task<bool>> reasons;
        reasons.push_back(Wrap(ReasonCodeSync::Read(service, stamp)));
        co_await HandleTasks(std::move(reasons));
    }

    CashRegisterReceiptHeader::UpdateFullyPaidFields();
    MonthlyCAStatistic::CreateStats();
    MonthlyStatistic::CreateStats();
    std::vector<QCoro::Task<bool>> group;
    group.push_back(Wrap(Item::UpdateSalesPriceSalesDiscountLineRelShp()));
    for (auto& task : DocumentSteps::UpdateItemsPayableInPoints()) group.push_back(std::move(task));
    co_return co_await HandleTasks(std::move(group));
}

DataSync::ChangeMarks DataSync::ReadChangeMarks(const QString& registerCode)
{
    auto db = ORCRealmConfig::realm();
    ChangeMarks marks;
    const auto newest = [](const std::optional<QDateTime>& time) -> std::optional<QString> {
        if (!time || !IsMark(*time)) return std::nullopt;
        return Utc(*time);
    };
    if (const auto item = db->All<Item>().OrderByDescending(&Item::modifiedAt).First())
        marks.items = newest(item->modifiedAt);
    if (const auto
            reference = db->All<ItemCrossReference>().OrderByDescending(&ItemCrossReference::SystemModifiedAt).First())
        marks.itemReferences = newest(reference->SystemModifiedAt);
    if (const auto contact = db->All<Contact>().OrderByDescending(&Contact::modifiedAt).First())
        marks.contacts = newest(contact->modifiedAt);
    if (const auto entry = db->All<CashRegisterEntries>()
                               .Where(Store::Field(&CashRegisterEntries::Cash_Register_Code) == registerCode
                                      && Store::Field(&CashRegisterEntries::EntryNo) != 0)
                               .OrderByDescending(&CashRegisterEntries::EntryNo)
                               .First())
        marks.entryNo = entry->EntryNo;
    marks.postCodesStored = db->All<PostCode>().Count() > 0;
    return marks;
}

BatchRequests DataSync::BackgroundRequests(const QString& companyid, const QString& registerCode,
                                           const QString& locationCode, const ChangeMarks& marks,
                                           const std::optional<QString>& priceListOptions)
{
    BatchRequests batch;
    QString items = QStringLiteral("?$filter=locationFilter_FilterOnly eq ") + Local(locationCode);
    if (marks.items) items += QStringLiteral(" and modifiedAt gt ") + *marks.items;
    batch.Add(Get(OrvaneAPIs::items, items, companyid));
    batch.Add(
        Get(OrvaneAPIs::itemReferences,
            marks.itemReferences ? QStringLiteral("?$filter=systemModifiedAt gt ") + *marks.itemReferences : QString(),
            companyid));
    QString entries = QStringLiteral("?$filter=cashRegisterCode eq ") + Local(registerCode);
    if (marks.entryNo != 0) entries += QStringLiteral(" and entryNo gt ") + QString::number(marks.entryNo);
    batch.Add(Get(OrvaneAPIs::cashRegisterEntries, entries, companyid));
    batch.Add(Get(OrvaneAPIs::priceListLines, priceListOptions.value_or(QString()), companyid));
    const QString registerFilter = QStringLiteral("cashRegisterCodeFilter eq ") + Local(registerCode);
    batch.Add(Get(OrvaneAPIs::contacts,
                  marks.contacts ? QStringLiteral("?$filter=modifiedAtFilter gt ") + *marks.contacts
                          + QStringLiteral(" and ") + registerFilter
                                 : QStringLiteral("?$filter=") + registerFilter,
                  companyid));
    if (!marks.postCodesStored) batch.Add(Get(OrvaneAPIs::postCodes, QString(), companyid));
    return batch;
}

QCoro::Task<bool> DataSync::BackgroundUpdateLocalData(int timeout)
{
    const DownloadEndNotice endNotice;
    co_await Config::LogDebug(QStringLiteral("BackgroundUpdateLocalData"));
    const auto settings = ServiceSettings::GetServiceSettings();
    const auto selected = CashRegister::GetCashRegisterSelected();
    if (!settings || !selected) co_return false;
    const QString companyid = settings->Companyid;
    const QString code = selected->Code;
    const ChangeMarks marks = ReadChangeMarks(code);
    const BatchHandlers handlers = DownloadHandlers();

    BatchRequests run1 = BackgroundRequests(companyid, code, selected->LocationCode, marks,
                                            PriceListLineSync::GetPriceListLineFilters());
    if (!co_await Send(std::move(run1), handlers, false, timeout)) co_return false;

    BatchRequests run2;
    run2.Add(Get(OrvaneAPIs::receipts,
                 QStringLiteral("?$expand=receiptLines&$orderby=no desc&$filter=cashRegisterCode eq ") + Local(code)
                     + QStringLiteral(" and postingDate gt ") + HistoryCutOff(Time::Clock().Now()),
                 companyid));
    if (!co_await Send(std::move(run2), handlers, false, timeout)) co_return false;

    CashRegisterReceiptHeader::UpdateFullyPaidFields();
    std::vector<QCoro::Task<bool>> group;
    group.push_back(Wrap(Item::UpdateSalesPriceSalesDiscountLineRelShp()));
    group.push_back(DocumentSteps::DownloadQuotes(timeout));
    co_return co_await HandleTasks(std::move(group));
}

// ---- the forced synchronisation ----

namespace {
const QString kSyncingTitle = QStringLiteral("Synchronisation en cours...");
}

QCoro::Task<void> ServiceSettingsSync::CheckForceSync()
{
    if (!Config::taskRunning.TryAcquire()) co_return;
    bool shown = false;
    try {
        const auto settings = ServiceSettings::GetServiceSettings();
        if (settings && settings->ForceSync) {
            const QString id = settings->Id;
            ISyncProgress& progress = Services::Get<ISyncProgress>();
            progress.DisplaySync(kSyncingTitle, QString());
            shown = true;
            const bool ok = co_await DataSync::UpdateAll();
            progress.HideSync();
            shown = false;
            // The debt stays until a full synchronisation succeeded.
            if (ok) {
                auto master = ORCRealmConfig::MasterRealm();
                if (auto record = master->Find<ServiceSettings>(id)) master->Write([&] { record->ForceSync = false; });
            }
        }
    } catch (...) {
        if (shown) {
            try {
                Services::Get<ISyncProgress>().HideSync();
            } catch (...) {
            }
        }
    }
    Config::taskRunning.Release();
}
