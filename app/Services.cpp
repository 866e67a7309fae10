#include "Services.h"

#include "ActionServices.h"
#include "App.h"
#include "Async.h"
#include "AutoLogoutTimer.h"
#include "BackgroundTasks.h"
#include "ClientServices.h"
#include "Clock.h"
#include "Config.h"
#include "CoreServices.h"
#include "CustomerServices.h"
#include "DataProvider.h"
#include "DataSync.h"
#include "DeviceServices.h"
#include "Item.h"
#include "Platform.h"
#include "PrintingServices.h"
#include "Questionnaires.h"
#include "QuitGuard.h"
#include "ReceiptPageVM.h"
#include "RegisterServices.h"
#include "ScreenServices.h"
#include "ServiceSetupPage.h"
#include "ShellServices.h"
#include "StoreServices.h"
#include "SyncServices.h"
#include "Telemetry.h"
#include "ToolsDialogs.h"
#include "TpePayment.h"
#include "UpdateCheck.h"

#include <QPointer>
#include <QQuickWindow>

namespace {

// The timers of the context being assembled (the system's until a test gives others).
ITimerFactory& TimersOf(Context& context)
{
    const auto timers = context.Find<ITimerFactory>();
    return timers ? *timers : *Time::SystemTimers();
}

} // namespace

bool SynchronisationRunning()
{
    return Config::taskRunning.IsHeldBy(LockHolder::Background) || DataSync::PushLock().IsLocked()
        || Tools::DownloadPopup() != nullptr;
}

void ProvideSystemServices(Context& context)
{
    ProvideCoreServices(context);
}

void ConnectServices(Context& context)
{
    // Each library's services, from the lowest layer up: a library's may use those provided
    // before it (the register's and the screens' pages go into the shell's content frame).
    ProvideStoreServices(context);
    ProvideClientServices(context);
    ProvideSyncServices(context);
    // The two steps of the background run that the task scheduler starts.
    context.Provide(std::make_shared<BackgroundPosting>(DataSync::UpdateOnlyDataToPost));
    context.Provide(std::make_shared<BackgroundDownload>(DataSync::BackgroundUpdateLocalData));
    // The background tasks run inside the process; a firing goes to the application object
    // (which raises its end signal), or straight to the run where there is none.
    const auto network = context.Find<INetworkState>();
    context.Provide<IBackgroundTaskRegistry>(std::make_shared<BackgroundTaskScheduler>(
        TimersOf(context), network ? network : Platform::SystemNetworkState(),
        [](QString taskName, std::shared_ptr<CancellationSource> cancel) -> QCoro::Task<void> {
            if (auto* app = qobject_cast<App*>(QCoreApplication::instance()))
                return app->OnBackgroundActivated(std::move(taskName), std::move(cancel));
            return App::BackgroundRun(std::move(taskName), std::move(cancel), nullptr);
        }));
    ProvideDeviceServices(context);
    ProvidePrintingServices(context);
    ProvideShellServices(context);
    ProvideCustomerServices(context);
    ProvideActionServices(context);
    ProvideRegisterServices(context);
    ProvideScreenServices(context);
    // The validation's questionnaire step: the customers' questionnaire, which the screens do not
    // know, in the screens' step.
    context.Provide(std::make_shared<ProfileQuestionnaireStep>(Questionnaires::CheckProfileQuestionnaire));
}

void ConnectMainWindow(Context& context, QQuickWindow& window)
{
    // Closing the window waits for a synchronisation under way; the till's own exit goes
    // through the same guard.
    QPointer<QQuickWindow> guarded(&window);
    auto quitGuard = std::make_shared<QuitGuard>(
        SynchronisationRunning,
        [guarded] {
            if (guarded) guarded->close();
        },
        TimersOf(context));
    window.installEventFilter(quitGuard.get());
    context.Provide(quitGuard);
    context.Provide(std::make_shared<Tools::ApplicationExit>([guard = std::weak_ptr<QuitGuard>(quitGuard)] {
        if (const auto g = guard.lock()) g->Exit();
    }));
    // Any key or pointer move in a window of the till restarts the automatic sign-out.
    auto activity = std::make_shared<ActivityFilter>(context.Shared<AutoLogoutTimer>());
    QCoreApplication::instance()->installEventFilter(activity.get());
    context.Provide(activity);
}

const std::vector<OptionalService>& OptionalServices()
{
    static const std::vector<OptionalService> table{
        {typeid(LocalDataLocation), "the desktop's application data folder; tests give a folder of their own"},
        {typeid(BcTiming), "the client's standard time-outs and token retry pauses; tests shorten them"},
        {typeid(TerminalTiming), "three minutes' wait for a cancelled card request's answer; tests shorten it"},
        {typeid(BcPageBounds), "the client's standard bounds of the page loops; tests lower them"},
        {typeid(EmbeddedServerConfig), "the server configuration embedded in the program's resources"},
        {typeid(RunningAppVersion), "the program's own version"},
        {typeid(ItemRebuildObserver), "nothing is called during the items' relation rebuild; tests observe it"},
        {typeid(ServiceSetupPrefill), "empty set-up boxes; only the demo start fills them"},
        {typeid(Async::FailureHandler),
         "the application object's (App's constructor), which shows the failure; without one it is logged"},
    };
    return table;
}
