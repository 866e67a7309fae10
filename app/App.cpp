#include "App.h"

#include "Async.h"
#include "Config.h"
#include "Logs.h"
#include "Telemetry.h"

#include <QCoro/QCoroTask>

namespace {

// Sets the log extension before anything else of the application object is built.
int& PrepareLogExtension(int& argc)
{
    Logs::ExtLogError = QStringLiteral(".txt");
    return argc;
}

QCoro::Task<void> ReportUnhandled(QString text, std::function<void(const QString&, const QString&)> show)
{
    co_await Config::LogDebug(QStringLiteral("App_UnhandledException"));
    co_await ReportError(text, Logs::ErrorPrefix);
    co_await Config::LogDebug(QStringLiteral("App_UnhandledException"), text);
    if (show) show(text, QStringLiteral("UnhandledException"));
}

} // namespace

App::App(int& argc, char** argv, Context& context) : QApplication(PrepareLogExtension(argc), argv), context_(context)
{
    // Exceptions of the user interface reach App_UnhandledException through notify().
    Config::CreateLocks();
    Config::GetUniqueDeviceId();
    // Failures of work nobody awaited are logged and shown, without touching the locks.
    context_.Provide(std::make_shared<Async::FailureHandler>(
        [this](std::exception_ptr ex) { HandleUnhandled(ex, showError_, false); }));
}

void App::OnLaunched(const QString& previousState)
{
    context_.Provide<TelemetryClient>(AppInsightsHelper::AIStart());
    AppInsightsHelper::AITrackEvent(AIEvents::ApplicationLaunched, std::nullopt, previousState);
}

bool App::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        App_UnhandledException(std::current_exception());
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
    if (freeLock && Config::taskRunning.IsHeld()) Config::taskRunning.Release();
    Async::Start(ReportUnhandled(UnhandledErrorText(ex), showError));
}

QString App::UnhandledErrorText(std::exception_ptr ex)
{
    return Config::InnerExceptionSections(ex);
}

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
