#pragma once
// What travels of the loyalty data (the loyalty API group): the downloads of the customers'
// accounts, the loyalty items and the set-up, the loyalty step of a full download, and the
// single read of one customer's account that a change of customer starts.

#include "Loyalty.h"
#include "SyncSupport.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class CancellationSource;
struct ServiceSettings;

// Each Read downloads one entity set page by page, each page stored in one write transaction
// with the stamp `lastsync` (added or replaced by key). An unfiltered read that came to its last
// page then removes the records of the type that it did not bring (another stamp): a read that
// fails on a page removes nothing, and a filtered read never removes. A failure sends its
// telemetry event and is thrown again when `cts` is given, else returned in the result.
namespace LoyaltyCustomerSync {
QCoro::Task<BaseResult> Read(ServiceSettings serviceSettings, QString lastsync, QString filter = {},
                             std::shared_ptr<CancellationSource> cts = nullptr);
// The filter of the single read of the account of `customerNo`.
QString CustomerFilter(const QString& customerNo);
// Starts, without awaiting it, the single read of the account of `customerNo` when loyalty is
// enabled and the service is set up; nothing looks at its result.
void StartCustomerRead(const QString& customerNo);
} // namespace LoyaltyCustomerSync

namespace LoyaltyItemSync {
QCoro::Task<BaseResult> Read(ServiceSettings serviceSettings, QString lastsync, QString filter = {},
                             std::shared_ptr<CancellationSource> cts = nullptr);
} // namespace LoyaltyItemSync

namespace LoyaltySetupSync {
QCoro::Task<BaseResult> Read(ServiceSettings serviceSettings, QString lastsync, QString filter = {},
                             std::shared_ptr<CancellationSource> cts = nullptr);
} // namespace LoyaltySetupSync

namespace LoyaltySync {
// The results of the three reads of a loyalty download.
struct DownloadResults {
    BaseResult setup;
    BaseResult customers;
    BaseResult items;
};
// The loyalty step of a full download: the set-up, every customer account and the loyalty items
// payable in points read together into the stamp `lastsync` (empty: now, "ddMMyyyyHHmmss"),
// then the items' flags copied. A failed read leaves its records as they were (the set-up
// included) and does not stop the step: its result says so, the synchronisation goes on.
QCoro::Task<DownloadResults> Download(QString lastsync = {});
} // namespace LoyaltySync
