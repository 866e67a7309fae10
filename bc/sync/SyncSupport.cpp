#include "SyncSupport.h"

#include "Cancellation.h"
#include "Config.h"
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
    const QString message = Config::MessageOf(failure);
    AppInsightsHelper::AITrackEvent(AIEvents::Exception, std::nullopt, std::nullopt, message, className,
                                    QStringLiteral("Read"));
    if (cts) std::rethrow_exception(failure);
    return BaseResult{false, message};
}

const nlohmann::json* OwedPages::Open(const nlohmann::json& page)
{
    const nlohmann::json* values = page.is_object() ? CollectionValues(page) : nullptr;
    if (!values || !values->is_array()) {
        found_ = false;
        return nullptr;
    }
    owed_ = false;
    if (values->empty()) {
        found_ = false;
        return nullptr;
    }
    return values;
}

void OwedPages::Close(const nlohmann::json& page)
{
    owed_ = !EnvelopeNextLink(page).isEmpty();
}

std::exception_ptr OwedPages::IncompleteFailure()
{
    return std::make_exception_ptr(std::runtime_error("The answer is empty or unreadable where a page was owed"));
}

void ReportUnreadable(const QString& what, const QString& className, const QString& detail)
{
    AppInsightsHelper::AITrackEvent(AIEvents::Exception, std::nullopt, std::nullopt,
                                    QStringLiteral("Unreadable %1: %2").arg(what, detail), className,
                                    QStringLiteral("TreatResponse"));
}
