#include "RegisterDataSync.h"

#include "BatchEngine.h"
#include "CashRegister.h"
#include "Config.h"
#include "DataProvider.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "ReasonCode.h"
#include "RecordHandlers.h"
#include "RegisterComments.h"
#include "ServiceSettings.h"
#include "SyncSupport.h"

#include <QUuid>

namespace {

bool IsGuid(const QString& text)
{
    const QUuid uuid(text);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive) == 0;
}

// The elements of a downloaded list stored (added or replaced by key), the list pointing at the
// live records.
template <class T>
void StoreList(Store::Database& db, Store::List<T>& list)
{
    for (auto& link : list) {
        // The downloaded elements are plain values: a copy of each is stored.
        if (const T* element = link.get()) link = db.AddOrUpdate(std::make_shared<T>(*element));
    }
}

void StoreRegisterPage(const nlohmann::json& Body, const QString& lastsync)
{
    auto db = ORCRealmConfig::realm();
    const auto& values = EnvelopeValues(Body);
    const bool lastPage = EnvelopeNextLink(Body).isEmpty();
    std::vector<std::shared_ptr<CashRegister>> downloaded;
    downloaded.reserve(values.size());
    std::vector<SalesPerson*> people;
    for (const auto& value : values) {
        auto cashRegister = std::make_shared<CashRegister>();
        Store::FromJson(value, *cashRegister, CashRegister::Class());
        for (auto& link : cashRegister->cashRegisterSalespeople)
            if (auto* person = link.get()) people.push_back(person);
        downloaded.push_back(std::move(cashRegister));
    }
    // The clear sign-in codes are replaced by their hashes before anything is stored.
    SalesPerson::HashIdentifiers(people);

    const auto connected = SalesPerson::GetConnectedSalesPerson();
    const auto selected = CashRegister::GetCashRegisterSelected();
    const QString connectedCode = connected ? connected->Code : QString();
    const QString connectedRegister = connected ? connected->CashRegisterCode : QString();
    const QString selectedCode = selected ? selected->Code : QString();

    db->Write([&] {
        for (auto& cashRegister : downloaded) {
            cashRegister->IsSelect = selected && selectedCode == cashRegister->Code;
            if (connected && cashRegister->Code == connectedRegister) {
                for (auto& link : cashRegister->cashRegisterSalespeople) {
                    auto* person = link.get();
                    if (person && person->Code == connectedCode) {
                        person->IsSelected = true;
                        break;
                    }
                }
            }
            const bool hasPaymentMethods = !cashRegister->cashRegisterPaymentMethods.empty();
            for (auto& link : cashRegister->cashRegisterPaymentMethods) {
                if (auto* method = link.get()) {
                    method->LibelleList = method->Libelle;
                    method->LastSync = lastsync;
                }
            }
            for (auto& link : cashRegister->cashRegisterSalespersonPermissions)
                if (auto* permission = link.get()) permission->lastsync = lastsync;
            cashRegister->lastsync = lastsync;

            StoreList(*db, cashRegister->cashRegisterComments);
            StoreList(*db, cashRegister->cashRegisterPaymentMethods);
            StoreList(*db, cashRegister->cashRegisterSalespeople);
            // A salesperson dropped from the register's list must no longer sign in there.
            std::vector<QString> kept;
            for (const auto& link : cashRegister->cashRegisterSalespeople)
                if (const auto* person = link.get()) kept.push_back(person->Id);
            db->All<SalesPerson>()
                .Where(Store::Field(&SalesPerson::CashRegisterCode) == cashRegister->Code
                       && !Store::Field(&SalesPerson::Id).In(kept))
                .Remove();
            StoreList(*db, cashRegister->cashRegisterSalespersonPermissions);
            db->AddOrUpdate(cashRegister);
            // After the register's methods carry the stamp in the store, so that the methods
            // kept stay the same live records.
            if (hasPaymentMethods) PaymentMethod::DeletePaymentMethodsNotSynced(lastsync);
        }
        // The rights follow the whole run: those it did not bring go once its last page is in,
        // so that a later page never removes the rights of an earlier one.
        if (lastPage)
            db->All<CashRegisterSalespersonPermission>()
                .Where(Store::Field(&CashRegisterSalespersonPermission::lastsync) != lastsync)
                .Remove();
    });
}

} // namespace

void CashRegisterSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                                     const QString&)
{
    RequireBody(Body);
    if (requestMethod == QStringLiteral("GET")) {
        StoreRegisterPage(Body, lastsync);
    } else if (requestMethod == QStringLiteral("PATCH")) {
        if (!Body.is_object()) return;
        const auto id = Body.find("id");
        const QString answerId = id != Body.end() && id->is_string() ? QString::fromStdString(id->get<std::string>())
                                                                     : QString();
        CashRegister::Unselect();
        auto db = ORCRealmConfig::realm();
        if (auto stored = answerId.isEmpty() ? nullptr : db->Find<CashRegister>(answerId))
            db->Write([&] { stored->IsSelect = true; });
    } else {
        NotImplementedMethod(requestMethod);
    }
}

QCoro::Task<bool> CashRegisterSync::PatchCashRegisterDeviceId(QString selectedCRId,
                                                              std::shared_ptr<IProgressPopup> DownloadPopup)
{
    co_await Config::LogDebug(QStringLiteral("PatchCashRegisterDeviceId"));
    // The key goes into the address of the request: only a GUID is accepted.
    if (!IsGuid(selectedCRId)) co_return false;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return false;
    if (DownloadPopup) DownloadPopup->SetTitle(Config::DownloadingTitle);
    BatchRequests batch;
    nlohmann::ordered_json body = {{"deviceId", Config::UniqueDeviceId.toStdString()}};
    batch.Add(BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::cashRegisters,
                                               QStringLiteral("(") + selectedCRId + QStringLiteral(")"),
                                               settings->Companyid, body, selectedCRId));
    const BatchHandlers handlers = RecordHandlers();
    const bool ok = co_await BatchEngine::CutRequestsAndSend(std::move(batch), handlers, DownloadPopup != nullptr,
                                                             DownloadPopup, 600);
    co_return ok;
}

void CashRegisterEntriesCategorySync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body,
                                                    const QString& lastsync, const QString&)
{
    TreatGetResponse<CashRegisterEntriesCategory>(*ORCRealmConfig::realm(), requestMethod, Body,
                                                  &CashRegisterEntriesCategory::lastsync, lastsync);
}

namespace {

// Each code of the pages is added as a new record (its key is local), then the codes of earlier
// downloads go, in one write: a read that fails on the way changes nothing.
void StoreReasonPages(const std::vector<nlohmann::json>& pages, const QString& lastsync)
{
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        for (const auto& page : pages)
            for (const auto& value : EnvelopeValues(page)) {
                auto code = std::make_shared<ReasonCode>();
                Store::FromJson(value, *code, ReasonCode::Class());
                code->lastsync = lastsync;
                db->Add(code);
            }
        db->All<ReasonCode>().Where(Store::Field(&ReasonCode::lastsync) != lastsync).Remove();
    });
}

} // namespace

QCoro::Task<BaseResult> ReasonCodeSync::Read(ServiceSettings serviceSettings, QString lastsync, QString filter,
                                             std::shared_ptr<CancellationSource> cts)
{
    auto pages = std::make_shared<std::vector<nlohmann::json>>();
    const auto keepPage = [pages](const nlohmann::json& page) {
        pages->push_back(page);
        return true;
    };
    std::exception_ptr failure;
    try {
        const std::optional<ServiceConnection> connection = ToConnection(serviceSettings);
        const DataProvider::PageHandler handler = keepPage;
        co_await DataProvider::ReadPages(OrvaneAPIs::reasonCodes, connection, filter, 5000, cts, handler);
        StoreReasonPages(*pages, lastsync);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return ReadFailed(failure, QStringLiteral("ReasonCode"), cts);
    co_return BaseResult{true, QString()};
}

void ReasonCodeSync::TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                                   const QString&)
{
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    RequireBody(Body);
    StoreReasonPages({Body}, lastsync);
}
