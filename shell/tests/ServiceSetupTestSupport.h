#pragma once
// The service set-up page against the stand-in server with the sample company: deployment
// settings pointing at it, the effective service read from the master file as the till does, a
// content frame with the pages the set-up leads to, and a task registry that only records.

#include "BackgroundTasks.h"
#include "BcTestServer.h"
#include "ContentFrame.h"
#include "FakeBc.h"
#include "Navigation.h"
#include "RecordingBatchUi.h"
#include "RecordingTaskRegistry.h"
#include "RegisterSets.h"
#include "SalesPerson.h"
#include "ServiceSettings.h"
#include "ServiceSetupPage.h"
#include "SyncSupport.h"

#include <QCoreApplication>

// The sample company, started before the environment that points at it.
struct SampleServer {
    SampleServer()
    {
        server.LoadFixture(fakebc::FakeBc::SampleFixture());
        fakebc::RegisterCashRegisterSets(server);
        server.Start();
    }
    ~SampleServer()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
    }
    QString Base() const { return QString::fromStdString(server.BaseUrl()); }
    QString OnPremBase() const { return QString::fromStdString(server.OnPremBaseUrl()); }
    QString DirectoryId() const { return QString::fromStdString(server.GetCredentials().directoryId); }
    QString Password() const { return QString::fromStdString(server.GetCredentials().password); }
    QString CompanyId() const { return QString::fromStdString(server.Companies()[0]["id"].get<std::string>()); }
    fakebc::FakeBc server;
};

class SetupEnvironment {
public:
    // `store` replaces the in-memory credential store; the installation's sign-in secret is then
    // not read beforehand (the page meets the store as the till's start left it).
    explicit SetupEnvironment(const SampleServer& sample, std::shared_ptr<ICredentialStore> store = nullptr)
        : env(sample.Base(), QString::fromStdString(sample.server.GetCredentials().clientId),
              QString::fromStdString(sample.server.GetCredentials().clientSecret))
    {
        Context& ctx = *env.ctx;
        ctx.Provide(std::make_shared<BcServiceSettingsSource>([]() -> std::optional<ServiceConnection> {
            const auto settings = ServiceSettings::GetServiceSettings();
            if (!settings) return std::nullopt;
            return ToConnection(*settings);
        }));
        ctx.Provide<IBatchUi>(batchUi);
        ctx.Provide<IBackgroundTaskRegistry>(tasks);
        ProvideMainPageNavigation(ctx, frame);
        for (const QString& name : {Pages::HomePage, Pages::SettingsPage})
            frame->RegisterPage(name, QUrl::fromLocalFile(TILL_SHELL_TEST_QML_DIR "/PlainTestPage.qml"));
        RegisterServiceSetupPage(*frame);
        if (store) ctx.Provide<ICredentialStore>(store);
        else RunTask(SalesPerson::LoadSignInSecret());
    }

    BcTestEnvironment env; // first: its context is installed before the rest, removed after
    std::shared_ptr<RecordingBatchUi> batchUi = std::make_shared<RecordingBatchUi>();
    std::shared_ptr<RecordingTaskRegistry> tasks = std::make_shared<RecordingTaskRegistry>();
    std::shared_ptr<ContentFrame> frame = std::make_shared<ContentFrame>();
};
