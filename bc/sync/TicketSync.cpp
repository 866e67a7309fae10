#include "TicketSync.h"

#include "Async.h"
#include "BatchEngine.h"
#include "BcJson.h"
#include "Config.h"
#include "RecordHandlers.h"
#include "ServiceSettings.h"
#include "SyncSupport.h"

namespace CashRegisterReceiptHeaderSync {

namespace {

QCoro::Task<void> SendNotAwaited(QString ticketId, SendByEmailCodes sendByEmail)
{
    co_await SendByEmailRequest(ticketId, sendByEmail);
}

} // namespace

void PATCHSendByEmail(const QString& ticketId, SendByEmailCodes sendByEmail)
{
    Async::Start(SendNotAwaited(ticketId, sendByEmail));
}

QCoro::Task<bool> SendByEmailRequest(QString ticketId, SendByEmailCodes sendByEmail)
{
    // The key goes into the address of the request: only a GUID is accepted.
    if (!OData::IsGuid(ticketId)) co_return false;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return false;
    BatchRequests batch;
    const nlohmann::ordered_json body = {{"sendByEmail", SendByEmailCodeText(sendByEmail).toStdString()},
                                         {"deviceId", Config::UniqueDeviceId.toStdString()}};
    batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::receipts,
                                               QStringLiteral("(%1)").arg(ticketId), settings->Companyid, body,
                                               ticketId));
    BatchHandlers handlers = RecordHandlers();
    // The answer to an e-mail request changes nothing here; the ticket answers of the posting
    // runs, once registered, take it like any answer of the set.
    if (!handlers.IsRegistered(OrvaneAPIs::receipts))
        handlers.Register(OrvaneAPIs::receipts, [](const QString&, const nlohmann::json&, const TreatArgs&) {});
    const bool ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, nullptr, 600);
    co_return ok;
}

} // namespace CashRegisterReceiptHeaderSync
