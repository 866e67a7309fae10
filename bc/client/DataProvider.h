#pragma once
// The one gateway between the till and the Business Central API: single requests to an
// entity set, $batch envelopes, and the authorisation value of every request (basic
// credentials, the service-to-service token, the interactive sign-in for the company list).
// Static members only; each HTTP call has a network client of its own.

#include "ApiEnums.h"
#include "BatchRecords.h"
#include "Context.h"
#include "InteractiveSignIn.h"
#include "PageDecoder.h"
#include "ServiceConnection.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

// Durations of the connection, a service of the context so that tests can scale them down
// (without one, these defaults): time-outs are given in whole seconds and last `msPerSecond` ms
// each; the pauses between service-to-service token tries start at `waitTimeIncrement` ms and
// double up to `maxWaitTime`.
struct BcTiming {
    int msPerSecond = 1000;
    int waitTimeIncrement = 2000;
    int maxWaitTime = 8000;
    int tokenRequestTimeout = 100; // seconds; the token request has no time-out of its own
};

// The bounds of the page loops (a server that never stops announcing pages), a service of the
// context so that tests can lower them; without one, these: `maxPages` pages of a paged read,
// `maxPageRounds` next-page rounds of one posted $batch envelope.
struct BcPageBounds {
    int maxPages = 10000;
    int maxPageRounds = 10000;
};

// The effective service of the requests (the store's service settings, wired by the
// composition root); required: a request without it is a wiring error.
using BcServiceSettingsSource = ServiceFunction<struct BcServiceSettingsSourceTag, std::optional<ServiceConnection>()>;
// Reads the on-premises password filed under the settings' Id. Optional: without one the
// context's credential store is read, which is what the till does.
using BcPasswordSource = ServiceFunction<struct BcPasswordSourceTag, QCoro::Task<std::optional<QString>>(QString id)>;

class CancellationSource;
class HttpCancel;

// The reply of a posted $batch envelope: its text and, when asked for and the text is not
// blank, the reply envelope read from it (or the failure of reading it: a text that is not JSON).
struct BatchReply {
    QString text;
    std::optional<BatchResponses> responses;
    std::exception_ptr readFailure;
};

// A $batch envelope on its way: posted at once, its reply received (and read) in a thread of
// its own while the UI thread goes on. Taken with DataProvider::FinishBatch or dropped with
// DataProvider::AbandonBatch, exactly once.
struct PendingBatch {
    struct Outcome;
    std::shared_ptr<HttpCancel> cancel;
    std::optional<QCoro::Task<std::shared_ptr<Outcome>>> task;
};

// A page of a paged read on its way: asked for at once, received and read (parsed) in a thread
// of its own while the UI thread goes on. Taken with DataProvider::FinishPage or dropped with
// DataProvider::AbandonPage, exactly once.
struct PendingPage {
    struct Outcome;
    std::shared_ptr<HttpCancel> cancel;
    std::optional<QCoro::Task<std::shared_ptr<Outcome>>> task;
};

// The page read, or the failure of reading it (a text that is not JSON). With `decoded`, the
// records were read by the set's decoder and `body` is the page without them (its "value" an
// empty array).
struct PageReply {
    nlohmann::json body;
    std::exception_ptr readFailure;
    std::shared_ptr<DecodedPage> decoded;
};

class DataProvider {
public:
    DataProvider() = delete;

    // ---- addresses ----
    // The cloud form: the API endpoint (a deployment setting) + "/v2.0/{0}/{1}/api/kestrani/{2}/{3}/{4}{5}".
    static QString saasBaseUrl();
    static inline const QString onPremBaseUrl = QStringLiteral("{0}/api/kestrani/{1}/{2}/{3}{4}?tenant={5}");
    // The address of an entity set for the service, with the filter appended. With the company
    // prefix, a company id that is not a GUID is refused with InvalidOperationException.
    static QString BuildAddress(const QString& entitySet, bool companyPrefix, APIVersions aPIVersion,
                                BCApplications bCApplication, const ServiceConnection& service, const QString& filter);
    // The $batch address: the company address with its last path segment "companies"
    // replaced by "$batch", its query kept. Throws InvalidOperationException otherwise.
    static QString BatchAddress(const QString& companyUrl);
    // Whether `link` has the scheme, host and port of `serviceAddress`.
    static bool SameOrigin(const QString& link, const QString& serviceAddress);
    // A next link as an absolute address: a relative one is resolved against the address of the
    // request whose reply gave it (OData JSON allows both); an absolute one is kept as it is.
    static QString ResolveLink(const QString& link, const QString& requestAddress);
    // The absolute address of the relative link `link` of a reply object (OData JSON 4.01,
    // 4.3): against the object's context URL `context` when it has one (itself taken against
    // the request's address), else against `requestAddress`. An absolute link is kept.
    static QString ResolvePageLink(const QString& link, const QString& context, const QString& requestAddress);

    // ---- the effective service (the context's BcServiceSettingsSource) ----
    static std::optional<ServiceConnection> GetServiceSettings();
    // The context's BcTiming, or the defaults.
    static BcTiming Timing();
    // The context's BcPageBounds, or the defaults.
    static BcPageBounds PageBounds();

