#include "SyncSupport.h"

#include "Cancellation.h"
#include "DataProvider.h"
#include "Telemetry.h"

namespace {

class ReadCancelledError : public std::runtime_error {
public:
    ReadCancelledError() : std::runtime_error("L'opération a été annulée.") {}
};

// Far more pages than any entity set has: a server that keeps sending next links ends here.
constexpr int kMaxPages = 100000;

} // namespace

ServiceConnection ToConnection(const ServiceSettings& settings)
{
    return ServiceConnection{settings.Id,          settings.BaseUrl,         settings.CompanyUrl,
                             settings.OAuth,       settings.Companyid,       settings.EnvironmentName,
                             settings.MicrosoftAzureID, settings.Tenant,     settings.Username};
}

QCoro::Task<void> ReadPages(OrvaneAPIs api, ServiceConnection connection, QString filter, int timeout,
                            std::shared_ptr<CancellationSource> cts, PageHandler onPage)
{
    QString nextLink;
    for (int page = 0; page < kMaxPages; ++page) {
        if (cts && cts->IsCancellationRequested()) throw ReadCancelledError();
        // Arguments are locals: g++ 12 frees a temporary built inside a co_await expression twice.
        const QString pageFilter = nextLink.isEmpty() ? filter : QString();
        const QString method = QStringLiteral("GET");
        const QString answer = co_await DataProvider::CreateAndSendRequestAsync(
            api, APIVersions::V1, BCApplications::ziduvazodadezi, method, connection, pageFilter, nextLink, timeout);
        if (answer.isEmpty()) co_return;
        const auto parsed = nlohmann::json::parse(answer.toStdString(), nullptr, false);
        if (!onPage(parsed.is_discarded() ? nlohmann::json(answer.toStdString()) : parsed)) co_return;
        nextLink = EnvelopeNextLink(parsed);
        if (nextLink.isEmpty()) co_return;
    }
    throw Store::StoreError(GetDescription(api) + QStringLiteral(": too many pages"));
}

BaseResult ReadFailed(std::exception_ptr failure, const QString& className,
                      const std::shared_ptr<CancellationSource>& cts)
{
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
    }
    AppInsightsHelper::AITrackEvent(AIEvents::Exception, std::nullopt, std::nullopt, message, className,
                                    QStringLiteral("Read"));
    if (cts) std::rethrow_exception(failure);
    return BaseResult{false, message};
}
