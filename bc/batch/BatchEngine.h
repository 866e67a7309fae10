#pragma once
// The $batch engine: cuts an envelope into posted envelopes of at most 100 sub-requests (and a
// size limit),
// numbers them and chains the writes, posts each, hands every successful answer to the reply
// handler of its entity set, follows the next pages, records every failure in the
// synchronisation log (and shows it in interactive runs), and after a complete envelope purges
// the salutations, price-list lines and quotes that the download did not bring again.

#include "BatchDispatch.h"
#include "BatchRecords.h"
#include "BatchUi.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// What a run tells its caller of each sub-request it posted (a next page is a sub-request of its
// own): the request and its answer (id, status, body), none when the reply did not answer it.
// Called on the calling thread, after the answer went to its reply handler.
using SubRequestObserver = std::function<void(const BatchRequest& request, const BatchResponse* response)>;

class BatchEngine {
public:
    BatchEngine() = delete;

    // Default size limit of one posted envelope, in bytes of its text (512 KiB: under the 1 MiB
    // that common front servers accept by default); the deployment setting "batchMaxBytes"
    // replaces it.
    static constexpr qsizetype defaultMaxEnvelopeBytes = 524288;
    static qsizetype MaxEnvelopeBytes();

    // Sends the envelope; true when every posted envelope and every further page ended without
    // failure, false otherwise and for an envelope without sub-requests. The posted envelopes
    // hold at most 100 sub-requests and at most `maxBytes` bytes (0: MaxEnvelopeBytes()) as they
    // are numbered and chained; a sub-request larger than that on its own is posted alone.
    // The answers go to `handlers`, which the caller keeps until the run ends; `onResult`, when
    // given, hears of every sub-request.
    static QCoro::Task<bool> CutRequestsAndSend(BatchRequests batch, const BatchHandlers& handlers, bool throwexception,
                                                std::shared_ptr<IProgressPopup> DownloadPopup, int timeout,
                                                SubRequestObserver onResult = {}, qsizetype maxBytes = 0);
    // Sends one posted envelope (at most 100 sub-requests) and its further pages.
    static QCoro::Task<bool> DoSendRequest(BatchRequests batch, const BatchHandlers& handlers, bool throwexception,
                                           std::shared_ptr<IProgressPopup> DownloadPopup, int timeout,
                                           SubRequestObserver onResult = {});
    // Numbers the sub-requests "0", "1", ... and makes every write depend on all before it.
    static void UpdateDependsOn(BatchRequests& batch);

    // Hands a successful sub-response to the handler of `api`; the body read as a collection
    // envelope when it announces a next page, none otherwise.
    static QCoro::Task<std::optional<ReadCashRegister_Result>> ParseBatchResponse(
        const BatchHandlers& handlers, const BatchResponse& response, OrvaneAPIs api, QString requestMethod,
        QString localentityid, QString lastsync, bool throwexception);

    // The purge of the entity sets read completely by the envelope.
    static void DeleteAllDataNotSynced(const BatchHandlers& handlers, const std::vector<OrvaneAPIs>& syncobjs,
                                       const QString& lastsync);

    // The API error report, the only one: closes the progress dialogs, records a failed exchange
    // in the synchronisation log and, when interactive, shows the newest record. Never throws on
    // account of its inputs; IBatchUi is required.
    static void ErrorAPIDial(const std::optional<BatchResponse>& batchresponse, const BatchRequests* batchrequests,
                             bool throwexception, std::shared_ptr<IProgressPopup> DownloadPopup, std::exception_ptr ex);

    struct SendState;
    // Reads one reply; returns the new ok. Replaces the state's requests with the next pages.
    // `res` and `responses` are read before the task ends (awaited by the caller).
    static QCoro::Task<bool> TreatResponse(const QString& res, const std::optional<BatchResponses>& responses, bool ok,
                                           bool throwexception, std::shared_ptr<IProgressPopup> DownloadPopup,
                                           SendState* state);
    // The answers of a reply to a round of writes, when the handlers group them: their log
    // lines first, then every successful answer handed to its handler inside the one group
    // (nothing awaited there), then in the reply's order each answer's failure report and
    // `onResult`, so that what is reported is committed. Marks the answered sub-requests in
    // `answered`; returns the new ok.
    static QCoro::Task<bool> TreatAnswersTogether(const QString& res, const BatchResponses& responses, bool ok,
                                                  bool throwexception, std::shared_ptr<IProgressPopup> DownloadPopup,
                                                  SendState* state, std::vector<bool>* answered);
};
