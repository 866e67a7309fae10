#pragma once
// Sets the client up against a started stand-in server as an on-premises service with basic
// credentials, with the effective service read from the master file as the till does.

#include "DataProvider.h"
#include "FakeBc.h"
#include "ORCRealmConfig.h"
#include "RecordingBatchUi.h"
#include "RecordingSyncLog.h"
#include "ServiceSettings.h"
#include "SyncSupport.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>
#include <string>

// The stand-in server's fixture of an on-premises service (user DEMO) with one company and the
// entity sets `sets` of the till's API.
inline nlohmann::json ServerFixture(const std::string& directoryId, const std::string& companyId, nlohmann::json sets)
{
    return {{"service",
             {{"directoryId", directoryId},
              {"environment", "Production"},
              {"onPremTenant", "default"},
              {"onPremPath", "/BC"},
              {"user", "DEMO"},
              {"password", "demo-password"},
              {"clientId", "client"}}},
            {"companies", {{{"id", companyId}, {"name", "CRONUS"}, {"displayName", "Cronus"}}}},
            {"entitySets", {{companyId, {{"ziduvazodadezi", std::move(sets)}}}}}};
}

// Stores a service-settings record for the server's on-premises address and `companyId`, and
// gives the client (through the test's context) its password, the effective service, a
// recording synchronisation log and a recording $batch interface.
inline void ConnectToServer(Context& ctx, fakebc::FakeBc& server, const QString& settingsId, const QString& companyId)
{
    ctx.Provide(std::make_shared<BcPasswordSource>(
        [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("demo-password"); }));
    ctx.Provide(std::make_shared<BcServiceSettingsSource>([]() -> std::optional<ServiceConnection> {
        const auto settings = ServiceSettings::GetServiceSettings();
        if (!settings) return std::nullopt;
        return ToConnection(*settings);
    }));
    ctx.Provide<ISyncLog>(std::make_shared<RecordingSyncLog>());
    ctx.Provide<IBatchUi>(std::make_shared<RecordingBatchUi>());
    auto settings = std::make_shared<ServiceSettings>();
    settings->Id = settingsId;
    settings->BaseUrl = QString::fromStdString(server.OnPremBaseUrl());
    settings->CompanyUrl = QString::fromStdString(server.OnPremCompanyUrl());
    settings->Tenant = "default";
    settings->Username = "DEMO";
    settings->Companyid = companyId;
    settings->LastModification = QDateTime::currentDateTimeUtc();
    auto master = ORCRealmConfig::MasterRealm();
    master->Write([&] { master->Add(settings); });
}

// Stops the server once the requests' network clients are gone (their open connections would
// keep it waiting).
inline void DisconnectFromServer(fakebc::FakeBc& server)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.Stop();
}
