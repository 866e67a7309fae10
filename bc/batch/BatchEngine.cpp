#include "BatchEngine.h"

#include "BcJson.h"
#include "BcLog.h"
#include "Clock.h"
#include "Config.h"
#include "Context.h"
#include "DataProvider.h"
#include "SyncLog.h"
#include "Telemetry.h"

#include "DeploymentSettings.h"

#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

const QString kClass = QStringLiteral("BatchRequest");
const QString& kEmptyReply = Config::EmptyServerReply;
const QString kNoResponse = QStringLiteral("Server response null.");

QString BodyText(const std::optional<BatchResponse>& response)
{
    if (!response || !response->Body) return {};
    if (response->Body->is_string()) return QString::fromStdString(response->Body->get<std::string>());
    return QString::fromStdString(response->Body->dump());
}

bool Contains(const std::vector<OrvaneAPIs>& list, OrvaneAPIs api)
{
    return std::find(list.begin(), list.end(), api) != list.end();
}

// The sub-request of the next page that `link` announces for `request`: on the service only
// (none otherwise), its address made relative to the API root by cutting the companies address.
// A relative link is first resolved against the page's context URL `context` when it has one,
// else against the sub-request's address (its url taken against the $batch address).
std::optional<BatchRequest> NextPageOf(const BatchRequest& request, const QString& link, const QString& context,
                                       const QString& companyId, const QString& companyUrl)
{
    QString absolute = link;
    if (QUrl(link, QUrl::TolerantMode).isRelative()) {
        const QString subRequest = DataProvider::ResolveLink(request.Url, DataProvider::BatchAddress(companyUrl));
        absolute = DataProvider::ResolvePageLink(link, context, subRequest);
    }
    if (!DataProvider::SameOrigin(absolute, companyUrl)) return std::nullopt;
    const QString next = !companyUrl.isEmpty() && absolute.startsWith(companyUrl)
        ? QStringLiteral("companies") + absolute.mid(companyUrl.size())
        : absolute;
    return BatchRequest::CreateBatchRequest(QStringLiteral("GET"), request.API, request.Parameters, companyId,
                                            std::nullopt, QString(), next);
}

// Whether a next page of the service can go as a sub-request: its address must lie under the
// companies address, so that it is relative to the API root. On premises the link carries
// "?tenant=" right after the entity set; such a page is fetched with a single GET instead.
bool SubRequestPage(const BatchRequest& page)
{
    return QUrl(page.Url, QUrl::TolerantMode).isRelative();
}

// The decoders of the pages that the sub-requests of `batch` read, by position.
std::vector<PageDecoder> DecodersOf(const BatchRequests& batch, const BatchHandlers& handlers)
{
    std::vector<PageDecoder> decoders;
    bool any = false;
    for (const auto& request : batch.Requests) {
        decoders.push_back(request.Method == QLatin1String("GET") ? handlers.Decoder(request.API) : PageDecoder());
        any = any || decoders.back();
    }
    if (!any) decoders.clear();
    return decoders;
}

bool OnlyReads(const BatchRequests& batch)
{
    return std::all_of(batch.Requests.begin(), batch.Requests.end(),
                       [](const BatchRequest& r) { return r.Method == QLatin1String("GET"); });
}

bool SameRound(const std::vector<BatchRequest>& a, const std::vector<BatchRequest>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Method != b[i].Method || a[i].Url != b[i].Url || a[i].API != b[i].API
            || a[i].Parameters != b[i].Parameters || a[i].LocalEntityId != b[i].LocalEntityId || a[i].Body || b[i].Body)
            return false;
    return true;
}

