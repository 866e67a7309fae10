#include "SyncSupport.h"

#include "Cancellation.h"
#include "Telemetry.h"

ServiceConnection ToConnection(const ServiceSettings& settings)
{
    return ServiceConnection{settings.Id,        settings.BaseUrl,         settings.CompanyUrl,       settings.OAuth,
                             settings.Companyid, settings.EnvironmentName, settings.MicrosoftAzureID, settings.Tenant,
                             settings.Username};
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
