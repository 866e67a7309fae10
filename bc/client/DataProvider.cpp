#include "DataProvider.h"

#include "BcErrors.h"
#include "BcJson.h"
#include "BcLog.h"
#include "Cancellation.h"
#include "Config.h"
#include "CredentialStore.h"
#include "DeploymentSettings.h"
#include "HttpExchange.h"
#include "SimdJsonValue.h"
#include "SyncLog.h"

#include <QFuture>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>

#include <QCoro/QCoroFuture>

#include <atomic>

using nlohmann::ordered_json;

namespace {

QString Segment(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString Fill(QString pattern, const QStringList& values)
{
    for (int i = 0; i < values.size(); ++i)
        pattern.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), values[i]);
    return pattern;
}

enum class FailureKind { Http, ArgumentNull, Other };

FailureKind Classify(std::exception_ptr ex)
{
    try {
        std::rethrow_exception(ex);
    } catch (const HttpRequestException&) {
        return FailureKind::Http;
    } catch (const ArgumentNullException&) {
        return FailureKind::ArgumentNull;
    } catch (...) {
        return FailureKind::Other;
    }
}

// Reports a failure of the guarded part: telemetry, a debug line (awaited) and, for a failure
// that is not an HTTP or missing-argument one, a synchronisation-log record.
QCoro::Task<void> ReportFailure(QString function, std::exception_ptr ex, QString requestRecord,
                                std::optional<QString> replyText)
{
    const QString message = Config::MessageOf(ex, Config::UnknownError);
    switch (Classify(ex)) {
    case FailureKind::Http:
        BcLog::TrackException(QStringLiteral("DataProvider"), function + QStringLiteral(":HttpRequestException"),
                              message);
        co_await BcLog::Debug(function, QStringLiteral("HttpRequestException: ") + message, ex);
        break;
    case FailureKind::ArgumentNull:
        BcLog::TrackException(QStringLiteral("DataProvider"), function + QStringLiteral(":ArgumentNullException"),
                              message);
        co_await BcLog::Debug(function, QStringLiteral("ArgumentNullException: ") + message, ex);
        break;
    case FailureKind::Other:
        BcLog::TrackException(QStringLiteral("DataProvider"), function, message);
        SyncLog::CreateLog(requestRecord, replyText, message);
        co_await BcLog::Debug(function + QStringLiteral(" error"), requestRecord, ex);
        break;
    }
}

// Throws the failure an exchange ended with, if any.
void CheckReply(const HttpExchangeResult& result, int timeoutSeconds, qsizetype sentBytes)
{
    if (result.timedOut) throw RequestTimeoutException(Config::RequestTimedOut.arg(timeoutSeconds));
    if (result.networkError || !result.gotReply)
        throw HttpRequestException(result.errorString.isEmpty() ? Config::ServerReplyUnreadable : result.errorString);
    if (result.status == 413) throw HttpRequestException(Config::RequestTooLarge.arg(sentBytes), 413);
    if (result.status < 200 || result.status > 299)
        throw HttpRequestException(Config::UnsuccessfulStatus.arg(result.status), result.status);
}

// The reply of an exchange, or the failure it ended with.
QString CheckedReplyText(const HttpExchangeResult& result, int timeoutSeconds, qsizetype sentBytes)
{
    CheckReply(result, timeoutSeconds, sentBytes);
    return QString::fromUtf8(result.body);
}

QUrl RequestUrl(const QString& url)
{
    if (BcJson::IsBlank(url))
        throw ArgumentNullException(QStringLiteral("Value cannot be null. (Parameter 'requestUri')"));
    QUrl qurl(url.trimmed(), QUrl::TolerantMode);
    if (!qurl.isValid() || qurl.scheme().isEmpty() || qurl.host().isEmpty())
        throw InvalidOperationException(Config::InvalidRequestAddress + url);
    return qurl;
}

