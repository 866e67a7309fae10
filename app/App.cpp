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

struct Level {
    bool valid = false;
    QString message;
    std::exception_ptr inner;
};

Level Read(std::exception_ptr ex)
{
    Level level;
    if (!ex) return level;
    level.valid = true;
    try {
        std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        level.message = QString::fromUtf8(e.what());
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e))
            level.inner = nested->nested_ptr();
    } catch (...) {
    }
    return level;
}

// One section per exception of the chain starting at `first`, at most ten.
QString Sections(std::exception_ptr first)
{
    QString text;
    std::exception_ptr current = first;
    for (int depth = 0; current && depth < 10; ++depth) {
        const Level level = Read(current);
        // C++ exceptions carry no stack trace.
        text += QStringLiteral("\n\rInnerException.Message:")
            + (level.message.isEmpty() ? QStringLiteral("no inner msg") : level.message)
            + QStringLiteral("\n") + QStringLiteral("\nInnerException.StackTrace:")
            + QStringLiteral("no stack trace") + QStringLiteral("\n");
        current = level.inner;
    }
    return text;
}

QCoro::Task<void> ReportUnhandled(QString text, std::function<void(const QString&, const QString&)> show)
{
    co_await Config::LogDebug(QStringLiteral("App_UnhandledException"));
    co_await ReportError(text, Logs::ErrorPrefix);
    co_await Config::LogDebug(QStringLiteral("App_UnhandledException"), text);
    if (show) show(text, QStringLiteral("UnhandledException"));
}

} // namespace

App::App(int& argc, char** argv)
    : QApplication(PrepareLogExtension(argc), argv)
{
    // Exceptions of the user interface reach App_UnhandledException through notify().
    Config::CreateLocks();
    Config::GetUniqueDeviceId();
    // Failures of work nobody awaited are logged and shown, without touching the locks.
    Async::SetErrorHandler([this](std::exception_ptr ex) { HandleUnhandled(ex, showError_, false); });
}

void App::OnLaunched(const QString& previousState)
{
    AppInsightsHelper::AIStart();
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

void App::HandleUnhandled(std::exception_ptr ex,
                          const std::function<void(const QString&, const QString&)>& showError, bool freeLock)
{
    if (freeLock && Config::taskRunning.IsHeld()) Config::taskRunning.Release();
    Async::Start(ReportUnhandled(UnhandledErrorText(ex), showError));
}

QString App::UnhandledErrorText(std::exception_ptr ex)
{
    return Sections(ex);
}

QString App::BackgroundErrorText(std::exception_ptr ex)
{
    const Level level = Read(ex);
    if (!level.valid) return {};
    return QStringLiteral("e.Message:") + level.message + QStringLiteral("\ne.StackTrace:")
        + Sections(level.inner);
}
