#pragma once
// The application object: prepares the process-wide state at construction (log extension, the
// two locks, the device identifier), starts the telemetry at launch, and is the last-chance
// handler of exceptions that escape the user interface.

#include "Cancellation.h"
#include "Context.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

// The two steps of a background synchronisation run, provided by the composition root from the
// synchronisation layer: posting what waits (silent) and the download of what changed, with its
// time-out in seconds. Each answers whether it succeeded.
using BackgroundPosting = ServiceFunction<struct BackgroundPostingTag, QCoro::Task<bool>()>;
using BackgroundDownload = ServiceFunction<struct BackgroundDownloadTag, QCoro::Task<bool>(int timeoutSeconds)>;

class App : public QApplication {
    Q_OBJECT
public:
    // `context` is the program's context (main() builds and installs it); the application adds
    // its failure handler and, at launch, the telemetry client to it.
    App(int& argc, char** argv, Context& context);

    // How the process was started: the previous execution state's name and whether it is a
    // pre-launch (the window is prepared but shows no page).
    struct LaunchArgs {
        QString previousState;
        bool prelaunch = false;
    };
    // Launch: Launch with the application's last-chance handler for failed navigations.
    QCoro::Task<void> OnLaunched(LaunchArgs args, std::function<void()> activateWindow);
    // The launch without the application object, in this order: the telemetry client (started
    // when the context has none yet), every salesperson of the selected register signed out,
    // the event ApplicationLaunched, the root frame (made and given to the context when it has
    // none; its failed navigations go to `navigationFailed`). Unless it is a pre-launch: when the
    // frame shows no page yet, the main page when the embedded minimum server version can be
    // read, otherwise the refusal page ConnectionNotAllowed; then `activateWindow`.
    static QCoro::Task<void> Launch(Context& context, LaunchArgs args,
                                    std::function<void(std::exception_ptr)> navigationFailed,
                                    std::function<void()> activateWindow);

    // The background activation of a registered task (the scheduler's BackgroundActivation):
    // "DownloadDataTask" runs BackgroundRun and raises onAppBackgroundTaskEnded after it.
    QCoro::Task<void> OnBackgroundActivated(QString taskName, std::shared_ptr<CancellationSource> cancel);
    // One background run without the application object. Only "DownloadDataTask" does
    // anything, and only when it takes Config::taskRunning without waiting: posting, then, when
    // posting succeeded, the download (60 s) and its telemetry; `raiseEnded` and the context's
    // BackgroundTaskEvents::Ended after a run that threw nothing; the lock is given back in every case. A failure is written to the day's
    // error file, never thrown. A cancelled run (the tasks were unregistered) downloads nothing
    // after its posting.
    static QCoro::Task<void> BackgroundRun(QString taskName, std::shared_ptr<CancellationSource> cancel,
                                           std::function<void()> raiseEnded);

    // Catches what a handler of the event loop let escape and passes it to App_UnhandledException,
    // so that the process keeps running.
    bool notify(QObject* receiver, QEvent* event) override;

    // Frees the background lock, logs the error to the day's error file and the debug log, and
    // shows it through `showError` (the error dialog once the window exists).
    void App_UnhandledException(std::exception_ptr ex);
    void SetErrorDisplay(std::function<void(const QString& text, const QString& title)> showError);

    // The texts the two handlers write: the unhandled one is the sections of the exception chain
    // only; the background one starts with the exception's own message.
    static QString UnhandledErrorText(std::exception_ptr ex);
    // What App_UnhandledException does, without the application object. The background lock is
    // freed only for an exception of the user interface itself (`freeLock`), not for the
    // failure of work nobody awaited, which may run while the order screen holds the lock; and
    // only when the user interface holds it, never under a running background synchronisation.
    static void HandleUnhandled(std::exception_ptr ex,
                                const std::function<void(const QString&, const QString&)>& showError,
                                bool freeLock = true);
    static QString BackgroundErrorText(std::exception_ptr ex);

Q_SIGNALS:
    // Raised after every background synchronisation run that got the lock and ended normally.
    void onAppBackgroundTaskEnded();

private:
    Context& context_;
    std::function<void(const QString&, const QString&)> showError_;
};
