#include "LoyaltySync.h"

#include "Async.h"
#include "BcErrors.h"
#include "BcJson.h"
#include "Cancellation.h"
#include "Clock.h"
#include "Config.h"
#include "DataProvider.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "ServiceSettings.h"

namespace {

// One read of a loyalty entity set into the stamp `lastsync`; the purge runs once, after the last
// page (one without next link) of an unfiltered read. An empty answer ends the read, with success
// but without the purge when it stands in place of an announced page.
template <class T>
QCoro::Task<BaseResult> ReadSet(LoyaltyAPIs api, QString className, ServiceSettings serviceSettings, QString lastsync,
                                QString filter, std::shared_ptr<CancellationSource> cts)
{
    std::exception_ptr failure;
    try {
        const std::optional<ServiceConnection> connection = ToConnection(serviceSettings);
        const int maxPages = DataProvider::PageBounds().maxPages;
        auto db = ORCRealmConfig::realm();
        QString nextlink;
        bool complete = false;
        int pages = 0;
        do {
            if (cts && cts->IsCancellationRequested()) throw OperationCanceledException();
            if (pages >= maxPages) throw InvalidOperationException(Config::TooManyPages.arg(maxPages));
            const QString method = QStringLiteral("GET");
            const QString pageFilter = nextlink.isEmpty() ? filter : QString();
            const std::optional<nlohmann::ordered_json> noBody;
            const QString text = co_await DataProvider::CreateAndSendRequestAsync(
                api, APIVersions::V1, BCApplications::varnelreward, method, connection, pageFilter, nextlink, noBody);
            ++pages;
            if (text.isEmpty()) break;
            const nlohmann::json page = nlohmann::json::parse(text.toStdString());
            BcJson::RequireReadableDepth(page);
            const nlohmann::json* values = CollectionValues(page);
            if (!values) break;
            StoreDownloadedPage<T>(*db, page, &T::lastsync, lastsync);
            nextlink = EnvelopeNextLink(page);
            complete = BcJson::IsBlank(nextlink);
        } while (!BcJson::IsBlank(nextlink));
        // Only now that every page is in: what this download did not bring goes.
        if (complete && BcJson::IsBlank(filter))
            db->Write([&] { db->All<T>().Where(Store::Field(&T::lastsync) != lastsync).Remove(); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return ReadFailed(failure, className, cts);
    co_return BaseResult{true, QString()};
}

QCoro::Task<void> ReadCustomerNotAwaited(ServiceSettings settings, QString filter)
{
    co_await LoyaltyCustomerSync::Read(settings, QString(), filter);
}

} // namespace

QCoro::Task<BaseResult> LoyaltyCustomerSync::Read(ServiceSettings serviceSettings, QString lastsync, QString filter,
                                                  std::shared_ptr<CancellationSource> cts)
{
    return ReadSet<LoyaltyCustomer>(LoyaltyAPIs::customers, QStringLiteral("LoyaltyCustomer"),
                                    std::move(serviceSettings), std::move(lastsync), std::move(filter), std::move(cts));
}

QString LoyaltyCustomerSync::CustomerFilter(const QString& customerNo)
{
    return QStringLiteral("$filter=no eq ") + OData::Literal(customerNo);
}

void LoyaltyCustomerSync::StartCustomerRead(const QString& customerNo)
{
    if (customerNo.isEmpty() || !LoyaltySetup::IsLoyaltyEnabled()) return;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) return;
    Async::Start(ReadCustomerNotAwaited(*settings, CustomerFilter(customerNo)));
}

QCoro::Task<BaseResult> LoyaltyItemSync::Read(ServiceSettings serviceSettings, QString lastsync, QString filter,
                                              std::shared_ptr<CancellationSource> cts)
{
    return ReadSet<LoyaltyItem>(LoyaltyAPIs::items, QStringLiteral("LoyaltyItem"), std::move(serviceSettings),
                                std::move(lastsync), std::move(filter), std::move(cts));
}

QCoro::Task<BaseResult> LoyaltySetupSync::Read(ServiceSettings serviceSettings, QString lastsync, QString filter,
                                               std::shared_ptr<CancellationSource> cts)
{
    return ReadSet<LoyaltySetup>(LoyaltyAPIs::setup, QStringLiteral("LoyaltySetup"), std::move(serviceSettings),
                                 std::move(lastsync), std::move(filter), std::move(cts));
}

QCoro::Task<LoyaltySync::DownloadResults> LoyaltySync::Download(QString lastsync)
{
    if (lastsync.isEmpty()) lastsync = Time::Clock().Now().toString(QStringLiteral("ddMMyyyyHHmmss"));
    DownloadResults results;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) {
        const BaseResult missing{false, QStringLiteral("No service settings")};
        co_return DownloadResults{missing, missing, missing};
    }
    // The three reads run together; each one's failure stays in its result.
    const QString itemsFilter = QStringLiteral("$filter=payableInPoints eq true");
    auto setup = LoyaltySetupSync::Read(*settings, lastsync);
    auto customers = LoyaltyCustomerSync::Read(*settings, lastsync);
    auto items = LoyaltyItemSync::Read(*settings, lastsync, itemsFilter);
    results.setup = co_await setup;
    results.customers = co_await customers;
    results.items = co_await items;
    co_await LoyaltyItem::UpdateItemsPayableInPoints();
    co_return results;
}
