/*
 * Starts the till, runs its background synchronisation and turns escaped exceptions into log
 * entries and messages. Launch and BackgroundRun are static and work from their arguments and
 * shared services, while OnLaunched and OnBackgroundActivated add the object's own handler or
 * signal. Errors meet in HandleUnhandled: those caught by notify() and failed navigations come
 * through App_UnhandledException, those of unawaited work through the failure handler put in the
 * context. A background run holds Config::taskRunning as Background, and error handling releases
 * that lock only when the user interface holds it.
 */
#include "App.h"

#include "Async.h"
#include "BackgroundTasks.h"
#include "Config.h"
#include "CredentialStore.h"
#include "Logs.h"
#include "MainPage.h"
#include "RootFrame.h"
#include "SalesPerson.h"
#include "Telemetry.h"
#include "ToolsDialogs.h"
#include "UpdateCheck.h"

#include <QCoro/QCoroTask>

namespace {

// Sets the log extension before anything else of the application object is built.
int& PrepareLogExtension(int& argc)
{
    Logs::ExtLogError = QStringLiteral(".txt");
    return argc;
}

// Takes its parameters by value because it is started without being awaited: references to the
// caller's text or handler could dangle after the first suspension.
QCoro::Task<void> ReportUnhandled(QString text, std::function<void(const QString&, const QString&)> show)
{
    co_await Config::LogDebug(QStringLiteral("App_UnhandledException"));
    co_await ReportError(text, Logs::ErrorPrefix);
    co_await Config::LogDebug(QStringLiteral("App_UnhandledException"), text);
    if (show) show(text, QStringLiteral("UnhandledException"));
}

// No credential store is no fault of the till: the user reads what to install, in French, and
// the error file keeps what the store said.
QCoro::Task<void> ReportStoreMissing(QString text)
{
    co_await ReportError(text, Logs::ErrorPrefix);
    Tools::DetailedError(Credentials::StoreMissingMessage, QString(), QStringLiteral("Erreur"));
}

} // namespace

// The base initialiser's argument is evaluated before QApplication's constructor runs, so the log
// extension is already set there.
App::App(int& argc, char** argv, Context& context) : QApplication(PrepareLogExtension(argc), argv), context_(context)
{
    // Exceptions of the user interface reach App_UnhandledException through notify().
    Config::CreateLocks();
    Config::GetUniqueDeviceId();
    // Failures of work nobody awaited are logged and shown, without touching the locks.
    context_.Provide(std::make_shared<Async::FailureHandler>(
        [this](std::exception_ptr ex) { HandleUnhandled(ex, showError_, false); }));
}

QCoro::Task<void> App::OnLaunched(LaunchArgs args, std::function<void()> activateWindow)
{
    const std::function<void(std::exception_ptr)> navigationFailed = [this](std::exception_ptr failure) {
        App_UnhandledException(failure);
    };
    co_await Launch(context_, args, navigationFailed, activateWindow);
}

QCoro::Task<void> App::Launch(Context& context, LaunchArgs args,
                              std::function<void(std::exception_ptr)> navigationFailed,
                              std::function<void()> activateWindow)
{
    if (!context.Find<TelemetryClient>()) context.Provide<TelemetryClient>(AppInsightsHelper::AIStart());
    SalesPerson::SignOutSalesPersons();
    AppInsightsHelper::AITrackEvent(AIEvents::ApplicationLaunched, std::nullopt, args.previousState);
    auto frame = context.Find<RootFrame>();
    if (!frame) {
        frame = std::make_shared<RootFrame>(navigationFailed);
        context.Provide(frame);
    }
    // A pre-launch leaves the frame in the context without a page, so a later launch finds it,
    // navigates and activates the window.
    if (args.prelaunch) co_return;
    if (!frame->HasPage()) {
        // The flag keeps the try block to the version read alone: an exception from building
        // MainPage is not taken for an unreadable version and leaves Launch.
        bool readable = true;
        try {
            co_await Config::GetMinServerVersion();
        } catch (...) {
            readable = false; // reported by the reading itself
        }
        if (readable) frame->Navigate(RootFrame::MainPage, std::make_shared<MainPage>(context));
        else frame->Navigate(RootFrame::ConnectionNotAllowed, std::make_shared<ConnectionNotAllowedVM>());
    }
    if (activateWindow) activateWindow();
}

