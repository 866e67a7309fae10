#include "RecordHandlers.h"

#include "BatchEngine.h"
#include "BatchRecords.h"
#include "CashEntrySync.h"
#include "ContactSync.h"
#include "DecodedRecords.h"
#include "DraftReceiptSync.h"
#include "InvoiceSync.h"
#include "Item.h"
#include "ItemSync.h"
#include "ORCRealmConfig.h"
#include "PriceListLine.h"
#include "Query.h"
#include "QuestionnaireSync.h"
#include "ReferenceTables.h"
#include "RegisterDataSync.h"
#include "ServiceSettings.h"
#include "TicketSync.h"

namespace {

void AddRegisterDataHandlers(BatchHandlers& handlers)
{
    handlers.Register(OrvaneAPIs::cashRegisters,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          CashRegisterSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
    handlers.Register(OrvaneAPIs::cashRegisterPostingGroups,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          CashRegisterEntriesCategorySync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
    handlers.Register(OrvaneAPIs::reasonCodes,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          ReasonCodeSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
}

void AddContactHandlers(BatchHandlers& handlers)
{
    handlers.Register(OrvaneAPIs::contacts,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          ContactSync::TreatResponse(method, body, args.stamp, args.localKey, args.throwexception);
                      });
    handlers.Register(OrvaneAPIs::contactNotes,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          ContactNotesSync::TreatResponse(method, body, args.stamp, args.localKey, args.throwexception);
                      });
    handlers.Register(
        OrvaneAPIs::salutationsv2,
        [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
            SalutationSync::TreatResponse(method, body, args.stamp, args.localKey);
        },
        [](const QString& lastsync) {
            // The salutations that a complete download did not bring again.
            auto db = ORCRealmConfig::realm();
            db->Write([&] { db->All<Salutation>().Where(Store::Field(&Salutation::lastsync) != lastsync).Remove(); });
        });
    handlers.Register(OrvaneAPIs::countries,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          CountryRegionSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
    handlers.Register(OrvaneAPIs::postCodes,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          PostCodeSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
    handlers.Register(OrvaneAPIs::customerPriceGroups,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          CustomerPriceGroupSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
    handlers.Register(OrvaneAPIs::customerDiscountGroups,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          CustomerDiscountGroupSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
    handlers.Register(OrvaneAPIs::questionnaires,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          QuestionnaireSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
}

void AddItemHandlers(BatchHandlers& handlers)
{
    handlers.Register(OrvaneAPIs::items, [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
        ItemSync::TreatResponse(method, body, args.stamp, args.localKey, args.throwexception,
                                DecodedRecordsOf<Item>(args.decoded));
    });
    handlers.SetDecoder(OrvaneAPIs::items, RecordsDecoder<Item>());
    handlers.Register(OrvaneAPIs::itemReferences,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          ItemCrossReferenceSync::TreatResponse(method, body, args.stamp, args.localKey,
                                                                DecodedRecordsOf<ItemCrossReference>(args.decoded));
                      });
    handlers.SetDecoder(OrvaneAPIs::itemReferences, RecordsDecoder<ItemCrossReference>());
}

void AddPriceHandlers(BatchHandlers& handlers)
{
    handlers.Register(
        OrvaneAPIs::priceListLines,
        [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
            PriceListLineSync::TreatResponse(method, body, args.stamp, args.localKey,
                                             DecodedRecordsOf<PriceListLine>(args.decoded));
        },
        [](const QString& lastsync) { PriceListLine::Purge(lastsync); });
    handlers.SetDecoder(OrvaneAPIs::priceListLines, RecordsDecoder<PriceListLine>());
    handlers.Register(OrvaneAPIs::vatPostingSetup,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          VATPostingSetupSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
    handlers.Register(OrvaneAPIs::genPostingSetup,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          GeneralPostingSetupSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
}

void AddQuoteHandlers(BatchHandlers& handlers)
{
    handlers.Register(
        OrvaneAPIs::draftReceipts,
        [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
            DraftReceiptSync::TreatResponse(method, body, args.stamp, args.newQuoteId, args.localKey);
        },
        [](const QString& lastsync) { DraftReceiptSync::PurgeNotSynced(lastsync); });
    auto download = std::make_shared<DraftReceiptLineSync::LinesDownload>();
    handlers.Register(OrvaneAPIs::draftReceiptLines,
                      [download](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          DraftReceiptLineSync::TreatResponse(method, body, args.localKey, args.stamp, download);
                      });
    handlers.Register(OrvaneAPIs::draftReceiptPrint,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          DraftReceiptPrintsSync::TreatResponse(method, body, args.stamp);
                      });
}

void AddCashEntryHandlers(BatchHandlers& handlers)
{
    handlers.Register(OrvaneAPIs::cashRegisterEntries,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          CashRegisterEntriesSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
}

void AddTicketHandlers(BatchHandlers& handlers)
{
    handlers.Register(OrvaneAPIs::receipts,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          CashRegisterReceiptHeaderSync::TreatResponse(method, body, args.stamp, args.localKey);
                      });
    handlers.Register(OrvaneAPIs::receiptInvoices,
                      [](const QString& method, const nlohmann::json& body, const TreatArgs& args) {
                          ReceiptInvoicesSync::TreatResponse(method, body, args.stamp);
                      });
}

} // namespace

BatchHandlers RecordHandlers()
{
    BatchHandlers handlers;
    AddRegisterDataHandlers(handlers);
    AddContactHandlers(handlers);
    AddItemHandlers(handlers);
    AddPriceHandlers(handlers);
    AddQuoteHandlers(handlers);
    AddCashEntryHandlers(handlers);
    AddTicketHandlers(handlers);
    return handlers;
}

QCoro::Task<void> GetRecordByKey(OrvaneAPIs set, QString key)
{
    if (!OData::IsGuid(key)) co_return;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return;
    BatchRequests batch;
    batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("GET"), set, QStringLiteral("(") + key + QStringLiteral(")"),
                                               settings->Companyid));
    const BatchHandlers handlers = RecordHandlers();
    const std::shared_ptr<IProgressPopup> noPopup;
    const bool ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, true, noPopup, 600);
    static_cast<void>(ok);
}
