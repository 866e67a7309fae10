#include "DraftReceiptSync.h"

#include "BatchEngine.h"
#include "BcJson.h"
#include "DraftReceipt.h"
#include "RecordHandlers.h"
#include "ServiceSettings.h"

namespace {

// The deletion of the quote on the server: true when the batch succeeded.
QCoro::Task<bool> DeleteOnServer(QString receiptId)
{
    // The key goes into the address of the request: only a GUID is accepted.
    if (!OData::IsGuid(receiptId)) co_return false;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return false;
    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("DELETE"), OrvaneAPIs::draftReceipts,
                                               QStringLiteral("(") + receiptId + QStringLiteral(")"),
                                               settings->Companyid, std::nullopt, receiptId));
    const BatchHandlers handlers = RecordHandlers();
    std::shared_ptr<IProgressPopup> noPopup;
    const bool ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, noPopup, 600);
    co_return ok;
}

} // namespace

QCoro::Task<void> DraftReceiptSync::DeleteDraftReceipt(QString receiptId)
{
    const auto quote = ORCRealmConfig::realm()->Find<DraftReceipt>(receiptId);
    if (!quote) co_return;
    if (quote->No != receiptId) {
        // A failure is reported by the batch engine; a quote still on the server comes back
        // with the next download.
        const bool deleted = co_await DeleteOnServer(receiptId);
        static_cast<void>(deleted);
    }
    DraftReceipt::DeleteDraftReceiptLocally(receiptId);
}
