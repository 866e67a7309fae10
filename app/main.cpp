#include "App.h"
#include "Async.h"
#include "BackgroundTasks.h"
#include "Clock.h"
#include "ContentFrame.h"
#include "DeploymentSettings.h"
#include "MainWindow.h"
#include "RootFrame.h"
#include "SalesPerson.h"
#include "Services.h"
#include "SingleInstance.h"
#include "ToolsDialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)
Q_IMPORT_QML_PLUGIN(Till_PrintingPlugin)
Q_IMPORT_QML_PLUGIN(Till_CustomersPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

namespace {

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
    // The composition root: one context for the program's life, given to the libraries.
    auto context = std::make_shared<Context>();
    ProvideSystemServices(*context);
    Services::Installation installation(context);
    App app(argc, argv, *context);
    App::setOrganizationName(QStringLiteral("Orvane"));
    App::setApplicationName(QStringLiteral("ZiduvaZodadezi"));

    SingleInstance instance(QStringLiteral("ZiduvaZodadezi.instance"));
    if (instance.HandOverToRunning()) {
        std::fprintf(stderr, "The till is already running for this user.\n");
        return 0;
    }
    instance.Listen();

    ConnectServices(*context);
    // One Qt Quick Controls style for every window of the till, whatever the desktop would choose
    // (the tests' offscreen platform gets the same one by default).
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QObject::connect(
        engine.get(), &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // The launch makes the root frame before the window that shows it is loaded; the window
    // shows itself once loaded, so activating it is bringing it to the front.
    const auto activateWindow = [&engine] {
        for (auto* root : engine->rootObjects())
            if (auto* window = qobject_cast<QQuickWindow*>(root)) {
                window->show();
                window->raise();
                window->requestActivate();
            }
    };
    Async::Start(app.OnLaunched({QStringLiteral("NotRunning"), false}, activateWindow));
    QQuickWindow* mainWindow = LoadMainWindow(*engine, QUrl(QStringLiteral("qrc:/Main.qml")), *context);
    if (!mainWindow) return 1;
    if (qEnvironmentVariableIsSet("TILL_STARTUP_PROBE")) ProbeFirstFrame(mainWindow, sinceStart);
    // The main page registers the missing background tasks; closing the window removes them all,
    // once no synchronisation with Business Central is under way.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { Config::UnregisterAllTasks(); });
    // The quit guard (closing waits for a synchronisation, the till's own exit goes through it)
    // and the automatic sign-out's activity filter. Once the main window closes the process
    // ends, even with the customer screen still open.
    ConnectMainWindow(*context, *mainWindow);
    QObject::connect(
        mainWindow, &QWindow::visibleChanged, &app,
        [](bool visible) {
            if (!visible) QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    app.SetErrorDisplay(
        [](const QString& text, const QString& title) { Async::Start(Tools::ErrorMsgDial(text, title)); });
    // A settings file that others can change is not read: the user learns why at once.
    if (const QString refusal = DeploymentSettings::Refusal(); !refusal.isEmpty())
        Async::Start(Tools::ErrorMsgDial(refusal, QStringLiteral("Paramètres d'installation")));
    // The sign-in secret is read (or made) once at start: the register download hashes with it.
    Async::Start(SalesPerson::LoadSignInSecret());

    // A second start of the same user brings the window to the front.
    QObject::connect(&instance, &SingleInstance::activationRequested, &app, activateWindow);
    const int code = app.exec();
    // The window goes first, then the pages and view models that the context holds, while the
    // context is still installed: their destructors ask it for their state.
    engine.reset();
    context->Provide<RootFrame>(nullptr);
    context->Provide<ContentFrame>(nullptr);
    return code;
}
