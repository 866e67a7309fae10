#include "App.h"
#include "Async.h"
#include "BackgroundTasks.h"
#include "Clock.h"
#include "ContentFrame.h"
#include "CredentialStore.h"
#include "DeploymentSettings.h"
#include "EnumDescription.h"
#include "Formatting.h"
#include "Logs.h"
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
#include <QStringList>
#include <QTimer>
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

// The kinds of the content dialogs open in the window, "none" when there is none.
QString OpenDialogKinds()
{
    QStringList kinds;
    if (const auto host = Tools::DialogHost())
        for (const auto& dialog : host->OpenDialogs()) {
            const auto kind = dialog->Kind();
            kinds.push_back(kind ? GetEnumName(*kind) : QStringLiteral("progress"));
        }
    return kinds.isEmpty() ? QStringLiteral("none") : kinds.join(QLatin1Char(','));
}

// The screen the window shows: the main page's current screen, or the launch's page.
QString ShownPage()
{
    const auto frame = Services::Find<RootFrame>();
    if (!frame || !frame->HasPage()) return {};
    const auto content = Services::Find<ContentFrame>();
    const QString page = content ? content->PageName() : QString();
    if (frame->PageName() == RootFrame::MainPage) return page;
    return page.isEmpty() ? frame->PageName() : page;
}

// What the start does besides showing the window, for the probe.
struct StartWork {
    bool secretRead = false; // the sign-in secret's read has ended, well or not
    QString store;           // how it ended: "ok", "missing" (no credential store) or "error"
};

// The start-up probe (TILL_STARTUP_PROBE set): when the window has drawn its first frame with the
// launch's page and, in the main page, its first screen, prints the time since main() began, the
// resident memory, the screen shown, the content dialogs open (their kinds, or "none") and how the
// start's read of the sign-in secret from the credential store ended ("?" while it runs), then
// ends the process. With TILL_STARTUP_PROBE=settled the line waits, after that frame, for the
// start's own work to end and for a quiet second (time for an error of that work to open its
// dialog), and tells the screen and the dialogs as they are then.
void Probe(QQuickWindow* window, const QElapsedTimer& sinceStart, std::shared_ptr<const StartWork> work)
{
    const bool settled = qEnvironmentVariable("TILL_STARTUP_PROBE") == QStringLiteral("settled");
    struct FirstFrame {
        qint64 ms = -1;
        long rssKb = 0;
    };
    auto first = std::make_shared<FirstFrame>();
    const auto report = [first, work] {
        std::printf("first-frame-ms=%lld rss-kb=%ld page=%s dialogs=%s credential-store=%s\n",
                    static_cast<long long>(first->ms), first->rssKb, qPrintable(ShownPage()),
                    qPrintable(OpenDialogKinds()), qPrintable(work->secretRead ? work->store : QStringLiteral("?")));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&sinceStart, window, work, first, settled, report] {
        if (first->ms >= 0 || ShownPage().isEmpty()) return;
        first->ms = sinceStart.elapsed();
        first->rssKb = ResidentKb();
        if (!settled) {
            report();
            return;
        }
        auto* wait = new QTimer(window);
        wait->setInterval(50);
        QObject::connect(wait, &QTimer::timeout, window, [wait, window, work, report] {
            if (!work->secretRead) return;
            wait->stop();
            QTimer::singleShot(1000, window, report);
        });
        wait->start();
    });
}

// The sign-in secret is read (or made) once at start: the register download hashes with it.
// Without a credential store the set-up page and the sign-in say so in French; the start only
// writes it to the error file.
QCoro::Task<void> ReadSignInSecret(std::shared_ptr<StartWork> work)
{
    std::exception_ptr failure;
    try {
        co_await SalesPerson::LoadSignInSecret();
    } catch (...) {
        failure = std::current_exception();
    }
    const bool missing = failure && Credentials::IsStoreMissing(failure);
    work->store = !failure ? QStringLiteral("ok") : missing ? QStringLiteral("missing") : QStringLiteral("error");
    work->secretRead = true;
    if (!failure) co_return;
    if (!missing) std::rethrow_exception(failure);
    QString detail;
    try {
        std::rethrow_exception(failure);
    } catch (const CredentialStoreMissingError& missing) {
        detail = missing.Detail();
    } catch (...) {
    }
    const QString entry = QStringLiteral("No credential store at start: ") + detail;
    const QString prefix = Logs::ErrorPrefix;
    co_await ReportError(entry, prefix);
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
    auto startWork = std::make_shared<StartWork>();
    if (qEnvironmentVariableIsSet("TILL_STARTUP_PROBE")) Probe(mainWindow, sinceStart, startWork);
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
    Async::Start(ReadSignInSecret(startWork));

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