int TimeoutMs(int seconds)
{
    const qint64 ms = qint64(seconds) * DataProvider::Timing().msPerSecond;
    return int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

// The address of a request to `api`: the entity set's, or the next link `nextlink` resolved
// against it; a next page is only followed on the service itself.
QString RequestAddress(OrvaneAPIs api, APIVersions aPIVersion, BCApplications bCApplication,
                       const ServiceConnection& service, const QString& filter, const QString& nextlink)
{
    const bool isCompanies = api == OrvaneAPIs::companies;
    QString address = DataProvider::BuildAddress(GetEnumName(api), !isCompanies, aPIVersion, bCApplication, service,
                                                 filter);
    if (!BcJson::IsBlank(nextlink)) {
        const QString link = DataProvider::ResolveLink(nextlink, address);
        if (!DataProvider::SameOrigin(link, address)) throw InvalidOperationException(Config::NextLinkRefused + nextlink);
        address = link;
    }
    return address;
}

// The record of a failed request in the synchronisation log.
QString RequestRecord(const QString& url, const std::optional<ordered_json>& dataToPost, const QString& method,
                      int timeout, bool firstCall, const QString& error)
{
    ordered_json record = ordered_json::object();
    record["url"] = url.toStdString();
    record["dataToPost"] = dataToPost ? *dataToPost : ordered_json(nullptr);
    record["method"] = method.toStdString();
    record["timeout"] = timeout;
    record["firstCall"] = firstCall;
    record["error"] = error.toStdString();
    return QString::fromStdString(record.dump());
}

} // namespace

// ---- addresses ----

QString DataProvider::saasBaseUrl()
{
    QString endpoint = DeploymentSettings::Get(QStringLiteral("businessCentralApiEndpoint"),
                                               QStringLiteral("https://api.businesscentral.dynamics.com"));
    while (endpoint.endsWith(QLatin1Char('/'))) endpoint.chop(1);
    return endpoint + QStringLiteral("/v2.0/{0}/{1}/api/kestrani/{2}/{3}/{4}{5}");
}

