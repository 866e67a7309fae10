/*
 * Connects the context's services to the store's records. The identity and the file handle are
 * provided as functions, so their values are looked up at the time of a call, not when
 * ProvideStoreServices runs.
 */
#include "StoreServices.h"

#include "BackgroundTaskLog.h"
#include "CashRegister.h"
#include "ORCRealmConfig.h"
#include "ServiceSettings.h"
#include "Telemetry.h"
#include "ToolsFormat.h"

void BackgroundTaskLogSink::Write(const QString& request, const std::optional<QString>& response,
                                  const QString& exception)
{
    BackgroundTaskLog::CreateLog(request, response, exception);
}

void ProvideStoreServices(Context& context)
{
    context.Provide(std::make_shared<AppInsightsHelper::TelemetryIdentity>([]() -> std::optional<TelemetryServiceIds> {
        const auto settings = ServiceSettings::GetServiceSettings();
        // Without a service set up there is no identity, rather than one with empty ids.
        if (!settings) return std::nullopt;
        return TelemetryServiceIds{settings->MicrosoftAzureID, settings->EnvironmentName, settings->Companyid};
    }));
    context.Provide(std::make_shared<StoreHandle>([] { return ORCRealmConfig::realm(); }));
    context.Provide<ISyncLog>(std::make_shared<BackgroundTaskLogSink>());
    context.Provide(std::make_shared<Tools::CurrencySymbolSource>(CashRegister::GetSelectedCurrencySymbol));
}
