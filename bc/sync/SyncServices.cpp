#include "SyncServices.h"

#include "ActivityLog.h"
#include "ActivityLogSync.h"
#include "DataProvider.h"
#include "LoyaltySync.h"
#include "ServiceSettings.h"
#include "SyncSupport.h"
#include "TicketServices.h"

void ProvideSyncServices(Context& context)
{
    context.Provide(std::make_shared<BcServiceSettingsSource>([]() -> std::optional<ServiceConnection> {
        const auto settings = ServiceSettings::GetServiceSettings();
        if (!settings) return std::nullopt;
        return ToConnection(*settings);
    }));
    context.Provide(std::make_shared<BcPasswordSource>([](QString id) -> QCoro::Task<std::optional<QString>> {
        co_return co_await ServiceSettings::GetPassword(id);
    }));
    // The activity log of a ticket that Business Central already has goes at once.
    context.Provide(std::make_shared<ActivityLogSendNow>(ActivityLogSync::SendNow));
    // A change of customer refreshes that customer's loyalty account, without waiting for it.
    context.Provide(std::make_shared<LoyaltyDownloadStarter>(LoyaltyCustomerSync::StartCustomerRead));
}