QString DataProvider::BuildAddress(const QString& entitySet, bool companyPrefix, APIVersions aPIVersion,
                                   BCApplications bCApplication, const ServiceConnection& service,
                                   const QString& filter)
{
    // The company id comes from the server's company list: only a GUID goes into an address.
    if (companyPrefix && !OData::IsGuid(service.Companyid))
        throw InvalidOperationException(Config::CompanyIdNotGuid + service.Companyid);
    const QString group = GetEnumName(bCApplication);
    const QString version = GetDescription(aPIVersion);
    const QString prefix = companyPrefix
        ? QStringLiteral("companies(") + Segment(service.Companyid) + QStringLiteral(")/")
        : QString();
    QString address;
    if (service.OAuth) {
        address = Fill(
            saasBaseUrl(),
            {Segment(service.MicrosoftAzureID), Segment(service.EnvironmentName), group, version, prefix, entitySet});
    } else {
        QString base = service.BaseUrl.trimmed();
        while (base.endsWith(QLatin1Char('/'))) base.chop(1);
        address = Fill(onPremBaseUrl, {base, group, version, prefix, entitySet, Segment(service.Tenant)});
    }
    if (!BcJson::IsBlank(filter)) {
        QString options = filter.trimmed();
        // Options given with their own "?" are joined like the others.
        if (options.startsWith(QLatin1Char('?'))) options.remove(0, 1);
        address += (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + options;
    }
    return address;
}

QString DataProvider::BatchAddress(const QString& companyUrl)
{
    QUrl url(companyUrl.trimmed(), QUrl::TolerantMode);
    QString path = url.path(QUrl::FullyEncoded);
    const QString last = QStringLiteral("companies");
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (!url.isValid() || path.mid(slash + 1) != last)
        throw InvalidOperationException(Config::CompaniesAddressInvalid + companyUrl);
    path = path.left(slash + 1) + QStringLiteral("$batch");
    url.setPath(path, QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

bool DataProvider::SameOrigin(const QString& link, const QString& serviceAddress)
{
    const QUrl a(link.trimmed(), QUrl::TolerantMode);
    const QUrl b(serviceAddress.trimmed(), QUrl::TolerantMode);
    if (!a.isValid() || !b.isValid() || a.host().isEmpty()) return false;
    auto defaultPort = [](const QUrl& u) {
        return u.port(u.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

QString DataProvider::ResolveLink(const QString& link, const QString& requestAddress)
{
    const QString trimmed = link.trimmed();
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isRelative()) return trimmed;
    const QUrl base(requestAddress.trimmed(), QUrl::TolerantMode);
    return base.resolved(url).toString(QUrl::FullyEncoded);
}

QString DataProvider::ResolvePageLink(const QString& link, const QString& context, const QString& requestAddress)
{
    if (BcJson::IsBlank(context)) return ResolveLink(link, requestAddress);
    // The base is the context URL without its fragment ("...$metadata#items").
    QUrl base(ResolveLink(context, requestAddress), QUrl::TolerantMode);
    base.setFragment(QString());
    return ResolveLink(link, base.toString(QUrl::FullyEncoded));
}

// ---- settings ----

std::optional<ServiceConnection> DataProvider::GetServiceSettings()
{
    return Services::Get<BcServiceSettingsSource>()();
}

namespace BcPasswords {
QCoro::Task<std::optional<QString>> Read(QString id)
{
    if (const auto source = Services::Find<BcPasswordSource>()) co_return co_await (*source)(id);
    co_return co_await Credentials::Store().Read(id);
}
} // namespace BcPasswords

BcTiming DataProvider::Timing()
{
    const auto timing = Services::Find<BcTiming>();
    return timing ? *timing : BcTiming{};
}

BcPageBounds DataProvider::PageBounds()
{
    const auto bounds = Services::Find<BcPageBounds>();
    return bounds ? *bounds : BcPageBounds{};
}

// ---- requests ----

QCoro::Task<QString> DataProvider::CreateAndSendRequestAsync(OrvaneAPIs api, APIVersions aPIVersion,
                                                             BCApplications bCApplication, QString method,
                                                             std::optional<ServiceConnection> servicesettings,
                                                             QString filter, QString nextlink, int timeout,
                                                             std::optional<ordered_json> dataToPost)
{
    if (!servicesettings) throw MissingServiceSettingsException();
    const bool isCompanies = api == OrvaneAPIs::companies;
    const QString address = RequestAddress(api, aPIVersion, bCApplication, *servicesettings, filter, nextlink);
    co_return co_await SendRequestAsync(address, servicesettings, std::move(dataToPost), method, timeout, isCompanies);
}

QCoro::Task<QString> DataProvider::CreateAndSendRequestAsync(LoyaltyAPIs api, APIVersions aPIVersion,
                                                             BCApplications bCApplication, QString method,
                                                             std::optional<ServiceConnection> servicesettings,
                                                             QString filter, QString nextlink,
                                                             std::optional<ordered_json> dataToPost)
{
    if (!servicesettings) throw MissingServiceSettingsException();
    QString address = BuildAddress(GetEnumName(api), true, aPIVersion, bCApplication, *servicesettings, filter);
    if (!BcJson::IsBlank(nextlink)) {
        const QString link = ResolveLink(nextlink, address);
        if (!SameOrigin(link, address)) throw InvalidOperationException(Config::NextLinkRefused + nextlink);
        address = link;
    }
    co_return co_await SendRequestAsync(address, servicesettings, std::move(dataToPost), method, 5000, false);
}

QCoro::Task<int> DataProvider::ReadPages(OrvaneAPIs api, std::optional<ServiceConnection> servicesettings,
                                         QString filter, int timeout, std::shared_ptr<CancellationSource> cts,
                                         PageHandler onPage)
{
    const int maxPages = PageBounds().maxPages;
    QString nextlink;
    QString requestAddress; // the address of the page just read: a relative next link is resolved against it
    int pages = 0;
    do {
        if (cts && cts->IsCancellationRequested()) throw OperationCanceledException();
        if (pages >= maxPages) throw InvalidOperationException(Config::TooManyPages.arg(maxPages));
        // Arguments are locals: g++ 12 frees a temporary built inside a co_await expression twice.
        const QString method = QStringLiteral("GET");
        const QString pageFilter = nextlink.isEmpty() ? filter : QString();
        const QString text = co_await CreateAndSendRequestAsync(api, APIVersions::V1, BCApplications::ziduvazodadezi,
                                                                method, servicesettings, pageFilter, nextlink, timeout);
        if (text.isEmpty()) break;
        const std::string bytes = text.toStdString();
        const nlohmann::json page = nlohmann::json::parse(bytes, nullptr, false);
        if (!page.is_discarded()) BcJson::RequireReadableDepth(page);
        if (pages == 0)
            requestAddress = BuildAddress(GetEnumName(api), api != OrvaneAPIs::companies, APIVersions::V1,
                                          BCApplications::ziduvazodadezi, *servicesettings, filter);
        ++pages;
        if (onPage && !onPage(page.is_discarded() ? nlohmann::json(bytes) : page)) break;
        const ReadCashRegister_Result envelope = ReadCashRegister_Result::FromJson(page);
        const QString link = envelope.odatanextLink;
        nextlink = BcJson::IsBlank(link) ? QString() : ResolvePageLink(link, envelope.odatacontext, requestAddress);
        requestAddress = nextlink;
    } while (!BcJson::IsBlank(nextlink));
    co_return pages;
}

QCoro::Task<QString> DataProvider::SendRequestAsync(QString url, std::optional<ServiceConnection> servicesettings,
                                                    std::optional<ordered_json> dataToPost, QString method, int timeout,
                                                    bool firstCall)
{
    // Outside the guarded part: a body that cannot be written reaches the caller as it is.
    std::optional<QByteArray> body;
    if (dataToPost) {
        ordered_json encoded = *dataToPost;
        JsonWalk::RemoveNullMembers(encoded);
        body = QByteArray::fromStdString(encoded.dump());
    }
    auto requestRecord = [&](const QString& error) {
        return RequestRecord(url, dataToPost, method, timeout, firstCall, error);
    };

    std::exception_ptr failure;
    try {
        const QUrl qurl = RequestUrl(url);
        QNetworkRequest request(qurl);
        SetCommonHeaders(request);
        // Every request carries credentials (Basic or a token): checked before any is made.
        RequireCredentialTransport(qurl);
        const QString authorization = co_await GetAuthorizationValue(firstCall, servicesettings);
        request.setRawHeader("Authorization", authorization.toUtf8());

        QByteArray verb;
        std::optional<QByteArray> sent;
        if (method == QLatin1String("POST")) {
            verb = "POST";
            sent = body;
        } else if (method == QLatin1String("DELETE")) {
            verb = "DELETE";
            // Every record carries a version tag: an OData server refuses a write without
            // If-Match (428).
            request.setRawHeader("If-Match", "*");
        } else if (method == QLatin1String("GET")) {
            verb = "GET";
        } else if (method == QLatin1String("PATCH")) {
            verb = "PATCH";
            request.setRawHeader("If-Match", "*");
            sent = body;
        } else {
            throw InvalidOperationException(Config::UnsupportedRequestMethod + method);
        }
        if (sent) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=utf-8"));

        const HttpExchangeResult result = co_await HttpExchange(request, verb, sent, TimeoutMs(timeout));
        co_return CheckedReplyText(result, timeout, sent ? sent->size() : 0);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await ReportFailure(QStringLiteral("SendRequestAsync"), failure, requestRecord(Config::MessageOf(failure, Config::UnknownError)),
                           std::nullopt);
    std::rethrow_exception(failure);
}

struct PendingBatch::Outcome {
    QString envelope;
    std::exception_ptr unguarded; // before the exchange itself: raised as it is, recorded nowhere
    std::exception_ptr failure;   // the exchange failed: recorded, then raised
    BatchReply reply;
};

namespace {

// What the exchange's thread hands back.
struct Received {
    BatchReply reply;
    std::exception_ptr failure;
};

// The threads of the $batch exchanges: kept between exchanges, a few, so that separate runs do
// not wait for each other. Successive exchanges alternate between two sets of threads: a page's
// reply is then read in another thread (and another memory arena) than the previous one, whose
// nodes are freed meanwhile; in the same arena, freeing one and reading the next contend.
// Pools of the exchanges, never destroyed: an exchange may still end while the process exits.
QThreadPool* NewPool(int threads)
{
    auto* pool = new QThreadPool();
    pool->setMaxThreadCount(threads);
    return pool;
}

QThreadPool* ExchangeThreads()
{
    static QThreadPool* const pools[2] = {NewPool(2), NewPool(2)};
    static std::atomic<unsigned> next{0};
    return pools[next++ % 2];
}

// The parser of the replies of an exchange thread: never deeper than kSimdjsonMaxDepth.
simdjson::dom::parser& ReplyParser(std::size_t size, bool& ready)
{
    thread_local simdjson::dom::parser parser;
    ready = parser.max_depth() == JsonWalk::kSimdjsonMaxDepth
        || parser.allocate(size, JsonWalk::kSimdjsonMaxDepth) == simdjson::SUCCESS;
    return parser;
}

// Parses a reply with the exchange thread's parser: false when simdjson refuses the text or it
// is not an object. The object lives until the thread's next parse.
bool ParseEnvelope(const QByteArray& bytes, simdjson::dom::object& envelope)
{
    bool ready = false;
    simdjson::dom::parser& parser = ReplyParser(std::size_t(bytes.size()), ready);
    if (!ready) return false;
    simdjson::dom::element root;
    if (parser.parse(bytes.constData(), std::size_t(bytes.size())).get(root) != simdjson::SUCCESS) return false;
    return root.get(envelope) == simdjson::SUCCESS;
}

// The one member `name` of an object; none when it is absent or named twice.
std::optional<simdjson::dom::element> OnlyMember(simdjson::dom::object object, std::string_view name)
{
    std::optional<simdjson::dom::element> found;
    for (const auto member : object) {
        if (member.key != name) continue;
        if (found) return std::nullopt;
        found = member.value;
    }
    return found;
}

// Reads a page (a collection envelope) with `decoder`: its members but "value" as nlohmann values
// into `body` with an empty "value", its records into the result. None, and nothing read, when
// the page is not a collection of records ("value" absent, named twice or not an array) or a
// record cannot be read.
std::unique_ptr<DecodedPage> DecodeCollection(simdjson::dom::object envelope, const PageDecoder& decoder,
                                              nlohmann::json& body, simdjson::dom::array* records = nullptr)
{
    nlohmann::json read = nlohmann::json::object();
    std::optional<simdjson::dom::array> values;
    for (const auto member : envelope) {
        if (member.key == "value") {
            simdjson::dom::array array;
            if (values || member.value.get(array) != simdjson::SUCCESS) return nullptr;
            values = array;
        } else {
            read[std::string(member.key)] = JsonWalk::FromSimdjson(member.value);
        }
    }
    if (!values) return nullptr;
    std::unique_ptr<DecodedPage> decoded;
    try {
        decoded = decoder(*values);
    } catch (...) {
        return nullptr;
    }
    if (!decoded) return nullptr;
    read["value"] = nlohmann::json::array();
    body = std::move(read);
    if (records) *records = *values;
    return decoded;
}

// The sub-request position that a sub-response's "id" names, as TreatResponse reads it; -1 for none.
int ResponseIndex(simdjson::dom::object response)
{
    const auto id = OnlyMember(response, "id");
    if (!id) return -1;
    QString text;
    std::string_view string;
    if (id->get(string) == simdjson::SUCCESS) text = QString::fromUtf8(string.data(), qsizetype(string.size()));
    else if (id->is_number()) text = QString::fromStdString(JsonWalk::FromSimdjson(*id).dump());
    else return -1;
    bool numeric = false;
    const int index = text.trimmed().toInt(&numeric);
    return numeric ? index : -1;
}

// Whether a sub-response's "status" is a success, as BatchResponse::FromJson reads it.
bool SuccessStatus(simdjson::dom::object response)
{
    const auto status = OnlyMember(response, "status");
    if (!status) return false;
    int value = 0;
    std::int64_t integer = 0;
    std::uint64_t natural = 0;
    std::string_view text;
    if (status->get(integer) == simdjson::SUCCESS) value = int(integer);
    else if (status->get(natural) == simdjson::SUCCESS) value = int(natural);
    else if (status->get(text) == simdjson::SUCCESS) value = QString::fromUtf8(text.data(), qsizetype(text.size())).toInt();
    else return false;
    return value >= 200 && value <= 299;
}

// Reads a reply envelope with simdjson, the records of each successful page of a sub-request
// that has a decoder read by it; false, and nothing read, when simdjson refuses the text or the
// envelope has no single "responses" array (such a reply is read the usual way).
bool DecodeReply(const QByteArray& bytes, const std::vector<PageDecoder>& decoders, BatchReply& reply)
{
    simdjson::dom::object envelope;
    if (!ParseEnvelope(bytes, envelope)) return false;
    const auto responses = OnlyMember(envelope, "responses");
    simdjson::dom::array elements;
    if (!responses || responses->get(elements) != simdjson::SUCCESS) return false;

    nlohmann::json read = nlohmann::json::object();
    for (const auto member : envelope)
        if (member.key != "responses") read[std::string(member.key)] = JsonWalk::FromSimdjson(member.value);
    nlohmann::json list = nlohmann::json::array();
    std::vector<std::pair<std::unique_ptr<DecodedPage>, std::shared_ptr<const std::string>>> decoded;
    for (const simdjson::dom::element element : elements) {
        decoded.emplace_back();
        simdjson::dom::object response;
        if (element.get(response) == simdjson::SUCCESS) {
            const int index = ResponseIndex(response);
            const auto body = OnlyMember(response, "body");
            simdjson::dom::object page;
            if (index >= 0 && std::size_t(index) < decoders.size() && decoders[std::size_t(index)]
                && SuccessStatus(response) && body && body->get(page) == simdjson::SUCCESS) {
                nlohmann::json pageBody;
                simdjson::dom::array records;
                if (auto records_ = DecodeCollection(page, decoders[std::size_t(index)], pageBody, &records)) {
                    nlohmann::json item = nlohmann::json::object();
                    for (const auto member : response)
                        if (member.key != "body") item[std::string(member.key)] = JsonWalk::FromSimdjson(member.value);
                    item["body"] = std::move(pageBody);
                    list.push_back(std::move(item));
                    decoded.back() = {std::move(records_),
                                      std::make_shared<const std::string>(simdjson::minify(records))};
                    continue;
                }
            }
        }
        list.push_back(JsonWalk::FromSimdjson(element));
    }
    read["responses"] = std::move(list);
    BatchResponses parsed = BatchResponses::FromJson(std::move(read));
    if (parsed.Responses)
        for (std::size_t i = 0; i < decoded.size() && i < parsed.Responses->size(); ++i)
            if (decoded[i].first && (*parsed.Responses)[i]) {
                (*parsed.Responses)[i]->Decoded = std::move(decoded[i].first);
                (*parsed.Responses)[i]->DecodedValues = std::move(decoded[i].second);
            }
    reply.responses = std::move(parsed);
    return true;
}

// Posts and receives in a thread of its own (with a client of its own), and reads the reply
// envelope there when asked to, so that a large reply costs the UI thread nothing.
QCoro::Task<std::shared_ptr<Received>> ExchangeInThread(QNetworkRequest request, QByteArray body, int timeout,
                                                        bool read, std::shared_ptr<HttpCancel> cancel,
                                                        std::vector<PageDecoder> decoders)
{
    auto received = std::make_shared<Received>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    const int timeoutMs = TimeoutMs(timeout);
    ExchangeThreads()->start([request, body, timeout, timeoutMs, read, cancel, received, promise, decoders] {
        try {
            const HttpExchangeResult result = HttpExchangeHere(request, "POST", body, timeoutMs, cancel);
            received->reply.text = CheckedReplyText(result, timeout, body.size());
            if (read && !BcJson::IsBlank(received->reply.text)) {
                try {
                    if (!decoders.empty() && DecodeReply(result.body, decoders, received->reply)) {
                        promise->finish();
                        return;
                    }
                    received->reply.responses = BatchResponses::ParseUtf8(result.body);
                } catch (...) {
                    received->reply.readFailure = std::current_exception();
                }
            }
        } catch (...) {
            received->failure = std::current_exception();
        }
        promise->finish();
    });
    co_await done;
    co_return received;
}

// Never throws: every failure is kept in the outcome for FinishBatch.
QCoro::Task<std::shared_ptr<PendingBatch::Outcome>> PostBatchTask(BatchRequests batch, int timeout, bool read,
                                                                  std::shared_ptr<HttpCancel> cancel,
                                                                  std::vector<PageDecoder> decoders)
{
    auto outcome = std::make_shared<PendingBatch::Outcome>();
    QString address;
    try {
        co_await BcLog::Debug(QStringLiteral("SendBatchRequests"));
        const auto settings = DataProvider::GetServiceSettings();
        if (!settings) throw MissingServiceSettingsException();
        address = DataProvider::BatchAddress(settings->CompanyUrl);
        outcome->envelope = batch.Serialize();
    } catch (...) {
        outcome->unguarded = std::current_exception();
    }
    if (outcome->unguarded) co_return outcome;

    try {
        const QUrl qurl = RequestUrl(address);
        RequireCredentialTransport(qurl);
        const QString authorization = co_await DataProvider::GetAuthorizationValue(false, std::nullopt);
        co_await BcLog::Debug(QStringLiteral("SendBatchRequests:batchdata"), outcome->envelope);
        QNetworkRequest request(qurl);
        SetCommonHeaders(request);
        request.setRawHeader("Authorization", authorization.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=utf-8"));
        if (cancel->Cancelled()) throw HttpRequestException(Config::RequestAborted);
        const QByteArray body = outcome->envelope.toUtf8();
        const std::shared_ptr<Received> received = co_await ExchangeInThread(request, body, timeout, read, cancel, std::move(decoders));
        if (received->failure) std::rethrow_exception(received->failure);
        outcome->reply = std::move(received->reply);
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace

namespace {

// The thread that frees the replies.
QThreadPool* ReleaseThread()
{
    static QThreadPool* const pool = NewPool(1);
    return pool;
}

struct PageReceived {
    PageReply page;
    std::exception_ptr failure;
};

// Reads a page with simdjson and its records with `decoder`: false, and nothing read, for a text
// that simdjson refuses (not JSON, not UTF-8, nested too deep, a number out of range), for a page
// that is not a collection of records and for a record that the decoder cannot read; such a page
// is read the usual way.
bool DecodePage(const QByteArray& bytes, const PageDecoder& decoder, PageReply& page)
{
    simdjson::dom::object envelope;
    if (!ParseEnvelope(bytes, envelope)) return false;
    nlohmann::json body;
    std::unique_ptr<DecodedPage> decoded = DecodeCollection(envelope, decoder, body);
    if (!decoded) return false;
    page.body = std::move(body);
    page.decoded = std::move(decoded);
    return true;
}

// Receives a page in a thread of its own (with a client of its own) and reads it there.
QCoro::Task<std::shared_ptr<PageReceived>> GetInThread(QNetworkRequest request, int timeout,
                                                       std::shared_ptr<HttpCancel> cancel, PageDecoder decoder)
{
    auto received = std::make_shared<PageReceived>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    const int timeoutMs = TimeoutMs(timeout);
    ExchangeThreads()->start([request, timeout, timeoutMs, cancel, received, promise, decoder] {
        try {
            const HttpExchangeResult result = HttpExchangeHere(request, "GET", std::nullopt, timeoutMs, cancel);
            CheckReply(result, timeout, 0);
            if (decoder && DecodePage(result.body, decoder, received->page)) {
                promise->finish();
                return;
            }
            try {
                // Read as its text would be: a text that is not valid UTF-8 with its faults replaced.
                nlohmann::json page = nlohmann::json::parse(result.body.cbegin(), result.body.cend(), nullptr, false);
                if (page.is_discarded()) page = nlohmann::json::parse(QString::fromUtf8(result.body).toStdString());
                received->page.body = std::move(page);
            } catch (...) {
                received->page.readFailure = std::current_exception();
            }
        } catch (...) {
            received->failure = std::current_exception();
        }
        promise->finish();
    });
    co_await done;
    co_return received;
}

} // namespace

struct PendingPage::Outcome {
    QString url;
    int timeout = 0;
    bool firstCall = false;
    std::exception_ptr unguarded; // before the exchange itself: raised as it is, recorded nowhere
    std::exception_ptr failure;   // the exchange failed: recorded, then raised
    PageReply page;
};

namespace {

// Never throws: every failure is kept in the outcome for FinishPage.
QCoro::Task<std::shared_ptr<PendingPage::Outcome>> GetPageTask(OrvaneAPIs api,
                                                               std::optional<ServiceConnection> service,
                                                               QString nextlink, int timeout,
                                                               std::shared_ptr<HttpCancel> cancel, PageDecoder decoder)
{
    auto outcome = std::make_shared<PendingPage::Outcome>();
    outcome->timeout = timeout;
    outcome->firstCall = api == OrvaneAPIs::companies;
    try {
        if (!service) throw MissingServiceSettingsException();
        outcome->url = RequestAddress(api, APIVersions::V1, BCApplications::ziduvazodadezi, *service, QString(),
                                      nextlink);
    } catch (...) {
        outcome->unguarded = std::current_exception();
    }
    if (outcome->unguarded) co_return outcome;

    try {
        const QUrl qurl = RequestUrl(outcome->url);
        QNetworkRequest request(qurl);
        SetCommonHeaders(request);
        RequireCredentialTransport(qurl);
        const QString authorization = co_await DataProvider::GetAuthorizationValue(outcome->firstCall, service);
        request.setRawHeader("Authorization", authorization.toUtf8());
        if (cancel->Cancelled()) throw HttpRequestException(Config::RequestAborted);
        const std::shared_ptr<PageReceived> received = co_await GetInThread(request, timeout, cancel, std::move(decoder));
        if (received->failure) std::rethrow_exception(received->failure);
        outcome->page = std::move(received->page);
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace

void DataProvider::ReleaseReply(BatchReply reply)
{
    auto held = std::make_shared<std::optional<BatchReply>>(std::move(reply));
    ReleaseThread()->start([held] { held->reset(); });
}

void DataProvider::ReleasePage(PageReply reply)
{
    auto held = std::make_shared<std::optional<PageReply>>(std::move(reply));
    ReleaseThread()->start([held] { held->reset(); });
}

PendingPage DataProvider::GetPage(OrvaneAPIs api, std::optional<ServiceConnection> servicesettings, QString nextlink,
                                  int timeout, PageDecoder decoder)
{
    PendingPage pending;
    pending.cancel = std::make_shared<HttpCancel>();
    pending.task.emplace(GetPageTask(api, std::move(servicesettings), std::move(nextlink), timeout, pending.cancel,
                                     std::move(decoder)));
    return pending;
}

QCoro::Task<PageReply> DataProvider::FinishPage(PendingPage pending)
{
    if (!pending.task) throw InvalidOperationException(Config::NoSendPending);
    QCoro::Task<std::shared_ptr<PendingPage::Outcome>> task = std::move(*pending.task);
    const std::shared_ptr<PendingPage::Outcome> outcome = co_await std::move(task);
    if (outcome->unguarded) std::rethrow_exception(outcome->unguarded);
    if (!outcome->failure) {
        PageReply page = std::move(outcome->page);
        co_return page;
    }
    const QString method = QStringLiteral("GET");
    const QString record = RequestRecord(outcome->url, std::nullopt, method, outcome->timeout, outcome->firstCall,
                                         Config::MessageOf(outcome->failure, Config::UnknownError));
    co_await ReportFailure(QStringLiteral("SendRequestAsync"), outcome->failure, record, std::nullopt);
    std::rethrow_exception(outcome->failure);
}

QCoro::Task<void> DataProvider::AbandonPage(PendingPage pending)
{
    if (!pending.task) co_return;
    pending.cancel->Cancel();
    QCoro::Task<std::shared_ptr<PendingPage::Outcome>> task = std::move(*pending.task);
    co_await std::move(task);
}

PendingBatch DataProvider::PostBatch(BatchRequests batch, int timeout, bool read, std::vector<PageDecoder> decoders)
{
    PendingBatch pending;
    pending.cancel = std::make_shared<HttpCancel>();
    pending.task.emplace(PostBatchTask(std::move(batch), timeout, read, pending.cancel, std::move(decoders)));
    return pending;
}

QCoro::Task<BatchReply> DataProvider::FinishBatch(PendingBatch pending)
{
    if (!pending.task) throw InvalidOperationException(Config::NoSendPending);
    QCoro::Task<std::shared_ptr<PendingBatch::Outcome>> task = std::move(*pending.task);
    const std::shared_ptr<PendingBatch::Outcome> outcome = co_await std::move(task);
    if (outcome->unguarded) std::rethrow_exception(outcome->unguarded);
    if (!outcome->failure) {
        co_await BcLog::Debug(QStringLiteral("SendBatchRequests:strresp"), outcome->reply.text);
        BatchReply reply = std::move(outcome->reply);
        co_return reply;
    }
    co_await ReportFailure(QStringLiteral("SendBatchRequests"), outcome->failure, outcome->envelope, std::nullopt);
    std::rethrow_exception(outcome->failure);
}

QCoro::Task<void> DataProvider::AbandonBatch(PendingBatch pending)
{
    if (!pending.task) co_return;
    pending.cancel->Cancel();
    QCoro::Task<std::shared_ptr<PendingBatch::Outcome>> task = std::move(*pending.task);
    co_await std::move(task);
}

QCoro::Task<QString> DataProvider::SendBatchRequests(BatchRequests batch, int timeout)
{
    PendingBatch pending = PostBatch(std::move(batch), timeout, false);
    const BatchReply reply = co_await FinishBatch(std::move(pending));
    co_return reply.text;
}