    // ---- requests (timeouts in whole seconds) ----
    // A `nextlink` that is not blank replaces the address: resolved against the entity set's
    // address when relative, and refused with InvalidOperationException when it is not on the
    // service. A 413 answer fails with an HttpRequestException that names the size sent.
    static QCoro::Task<QString> CreateAndSendRequestAsync(
        OrvaneAPIs api, APIVersions aPIVersion, BCApplications bCApplication, QString method,
        std::optional<ServiceConnection> servicesettings, QString filter, QString nextlink, int timeout,
        std::optional<nlohmann::ordered_json> dataToPost = std::nullopt);
    static QCoro::Task<QString> CreateAndSendRequestAsync(
        LoyaltyAPIs api, APIVersions aPIVersion, BCApplications bCApplication, QString method,
        std::optional<ServiceConnection> servicesettings, QString filter, QString nextlink,
        std::optional<nlohmann::ordered_json> dataToPost = std::nullopt);
    // The one paged read of the program: GET of `api` with `filter`, then of each next link
    // (only on the service, see CreateAndSendRequestAsync), until an empty answer or a page
    // without next link. Every page goes to `onPage` (a text that is not JSON as a JSON string);
    // answering false ends the read there. With `cts` cancelled the read stops before the next
    // request with OperationCanceledException. At most PageBounds().maxPages pages: a server that keeps
    // announcing pages fails the read with InvalidOperationException. Returns the number of
    // pages read; failures are thrown.
    using PageHandler = std::function<bool(const nlohmann::json& page)>;
    static QCoro::Task<int> ReadPages(OrvaneAPIs api, std::optional<ServiceConnection> servicesettings, QString filter,
                                      int timeout, std::shared_ptr<CancellationSource> cts, PageHandler onPage);
    static QCoro::Task<QString> SendRequestAsync(QString url, std::optional<ServiceConnection> servicesettings,
                                                 std::optional<nlohmann::ordered_json> dataToPost, QString method,
                                                 int timeout, bool firstCall);
    // Posts one envelope for the stored service settings (the engine takes a copy: the
    // envelope is read before the first suspension only).
    static QCoro::Task<QString> SendBatchRequests(BatchRequests batch, int timeout);
    // SendBatchRequests in two steps, so that the caller can work while the envelope travels:
    // PostBatch posts it (read: the reply envelope is read off the UI thread too); FinishBatch
    // awaits the reply with the debug lines, failure records and exceptions of
    // SendBatchRequests; AbandonBatch aborts it, waits for its end and records nothing.
    // With `decoders` (by sub-request position), a successful sub-response that is a collection
    // has its records read by the decoder of its sub-request in the exchange thread
    // (BatchResponse::Decoded).
    static PendingBatch PostBatch(BatchRequests batch, int timeout, bool read, std::vector<PageDecoder> decoders = {});
    // Frees a reply the caller is done with on a thread of its own: the nodes of a large reply
    // take milliseconds to free, which neither the UI thread nor the next exchange should wait for.
    static void ReleaseReply(BatchReply reply);
    static QCoro::Task<BatchReply> FinishBatch(PendingBatch pending);
    static QCoro::Task<void> AbandonBatch(PendingBatch pending);
    // The GET of CreateAndSendRequestAsync(api, V1, ziduvazodadezi, "GET", servicesettings, no
    // filter, nextlink, timeout) in two steps, its reply read as JSON off the UI thread: GetPage
    // asks for it; FinishPage awaits it with the failure records and exceptions of
    // CreateAndSendRequestAsync; AbandonPage aborts it, waits for its end and records nothing.
    // With a `decoder`, a page that is a collection has its records read by it in the exchange
    // thread (PageReply::decoded).
    static PendingPage GetPage(OrvaneAPIs api, std::optional<ServiceConnection> servicesettings, QString nextlink,
                               int timeout, PageDecoder decoder = {});
    static QCoro::Task<PageReply> FinishPage(PendingPage pending);
    static QCoro::Task<void> AbandonPage(PendingPage pending);
    // Frees a page the caller is done with on a thread of its own (see ReleaseReply).
    static void ReleasePage(PageReply reply);

    // ---- sign-in ----
    static constexpr int waitTimeIncrement = 2000;
    static constexpr int maxWaitTime = 8000;
    static inline const QString resourceName = QStringLiteral("S2SClientSecret");
    static QString ClientId();
    static QString Authority(const QString& directoryId);
    static QString S2SAuthority(const QString& directoryId);
    static QString S2SScopes();
    static QStringList scopes();

    static QCoro::Task<QString> GetAuthorizationValue(bool firstcall, std::optional<ServiceConnection> service);
    static QCoro::Task<QString> GetS2SToken(ServiceConnection service);
    static QCoro::Task<QString> SignInUserAndGetTokenUsingMSAL(QStringList scopes,
                                                               std::optional<ServiceConnection> service);
    // The interactive sign-in is the context's IInteractiveSignIn (CreateOAuthInteractiveSignIn
    // in the program).
    static QCoro::Task<bool> SignOutUser();
};

// The redirect address of the interactive sign-in (deployment setting "signInRedirectUri", a
// loopback address such as "http://127.0.0.1:8400/"); empty means a loopback address on a
// free port picked at each sign-in.
struct DefaultRedirectUri {
    static QString Value();
};
