#pragma once
// What travels of the register configuration: the registers' download and the device binding,
// the entry categories' download, the reason codes' read and download.

#include "BatchUi.h"
#include "RecordSupport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>

class CancellationSource;
struct ServiceSettings;

namespace CashRegisterSync {
// The answers of entity set cashRegisters: "GET" (a downloaded page) and "PATCH" (the device
// binding).
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
// Binds this device to the register `selectedCRId` through one $batch PATCH; true when the
// batch succeeded. A key that is not a GUID is refused (false) without a request.
QCoro::Task<bool> PatchCashRegisterDeviceId(QString selectedCRId,
                                            std::shared_ptr<IProgressPopup> DownloadPopup = nullptr);
} // namespace CashRegisterSync

namespace CashRegisterEntriesCategorySync {
// "GET": the answer stored as one page, each category stamped and replaced by id.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
} // namespace CashRegisterEntriesCategorySync

namespace ReasonCodeSync {
// Paged download of every reason code, each page stored as below.
QCoro::Task<BaseResult> Read(ServiceSettings serviceSettings, QString lastsync, QString filter = {},
                             std::shared_ptr<CancellationSource> cts = nullptr);
// "GET": the answer stored as one page.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
} // namespace ReasonCodeSync