QCoro::Task<void> App::OnBackgroundActivated(QString taskName, std::shared_ptr<CancellationSource> cancel)
{
    const std::function<void()> raiseEnded = [this] { Q_EMIT onAppBackgroundTaskEnded(); };
    co_await BackgroundRun(taskName, cancel, raiseEnded);
}

QCoro::Task<void> App::BackgroundRun(QString taskName, std::shared_ptr<CancellationSource> cancel,
                                     std::function<void()> raiseEnded)
{
    if (taskName.isEmpty()) co_return;
    bool locked = false;
    // A catch handler cannot contain co_await, so the exception is kept here and reported after
    // the block.
    std::exception_ptr failure;
    try {
        const QString activated = QStringLiteral("OnBackgroundActivated");
        co_await Config::LogDebug(activated);
        if (taskName != Config::downloadDataTask) co_return;
        // Returning here skips the release below, which is right because another holder has the
        // lock.
        if (!Config::taskRunning.TryAcquire(LockHolder::Background)) co_return;
        locked = true;
        co_await Config::LogDebug(Config::downloadDataTask);
        AppInsightsHelper::AITrackEvent(AIEvents::BackgroundSynchronizationStarted);
        const auto& post = Services::Get<BackgroundPosting>();
        const bool posted = co_await post();
        // Cancellation is looked at once, between the two steps; a null source counts as not
        // cancelled.
        if (posted && !(cancel && cancel->IsCancellationRequested())) {
            const auto& download = Services::Get<BackgroundDownload>();
            const int timeout = 60;
            co_await download(timeout);
            AppInsightsHelper::AITrackEvent(AIEvents::BackgroundSynchronizationFinished);
        }
        // Reached also when posting answered false or the run was cancelled. The lock is still
        // held while the listeners are called.
        if (raiseEnded) raiseEnded();
        // The pages listening to the context's event (the quote list) read the store again.
        if (const auto events = Services::Find<BackgroundTaskEvents>()) Q_EMIT events->Ended();
    } catch (...) {
        failure = std::current_exception();
    }
    // Released before the report is awaited, so writing the error file does not keep the lock.
    if (locked) Config::taskRunning.Release();
    if (failure) {
        const QString entry = QStringLiteral("OnBackgroundActivated catch : ") + BackgroundErrorText(failure);
        const QString prefix = Logs::ErrorPrefix;
        co_await ReportError(entry, prefix);
    }
}

bool App::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        App_UnhandledException(std::current_exception());
        // True tells Qt the event was handled.
        return true;
    }
}

void App::SetErrorDisplay(std::function<void(const QString&, const QString&)> showError)
{
    showError_ = std::move(showError);
}

void App::App_UnhandledException(std::exception_ptr ex)
{
    HandleUnhandled(ex, showError_);
}

void App::HandleUnhandled(std::exception_ptr ex, const std::function<void(const QString&, const QString&)>& showError,
                          bool freeLock)
{
    if (freeLock) Config::taskRunning.ReleaseIfHeldBy(LockHolder::UserInterface);
    if (Credentials::IsStoreMissing(ex)) {
        Async::Start(ReportStoreMissing(UnhandledErrorText(ex)));
        return;
    }
    Async::Start(ReportUnhandled(UnhandledErrorText(ex), showError));
}

QString App::UnhandledErrorText(std::exception_ptr ex)
{
    return Config::InnerExceptionSections(ex);
}

// Rethrows to reach the nested exception, since an exception_ptr cannot be inspected directly. For
// "post failed" wrapping another error, the text is "e.Message:post failed", a new line, then
// "e.StackTrace:" and the inner error's sections. Without nesting, inner stays null.
QString App::BackgroundErrorText(std::exception_ptr ex)
{
    if (!ex) return {};
    std::exception_ptr inner;
    try {
        std::rethrow_exception(ex);
    } catch (const std::nested_exception& nested) {
        inner = nested.nested_ptr();
    } catch (...) {
    }
    return QStringLiteral("e.Message:") + Config::MessageOf(ex) + QStringLiteral("\ne.StackTrace:")
        + Config::InnerExceptionSections(inner);
}
