#include "App.h"
#include "Async.h"
#include "AutoLogoutTimer.h"
#include "BackgroundTasks.h"
#include "Clock.h"
#include "ContentFrame.h"
#include "Formatting.h"
#include "MainWindow.h"
#include "NetworkState.h"
#include "QuitGuard.h"
#include "RootFrame.h"
#include "SalesPerson.h"
#include "Services.h"
#include "ToolsDialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)
Q_IMPORT_QML_PLUGIN(Till_PrintingPlugin)
Q_IMPORT_QML_PLUGIN(Till_CustomersPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

namespace {

// One till per user: a second start hands over to the running one and ends.
bool AnotherInstanceRuns(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(300)) {
        socket.write("activate");
        socket.waitForBytesWritten(300);
        return true;
    }
    return false;
}

// The resident memory of the process in kB, from /proc/self/status (0 when unreadable).
long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The start-up benchmark's probe (TILL_STARTUP_PROBE set): when the window has drawn its first
// frame with the launch's page and, in the main page, its first screen, prints the time since main() began, the
// resident memory and the screen shown, then ends the process.
void ProbeFirstFrame(QQuickWindow* window, const QElapsedTimer& sinceStart)
{
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&sinceStart] {
        const auto frame = Services::Find<RootFrame>();
        if (!frame || !frame->HasPage()) return;
        // The main page counts once its first screen is in it.
        const auto content = Services::Find<ContentFrame>();
        const QString page = content ? content->PageName() : QString();
        if (frame->PageName() == RootFrame::MainPage && page.isEmpty()) return;
        std::printf("first-frame-ms=%lld rss-kb=%ld page=%s\n", sinceStart.elapsed(), ResidentKb(),
                    qPrintable(page.isEmpty() ? frame->PageName() : page));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Amounts, dates and the keypad's separator follow the user's locale; a system that gives
    // only the C or POSIX locale gets the French one of the till's texts.
    Fmt::UseTillLocale();
    // The composition root: one context for the program's life, given to the libraries.
    auto context = std::make_shared<Context>();
    ProvideSystemServices(*context);
    Services::Installation installation(context);
    App app(argc, argv, *context);
    App::setOrganizationName(QStringLiteral("Orvane"));
    App::setApplicationName(QStringLiteral("ZiduvaZodadezi"));

    const QString instanceName = QStringLiteral("ZiduvaZodadezi-") + qEnvironmentVariable("USER");
    if (AnotherInstanceRuns(instanceName)) {
        std::fprintf(stderr, "The till is already running for this user.\n");
        return 0;
    }
    QLocalServer::removeServer(instanceName);
    QLocalServer instance;
    instance.setSocketOptions(QLocalServer::UserAccessOption);
    instance.listen(instanceName);

    ConnectServices(*context);
    // The background tasks run inside the process and hand their firings to the application.
    context->Provide<IBackgroundTaskRegistry>(
        std::make_shared<BackgroundTaskScheduler>(Time::Timers(), Platform::SystemNetworkState(),
                                                  [&app](QString taskName, std::shared_ptr<CancellationSource> cancel) {
                                                      return app.OnBackgroundActivated(taskName, cancel);
                                                  }));
    // Any key or pointer move in a window of the till restarts the automatic sign-out.
    ActivityFilter activity(context->Shared<AutoLogoutTimer>());
    app.installEventFilter(&activity);
    // One Qt Quick Controls style for every window of the till, whatever the desktop would choose
    // (the tests' offscreen platform gets the same one by default).
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // The launch makes the root frame before the window that shows it is loaded; the window
    // shows itself once loaded, so activating it is bringing it to the front.
    const auto activateWindow = [&engine] {
        for (auto* root : engine.rootObjects())
            if (auto* window = qobject_cast<QQuickWindow*>(root)) {
                window->show();
                window->raise();
                window->requestActivate();
            }
    };
    Async::Start(app.OnLaunched({QStringLiteral("NotRunning"), false}, activateWindow));
    QQuickWindow* mainWindow = LoadMainWindow(engine, QUrl(QStringLiteral("qrc:/Main.qml")), *context);
    if (!mainWindow) return 1;
    if (qEnvironmentVariableIsSet("TILL_STARTUP_PROBE")) ProbeFirstFrame(mainWindow, sinceStart);
    // The main page registers the missing background tasks; closing the window removes them all,
    // once no synchronisation with Business Central is under way.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { Config::UnregisterAllTasks(); });
    QuitGuard quitGuard(
        SynchronisationRunning, [mainWindow] { mainWindow->close(); }, Time::Timers());
    mainWindow->installEventFilter(&quitGuard);
    // The till's own exit goes through the same guard; once the main window closes the process
    // ends, even with the customer screen still open.
    context->Provide(std::make_shared<Tools::ApplicationExit>([&quitGuard] { quitGuard.Exit(); }));
    QObject::connect(
        mainWindow, &QWindow::visibleChanged, &app,
        [](bool visible) {
            if (!visible) QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    app.SetErrorDisplay(
        [](const QString& text, const QString& title) { Async::Start(Tools::ErrorMsgDial(text, title)); });
    // The sign-in secret is read (or made) once at start: the register download hashes with it.
    Async::Start(SalesPerson::LoadSignInSecret());

    // A second start brings the window to the front.
    // What the second start writes is not read: it only brings the window to the front.
    QObject::connect(&instance, &QLocalServer::newConnection, &app, [&] {
        while (auto* socket = instance.nextPendingConnection()) socket->deleteLater();
        activateWindow();
    });
    return app.exec();
}