// The next round that reading `responses` gives when every reply handler takes its answer:
// none when the reply ends the run (a failed, missing or unknown sub-response, a refused next
// link) or announces no further page. Built as TreatResponse builds it.
std::optional<std::vector<BatchRequest>> ExpectedNextRound(const BatchRequests& batch, const BatchResponses& responses)
{
    try {
        const auto settings = DataProvider::GetServiceSettings();
        if (!settings || !responses.Responses) return std::nullopt;
        const QString companyUrl = settings->CompanyUrl.trimmed();
        const int count = int(batch.Requests.size());
        std::vector<bool> answered(count, false);
        std::vector<BatchRequest> next;
        for (const auto& response : *responses.Responses) {
            bool numeric = false;
            const int index = response ? response->Id.trimmed().toInt(&numeric) : 0;
            if (!response || !numeric || index < 0 || index >= count) return std::nullopt;
            if (response->Status < 200 || response->Status > 299) return std::nullopt;
            answered[index] = true;
            if (!response->Body) continue;
            const ReadCashRegister_Result envelope = ReadCashRegister_Result::FromJson(*response->Body);
            const QString link = envelope.odatanextLink;
            if (BcJson::IsBlank(link)) continue;
            auto page = NextPageOf(batch.Requests[index], link.trimmed(), envelope.odatacontext, settings->Companyid,
                                   companyUrl);
            if (!page || !SubRequestPage(*page)) return std::nullopt;
            next.push_back(std::move(*page));
        }
        if (std::find(answered.begin(), answered.end(), false) != answered.end() || next.empty()) return std::nullopt;
        return next;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

struct BatchEngine::SendState {
    BatchRequests batch;
    const BatchHandlers* handlers = nullptr;
    SubRequestObserver onResult;
    // Entity sets whose download is incomplete in this run: never purged.
    std::set<OrvaneAPIs> blocked;
    int timeout = 0;
};

namespace {

// The link of the page that follows `body` when it is read with a single GET again, as the
// loop of FetchPagesAlone finds it after the dispatch; none otherwise (no further page, a
// refused one, one that goes as a sub-request, a failure).
std::optional<QString> NextPageAlone(const nlohmann::json& body, const BatchRequest& page, const QString& link,
                                     const QString& companyId, const QString& companyUrl)
{
    try {
        const ReadCashRegister_Result envelope = ReadCashRegister_Result::FromJson(body);
        const QString next = envelope.odatanextLink.trimmed();
        if (BcJson::IsBlank(next)) return std::nullopt;
        const auto following = NextPageOf(page, next, envelope.odatacontext, companyId, companyUrl);
        if (!following || SubRequestPage(*following)) return std::nullopt;
        return DataProvider::ResolvePageLink(next, envelope.odatacontext, link);
    } catch (...) {
        return std::nullopt;
    }
}

// Reads the pages from `link` on with single GETs (each link checked against the service by the
// request itself) and hands each one to the set's handler, until a page announces no further
// one or one can go as a sub-request again (returned then). Failures are thrown.
// Each page is received and read off the UI thread, and the next one is asked for before the
// current one is dispatched: never more than one page ahead, taken only when the loop asks for
// that same page with the same service; otherwise it is abandoned unread.
QCoro::Task<std::optional<BatchRequest>> FetchPagesAlone(const BatchHandlers& handlers, BatchRequest page, QString link,
                                                         QString lastsync, bool throwexception, int timeout,
                                                         QString companyId, QString companyUrl)
{
    const int maxPages = DataProvider::PageBounds().maxPages;
    std::optional<PendingPage> ahead;
    QString aheadLink;
    std::optional<ServiceConnection> aheadService;
    std::optional<BatchRequest> result;
    std::exception_ptr failure;
    try {
        for (int pages = 0; !link.isEmpty(); ++pages) {
            if (pages >= maxPages) throw BatchFormatError(Config::TooManyPageRounds.arg(maxPages).toStdString());
            const std::optional<ServiceConnection> service = DataProvider::GetServiceSettings();
            const QString method = QStringLiteral("GET");
            PendingPage pending;
            if (ahead && aheadLink == link && aheadService == service) {
                pending = std::move(*ahead);
                ahead.reset();
            } else {
                if (ahead) {
                    PendingPage dropped = std::move(*ahead);
                    ahead.reset();
                    co_await DataProvider::AbandonPage(std::move(dropped));
                }
                pending = DataProvider::GetPage(page.API, service, link, timeout, handlers.Decoder(page.API));
            }
            PageReply reply = co_await DataProvider::FinishPage(std::move(pending));
            if (reply.readFailure) std::rethrow_exception(reply.readFailure);
            const nlohmann::json& body = reply.body;
            if (pages + 1 < maxPages) {
                if (auto next = NextPageAlone(body, page, link, companyId, companyUrl)) {
                    aheadLink = *next;
                    aheadService = service;
                    ahead = DataProvider::GetPage(page.API, service, aheadLink, timeout, handlers.Decoder(page.API));
                }
            }
            handlers.Dispatch(page.API, method, body, lastsync, QString(), throwexception, reply.decoded.get());
            const ReadCashRegister_Result envelope = ReadCashRegister_Result::FromJson(body);
            DataProvider::ReleasePage(std::move(reply));
            const QString next = envelope.odatanextLink.trimmed();
            if (BcJson::IsBlank(next)) break;
            auto following = NextPageOf(page, next, envelope.odatacontext, companyId, companyUrl);
            if (!following) throw BatchFormatError((Config::NextLinkRefused + next).toStdString());
            if (SubRequestPage(*following)) {
                result = std::move(following);
                break;
            }
            link = DataProvider::ResolvePageLink(next, envelope.odatacontext, link);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (ahead) {
        PendingPage dropped = std::move(*ahead);
        ahead.reset();
        co_await DataProvider::AbandonPage(std::move(dropped));
    }
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

} // namespace

namespace {

// Gives the sub-request at position `i` of a posted envelope its id and, for a write, the ids
// of all sub-requests before it, nearest first.
void Number(BatchRequest& request, std::size_t i)
{
    request.Id = QString::number(i);
    if (request.Method != QLatin1String("GET") && i > 0) {
        if (!request.DependsOn) request.DependsOn.emplace();
        for (std::size_t j = i; j-- > 0;) request.DependsOn->push_back(QString::number(j));
    }
}

// The bytes that `request` takes in the text of a posted envelope at position `i`.
qsizetype PostedBytes(const BatchRequest& request, std::size_t i)
{
    BatchRequest numbered = request;
    Number(numbered, i);
    return qsizetype(numbered.ToJson().dump().size());
}

// The next posted envelope from `next` on: at most `maxBytes` bytes of text and
// maxBatchRequestLimit sub-requests, but at least one sub-request.
std::size_t EnvelopeEnd(const std::vector<BatchRequest>& requests, std::size_t next, qsizetype maxBytes)
{
    constexpr qsizetype frame = 15; // {"requests":[ and ]}
    const std::size_t limit = BatchRequests::maxBatchRequestLimit;
    qsizetype bytes = frame;
    std::size_t end = next;
    while (end < requests.size() && end - next < limit) {
        const std::size_t position = end - next;
        const qsizetype added = PostedBytes(requests[end], position) + (position > 0 ? 1 : 0);
        if (position > 0 && bytes + added > maxBytes) break;
        bytes += added;
        ++end;
    }
    return end;
}

} // namespace

qsizetype BatchEngine::MaxEnvelopeBytes()
{
    bool ok = false;
    const qsizetype value = DeploymentSettings::Get(QStringLiteral("batchMaxBytes")).trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : defaultMaxEnvelopeBytes;
}

QCoro::Task<bool> BatchEngine::CutRequestsAndSend(BatchRequests batch, const BatchHandlers& handlers,
                                                  bool throwexception, std::shared_ptr<IProgressPopup> DownloadPopup,
                                                  int timeout, SubRequestObserver onResult, qsizetype maxBytes)
{
    if (batch.Requests.empty()) co_return false;
    if (maxBytes <= 0) maxBytes = MaxEnvelopeBytes();
    bool result = false;
    for (std::size_t start = 0; start < batch.Requests.size();) {
        BatchRequests chunk;
        const std::size_t end = EnvelopeEnd(batch.Requests, start, maxBytes);
        chunk.Requests.assign(batch.Requests.begin() + start, batch.Requests.begin() + end);
        start = end;
        result = co_await DoSendRequest(std::move(chunk), handlers, throwexception, DownloadPopup, timeout, onResult);
        if (!result) break;
    }
    co_return result;
}

void BatchEngine::UpdateDependsOn(BatchRequests& batch)
{
    for (std::size_t i = 0; i < batch.Requests.size(); ++i) Number(batch.Requests[i], i);
}

namespace {
// The start and end events of an exchange; their failure does not concern the run.
void TrackSynchronization(AIEvents event)
{
    try {
        AppInsightsHelper::AITrackEvent(event);
    } catch (...) {
    }
}
} // namespace

QCoro::Task<bool> BatchEngine::DoSendRequest(BatchRequests batch, const BatchHandlers& handlers, bool throwexception,
                                             std::shared_ptr<IProgressPopup> DownloadPopup, int timeout,
                                             SubRequestObserver onResult)
{
    TrackSynchronization(AIEvents::SynchronizationStarted);
    co_await BcLog::Debug(QStringLiteral("SynchronizationStarted"));

    SendState state{std::move(batch), &handlers, std::move(onResult), {}, timeout};
    bool ok = true;
    state.batch.lastsync = Time::Clock().Now().toString(QStringLiteral("ddMMyyyyHHmmss"));
    state.batch.syncobjs.clear();

    // The next round of a paged read is asked for before the current reply is dispatched, and
    // taken only when the dispatch ends with that same round; otherwise it is abandoned unread.
    // Never more than one round ahead, and never for a round that writes.
    std::optional<PendingBatch> ahead;
    std::vector<BatchRequest> aheadRound;
    // Largest number of next-page rounds of one posted envelope.
    const int maxPageRounds = DataProvider::PageBounds().maxPageRounds;
    int rounds = 0;
    while (!state.batch.Requests.empty()) {
        std::exception_ptr failure;
        try {
            if (++rounds > maxPageRounds)
                throw BatchFormatError(Config::TooManyPageRounds.arg(maxPageRounds).toStdString());
            UpdateDependsOn(state.batch);
            PendingBatch pending;
            if (ahead) {
                pending = std::move(*ahead);
                ahead.reset();
            } else {
                pending = DataProvider::PostBatch(state.batch, timeout, true, DecodersOf(state.batch, handlers));
            }
            BatchReply reply = co_await DataProvider::FinishBatch(std::move(pending));
            if (reply.readFailure) std::rethrow_exception(reply.readFailure);
            // The reply goes in the data, which is cleaned of sign-in codes; the name is written as it is.
            if (!reply.responses) co_await BcLog::Debug(QStringLiteral("SendRequest res is null"), reply.text);
            if (reply.responses && rounds < maxPageRounds && OnlyReads(state.batch)) {
                if (auto next = ExpectedNextRound(state.batch, *reply.responses)) {
                    BatchRequests round;
                    round.Requests = std::move(*next);
                    UpdateDependsOn(round);
                    aheadRound = round.Requests;
                    std::vector<PageDecoder> decoders = DecodersOf(round, handlers);
                    ahead = DataProvider::PostBatch(std::move(round), timeout, true, std::move(decoders));
                }
            }
            ok = co_await TreatResponse(reply.text, reply.responses, ok, throwexception, DownloadPopup, &state);
            DataProvider::ReleaseReply(std::move(reply));
        } catch (...) {
            failure = std::current_exception();
        }
        if (ahead && (failure || !ok || !SameRound(aheadRound, state.batch.Requests))) {
            PendingBatch dropped = std::move(*ahead);
            ahead.reset();
            co_await DataProvider::AbandonBatch(std::move(dropped));
        }
        if (failure) {
            const QString message = Config::MessageOf(failure, Config::UnknownError);
            BcLog::TrackException(kClass, QStringLiteral("DoSendRequest:e"), message);
            co_await BcLog::Debug(QStringLiteral("DoSendRequest error"), message, failure);
            if (DownloadPopup) DownloadPopup->Hide();
            ErrorAPIDial(std::nullopt, &state.batch, throwexception, DownloadPopup, failure);
            state.batch.Requests.clear();
            ok = false;
        }
        if (!ok) break;
    }

    if (ok) {
        std::vector<OrvaneAPIs> complete;
        for (auto api : state.batch.syncobjs)
            if (!state.blocked.count(api)) complete.push_back(api);
        std::exception_ptr failure;
        try {
            DeleteAllDataNotSynced(handlers, complete, state.batch.lastsync);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const QString message = Config::MessageOf(failure, Config::UnknownError);
            BcLog::TrackException(kClass, QStringLiteral("DeleteAllDataNotSynced"), message);
            co_await BcLog::Debug(QStringLiteral("DeleteAllDataNotSynced error"), message, failure);
            ok = false;
        }
    }

    TrackSynchronization(AIEvents::SynchronizationFinished);
    co_await BcLog::Debug(QStringLiteral("SynchronizationFinished"));
    co_return ok;
}

namespace {

// Records a sub-response that cannot be read (no id, no answer) as a failure of the envelope.
void ReportMissing(const std::optional<BatchResponse>& response, const QString& id, const BatchRequests& batch,
                   bool throwexception, const std::shared_ptr<IProgressPopup>& DownloadPopup)
{
    const QString text = BodyText(response);
    BcLog::TrackException(kClass, QStringLiteral("SendRequest:resp?.Body?.ToString()"), text);
    BatchResponse recorded;
    if (response) {
        recorded.Id = response->Id;
        recorded.Status = response->Status;
    } else {
        recorded.Id = id;
    }
    APIError bare{std::nullopt, text.isEmpty() ? kNoResponse : text};
    recorded.Body = nlohmann::json::parse(bare.ToJson().dump());
    BatchEngine::ErrorAPIDial(recorded, &batch, throwexception, DownloadPopup, nullptr);
}

// Whether the answers of `responses` are handled together: the handlers group them, the round
// only writes, and no answer announces a further page (nothing is fetched between two answers).
bool AnswersTogether(const BatchHandlers& handlers, const BatchRequests& batch, const BatchResponses& responses)
{
    if (!handlers.AnswerGrouping() || !responses.Responses || batch.Requests.empty()) return false;
    for (const auto& request : batch.Requests)
        if (request.Method == QLatin1String("GET")) return false;
    for (const auto& response : *responses.Responses) {
        if (!response || !response->Body || response->Status < 200 || response->Status > 299) continue;
        try {
            if (!BcJson::IsBlank(ReadCashRegister_Result::FromJson(*response->Body).odatanextLink)) return false;
        } catch (...) {
            return false; // handled on its own, where the failure is the answer's
        }
    }
    return true;
}

// Gives up a successful answer whose handler failed: its set is incomplete and is not purged.
QCoro::Task<void> GiveUpAnswer(OrvaneAPIs api, std::exception_ptr failure, std::set<OrvaneAPIs>* blocked)
{
    const QString message = Config::MessageOf(failure, Config::UnknownError);
    BcLog::TrackException(kClass, QStringLiteral("SendRequest:e1"), message);
    const QString what = QStringLiteral("ParseBatchResponse error e1");
    co_await BcLog::Debug(what, message, failure);
    blocked->insert(api);
}

// Reports a sub-response with a failed status as the envelope's error.
void ReportFailedAnswer(const BatchResponse& response, const BatchRequests& batch, bool throwexception,
                        const std::shared_ptr<IProgressPopup>& DownloadPopup)
{
    if (DownloadPopup) DownloadPopup->Hide();
    BcLog::TrackException(kClass, QStringLiteral("SendRequest:resp?.Body?.ToString()"), BodyText(response));
    BatchEngine::ErrorAPIDial(response, &batch, throwexception, DownloadPopup, nullptr);
}

} // namespace

QCoro::Task<bool> BatchEngine::TreatAnswersTogether(const QString& res, const BatchResponses& responses, bool ok,
                                                    bool throwexception, std::shared_ptr<IProgressPopup> DownloadPopup,
                                                    SendState* state, std::vector<bool>* answered)
{
    BatchRequests& batch = state->batch;
    const int count = int(batch.Requests.size());
    struct Answer {
        const std::optional<BatchResponse>* response = nullptr;
        int index = -1; // none: no id, or not a number
        bool success = false;
        std::exception_ptr failure; // of its handler
    };
    std::vector<Answer> answers;
    // An id that names no sub-request ends the reply there, after the answers before it.
    std::exception_ptr unknownId;
    for (const auto& response : *responses.Responses) {
        Answer answer;
        answer.response = &response;
        bool numeric = false;
        const int index = response ? response->Id.trimmed().toInt(&numeric) : 0;
        if (response && numeric) {
            if (index < 0 || index >= count) {
                unknownId = std::make_exception_ptr(
                    BatchFormatError(Config::ResponseMatchesNoRequest.arg(response->Id).toStdString()));
                break;
            }
            answer.index = index;
            answer.success = response->Status >= 200 && response->Status <= 299;
            (*answered)[index] = true;
        }
        answers.push_back(answer);
    }

    for (const Answer& answer : answers) {
        if (!answer.success) continue;
        const BatchRequest& request = batch.Requests[answer.index];
        co_await BcLog::Debug(QStringLiteral("try ParseBatchResponse"));
        co_await BcLog::Debug(QStringLiteral("ParseBatchResponse"),
                              QStringLiteral("OrvaneAPI api=") + GetEnumName(request.API)
                                  + QStringLiteral(", string requestMethod=") + request.Method
                                  + QStringLiteral(", string localentityid=") + request.LocalEntityId
                                  + QStringLiteral(", string lastsync=") + batch.lastsync);
    }

    // The handlers run one after the other with nothing awaited between them: no other work of
    // the event loop can join the group. A handler's failure is its answer's alone.
    const BatchHandlers& handlers = *state->handlers;
    const QString stamp = batch.lastsync;
    const std::function<void()> handleAnswers = [&answers, &batch, &handlers, &stamp, throwexception] {
        for (Answer& answer : answers) {
            if (!answer.success || !(*answer.response)->Body) continue;
            const BatchRequest& request = batch.Requests[answer.index];
            try {
                handlers.Dispatch(request.API, request.Method, *(*answer.response)->Body, stamp,
                                  request.LocalEntityId, throwexception);
            } catch (...) {
                answer.failure = std::current_exception();
            }
        }
    };
    std::exception_ptr groupFailure;
    try {
        handlers.AnswerGrouping()(handleAnswers);
    } catch (...) {
        groupFailure = std::current_exception();
    }
    // The group did not end well (its commit failed): none of its answers is taken.
    if (groupFailure)
        for (Answer& answer : answers)
            if (answer.success && (*answer.response)->Body && !answer.failure) answer.failure = groupFailure;

    for (const Answer& answer : answers) {
        const std::optional<BatchResponse>& response = *answer.response;
        if (answer.index < 0) {
            co_await BcLog::Debug(QStringLiteral("resp == null\n\n"), batch.Serialize() + QStringLiteral("\n\n") + res);
            ReportMissing(response, QString(), batch, throwexception, DownloadPopup);
            ok = false;
            continue;
        }
        const BatchRequest& request = batch.Requests[answer.index];
        if (answer.success) {
            if (answer.failure) {
                const OrvaneAPIs api = request.API;
                const std::exception_ptr failure = answer.failure;
                std::set<OrvaneAPIs>* blocked = &state->blocked;
                co_await GiveUpAnswer(api, failure, blocked);
            }
        } else {
            ReportFailedAnswer(*response, batch, throwexception, DownloadPopup);
            ok = false;
        }
        if (state->onResult) state->onResult(request, &*response);
    }
    if (unknownId) std::rethrow_exception(unknownId);
    co_return ok;
}

QCoro::Task<bool> BatchEngine::TreatResponse(const QString& res, const std::optional<BatchResponses>& responses,
                                             bool ok, bool throwexception,
                                             std::shared_ptr<IProgressPopup> DownloadPopup, SendState* state)
{
    const auto settings = DataProvider::GetServiceSettings();
    if (!settings) throw MissingServiceSettingsException();
    const QString companyId = settings->Companyid;
    const QString companyUrl = settings->CompanyUrl.trimmed();
    BatchRequests& batch = state->batch;

    if (!responses || !responses->Responses) {
        // Not a reply envelope: the server's error body, or one made from the reply text.
        std::optional<APIErrorResponse> error = APIErrorResponse::Parse(res);
        if (!error || !error->error) {
            APIErrorResponse fallback;
            fallback.error = APIError{QStringLiteral("ORC001"), BcJson::IsBlank(res) ? kEmptyReply : res};
            error = fallback;
        }
        BcLog::TrackException(kClass, QStringLiteral("SendRequest:apierrorresponse.error.message"),
                              error->error->message.value_or(QString()));
        if (DownloadPopup) DownloadPopup->Hide();
        BatchResponse reply;
        reply.Body = nlohmann::json::parse(error->ToJson().dump());
        ErrorAPIDial(reply, nullptr, throwexception, DownloadPopup, nullptr);
        if (state->onResult)
            for (const auto& request : batch.Requests) state->onResult(request, nullptr);
        batch.Requests.clear();
        co_return false;
    }

    const int count = int(batch.Requests.size());
    std::vector<bool> answered(count, false);
    std::vector<BatchRequest> nextPages;

    auto reportMissing = [&](const std::optional<BatchResponse>& response, const QString& id) {
        ReportMissing(response, id, batch, throwexception, DownloadPopup);
    };

    // The answers of a round of writes may be handled together; the others one by one, here.
    const bool together = AnswersTogether(*state->handlers, batch, *responses);
    if (together) ok = co_await TreatAnswersTogether(res, *responses, ok, throwexception, DownloadPopup, state, &answered);
    const std::vector<std::optional<BatchResponse>> none;
    for (const auto& response : together ? none : *responses->Responses) {
        bool numeric = false;
        const int index = response ? response->Id.trimmed().toInt(&numeric) : 0;
        if (!response || !numeric) {
            co_await BcLog::Debug(QStringLiteral("resp == null\n\n"), batch.Serialize() + QStringLiteral("\n\n") + res);
            reportMissing(response, QString());
            ok = false;
            continue;
        }
        if (index < 0 || index >= count)
            throw BatchFormatError(Config::ResponseMatchesNoRequest.arg(response->Id).toStdString());
        answered[index] = true;
        const BatchRequest& request = batch.Requests[index];

        if (response->Status >= 200 && response->Status <= 299) {
            std::exception_ptr handlerFailure;
            std::exception_ptr pageFailure; // a page read with a single GET that failed
            QString refusedLink;
            try {
                co_await BcLog::Debug(QStringLiteral("try ParseBatchResponse"));
                const auto envelope = co_await ParseBatchResponse(*state->handlers, *response, request.API,
                                                                  request.Method, request.LocalEntityId, batch.lastsync,
                                                                  throwexception);
                if (request.Method == QLatin1String("GET") && !Contains(batch.syncobjs, request.API))
                    batch.syncobjs.push_back(request.API);
                if (envelope) {
                    const QString link = envelope->odatanextLink.trimmed();
                    if (auto page = NextPageOf(request, link, envelope->odatacontext, companyId, companyUrl)) {
                        if (!SubRequestPage(*page)) {
                            const BatchRequest from = *page;
                            const QString address = from.Url;
                            const QString stamp = batch.lastsync;
                            try {
                                page = co_await FetchPagesAlone(*state->handlers, from, address, stamp, throwexception,
                                                                state->timeout, companyId, companyUrl);
                            } catch (...) {
                                pageFailure = std::current_exception();
                                page.reset();
                            }
                        }
                        if (page) nextPages.push_back(std::move(*page));
                    } else {
                        refusedLink = link;
                    }
                }
            } catch (...) {
                handlerFailure = std::current_exception();
            }
            if (handlerFailure) {
                const OrvaneAPIs api = request.API;
                std::set<OrvaneAPIs>* blocked = &state->blocked;
                co_await GiveUpAnswer(api, handlerFailure, blocked);
            } else if (pageFailure) {
                // The read is incomplete: the run fails and the set is not purged.
                state->blocked.insert(request.API);
                if (DownloadPopup) DownloadPopup->Hide();
                const QString message = Config::MessageOf(pageFailure, Config::UnknownError);
                BcLog::TrackException(kClass, QStringLiteral("SendRequest:nextLink"), message);
                co_await BcLog::Debug(QStringLiteral("SendRequest:nextLink"), message, pageFailure);
                ErrorAPIDial(std::nullopt, &batch, throwexception, DownloadPopup, pageFailure);
                ok = false;
            } else if (!refusedLink.isEmpty()) {
                // A next page elsewhere than on the service is not followed: the read fails.
                state->blocked.insert(request.API);
                if (DownloadPopup) DownloadPopup->Hide();
                const QString message = Config::NextLinkRefused + refusedLink;
                BcLog::TrackException(kClass, QStringLiteral("SendRequest:nextLink"), message);
                co_await BcLog::Debug(QStringLiteral("SendRequest:nextLink"), message);
                ErrorAPIDial(*response, &batch, throwexception, DownloadPopup, nullptr);
                ok = false;
            }
        } else {
            ReportFailedAnswer(*response, batch, throwexception, DownloadPopup);
            ok = false;
        }
        if (state->onResult) state->onResult(request, &*response);
    }

    // A sub-request that got no answer failed: what it sent or read is unknown.
    for (int i = 0; i < count; ++i) {
        if (answered[i]) continue;
        co_await BcLog::Debug(QStringLiteral("resp == null\n\n"), batch.Serialize() + QStringLiteral("\n\n") + res);
        reportMissing(std::nullopt, QString::number(i));
        if (state->onResult) state->onResult(batch.Requests[i], nullptr);
        state->blocked.insert(batch.Requests[i].API);
        ok = false;
    }

    batch.Requests = std::move(nextPages);
    if (ok && batch.Requests.empty()) SyncLog::CreateLog(QString(), QString(), Config::LogSyncOK);
    co_return ok;
}

QCoro::Task<std::optional<ReadCashRegister_Result>> BatchEngine::ParseBatchResponse(
    const BatchHandlers& handlers, const BatchResponse& response, OrvaneAPIs api, QString requestMethod,
    QString localentityid, QString lastsync, bool throwexception)
{
    co_await BcLog::Debug(QStringLiteral("ParseBatchResponse"),
                          QStringLiteral("OrvaneAPI api=") + GetEnumName(api)
                              + QStringLiteral(", string requestMethod=") + requestMethod
                              + QStringLiteral(", string localentityid=") + localentityid
                              + QStringLiteral(", string lastsync=") + lastsync);
    if (!response.Body) co_return std::nullopt;
    const ReadCashRegister_Result envelope = ReadCashRegister_Result::FromJson(*response.Body);
    handlers.Dispatch(api, requestMethod, *response.Body, lastsync, localentityid, throwexception,
                      response.Decoded.get());
    if (BcJson::IsBlank(envelope.odatanextLink)) co_return std::nullopt;
    co_return envelope;
}

void BatchEngine::DeleteAllDataNotSynced(const BatchHandlers& handlers, const std::vector<OrvaneAPIs>& syncobjs,
                                         const QString& lastsync)
{
    for (auto api : syncobjs)
        if (BatchHandlers::HasPurge(api)) handlers.Purge(api, lastsync);
}

void BatchEngine::ErrorAPIDial(const std::optional<BatchResponse>& batchresponse, const BatchRequests* batchrequests,
                               bool throwexception, std::shared_ptr<IProgressPopup> DownloadPopup,
                               std::exception_ptr ex)
{
    IBatchUi& ui = Services::Get<IBatchUi>();
    ui.HideSync();
    const QString request = batchrequests ? batchrequests->Serialize() : QStringLiteral("null");
    std::optional<QString> response;
    QString text;
    if (batchresponse) {
        response = batchresponse->Serialize();
        text = Config::ApiErrorWithStatus.arg(batchresponse->Id, QString::number(batchresponse->Status));
    } else {
        text = Config::ApiErrorWithException.arg(Config::ReadDeepException(ex));
    }
    // A record that cannot be written (the file's lock held too long) must not turn the run's
    // failure into an exception: the run still ends with false.
    try {
        SyncLog::CreateLog(request, response, text);
    } catch (...) {
    }
    if (throwexception) ui.DisplayLastError(DownloadPopup);
}
