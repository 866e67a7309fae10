// Every service that production code asks the context for is there in the till as main()
// assembles it (the composition root, the launch, the main window), or is declared optional with
// what stands in for it (OptionalServices). The requests are found by scanning the production
// sources, so that one on a path no test runs is checked as well; each name found must be one of
// the services listed below, so that a new service fails this test until it is provided or
// declared optional.
#include "ActionServices.h"
#include "ActivityLog.h"
#include "AfterSale.h"
#include "AmountEngine.h"
#include "App.h"
#include "AssembledTill.h"
#include "Async.h"
#include "AutoLogoutTimer.h"
#include "BackgroundTasks.h"
#include "BatchUi.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Clock.h"
#include "Contact.h"
#include "ContactHistory.h"
#include "ContactNotes.h"
#include "ContactPages.h"
#include "ContentFrame.h"
#include "CredentialStore.h"
#include "DataProvider.h"
#include "DataSync.h"
#include "DialogPrinting.h"
#include "DraftReceiptSync.h"
#include "InteractiveSignIn.h"
#include "Item.h"
#include "MainPage.h"
#include "MainWindow.h"
#include "Navigation.h"
#include "NetworkState.h"
#include "NotificationVM.h"
#include "OperationsLogPageVM.h"
#include "PaymentMethod.h"
#include "Platform.h"
#include "PrintReceiptFactory.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "ReasonCode.h"
#include "ReceiptPageVM.h"
#include "RecordingTaskRegistry.h"
#include "RootFrame.h"
#include "ScreenServices.h"
#include "ServiceSetupPage.h"
#include "SettingsPage.h"
#include "StoreServices.h"
#include "SyncLogSink.h"
#include "Telemetry.h"
#include "TerminalPaymentMethod.h"
#include "TicketServices.h"
#include "ToolsDialogs.h"
#include "TpePayment.h"
#include "ToolsFormat.h"
#include "UpdateCheck.h"

#include <QDirIterator>
#include <QFile>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <typeindex>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)

namespace {

// The name as the sources write it, without its qualifiers ("Tools::ApplicationExit" is
// "ApplicationExit").
QString Unqualified(QString name)
{
    const int at = name.lastIndexOf(QStringLiteral("::"));
    return at < 0 ? name : name.mid(at + 2);
}

struct KnownService {
    QString name;
    std::function<bool(const Context&)> provided;
    std::type_index type;
};
#define TILL_SERVICE(T) KnownService{Unqualified(QStringLiteral(#T)), [](const Context& c) { return c.Has<T>(); }, typeid(T)}

// Every service type that production code asks the context for.
const std::vector<KnownService>& KnownServices()
{
    static const std::vector<KnownService> services{
        TILL_SERVICE(ActivityLogSendNow),
        TILL_SERVICE(AppInsightsHelper::TelemetryIdentity),
        TILL_SERVICE(Async::FailureHandler),
        TILL_SERVICE(AutoLogoutTimer),
        TILL_SERVICE(BackgroundDownload),
        TILL_SERVICE(BackgroundPosting),
        TILL_SERVICE(BcPageBounds),
        TILL_SERVICE(BcPasswordSource),
        TILL_SERVICE(BcServiceSettingsSource),
        TILL_SERVICE(BcTiming),
        TILL_SERVICE(CashRegisterHooks::CashFundNotifier),
        TILL_SERVICE(ChooseCashRegister),
        TILL_SERVICE(ConnectedSalesPerson),
        TILL_SERVICE(ContactCardOpener),
        TILL_SERVICE(ContactHooks),
        TILL_SERVICE(ContactNotes::ErrorSink),
        TILL_SERVICE(ContentFrame),
        TILL_SERVICE(MakeContactHistory),
        TILL_SERVICE(DialogPrinting::PrintTargetDialog),
        TILL_SERVICE(DocumentErrorNotifier),
        TILL_SERVICE(DocumentNotifier),
        TILL_SERVICE(DownloadEnded),
        TILL_SERVICE(EmbeddedServerConfig),
        TILL_SERVICE(IAfterSalePosting),
        TILL_SERVICE(IBackgroundTaskRegistry),
        TILL_SERVICE(IBatchUi),
        TILL_SERVICE(IClipboard),
        TILL_SERVICE(IClock),
        TILL_SERVICE(ICredentialStore),
        TILL_SERVICE(IDialogHost),
        TILL_SERVICE(IInteractiveSignIn),
        TILL_SERVICE(ILauncher),
        TILL_SERVICE(INavigation),
        TILL_SERVICE(IMainNavigation),
        TILL_SERVICE(INavigation),
        TILL_SERVICE(INetworkState),
        TILL_SERVICE(INavigation),
        TILL_SERVICE(INumericKeypad),
        TILL_SERVICE(IPrintingUi),
        TILL_SERVICE(IQuotePrintDialog),
        TILL_SERVICE(IQuoteScreens),
        TILL_SERVICE(ISignedInSession),
        TILL_SERVICE(ISyncLog),
        TILL_SERVICE(TerminalTiming),
        TILL_SERVICE(ISyncProgress),
        TILL_SERVICE(ITicketReceipts),
        TILL_SERVICE(ITimerFactory),
        TILL_SERVICE(ItemRebuildObserver),
        TILL_SERVICE(KeyLayoutPreferences),
        TILL_SERVICE(LocalDataLocation),
        TILL_SERVICE(LoyaltyDownloadStarter),
        TILL_SERVICE(NetworkAvailability),
        TILL_SERVICE(OpenCustomerScreen),
        TILL_SERVICE(OpenCustomerScreenNow),
        TILL_SERVICE(OpenTicketDialog),
        TILL_SERVICE(PaymentMethod::DrawerOpener),
        TILL_SERVICE(PaymentPageMaker),
        TILL_SERVICE(PostWaitingRecords),
        TILL_SERVICE(PostingEnded),
        TILL_SERVICE(ProfileQuestionnaireStep),
        TILL_SERVICE(QmlDialogHost),
        TILL_SERVICE(ReasonCode::ListPicker),
        TILL_SERVICE(ReceiptPaneMaker),
        TILL_SERVICE(RestartAutoLogout),
        TILL_SERVICE(RootFrame),
        TILL_SERVICE(RunningAppVersion),
        TILL_SERVICE(ServiceSetupPrefill),
        TILL_SERVICE(SignedInSalesperson),
        TILL_SERVICE(StopAutoLogout),
        TILL_SERVICE(StoreHandle),
        TILL_SERVICE(TelemetryClient),
        TILL_SERVICE(TerminalPaymentMethods::Lookup),
        TILL_SERVICE(Tools::ApplicationExit),
        TILL_SERVICE(Tools::CurrencySymbolSource),
    };
    return services;
}

// The production sources: every .cpp and .h of the repository but the tests, the benchmarks,
// the stand-ins, the test support and the build folders.
QStringList ProductionSources()
{
    const QString root = QStringLiteral(TILL_SOURCE_DIR);
    const QSet<QString> outside{QStringLiteral("bench"), QStringLiteral("tools"), QStringLiteral("testsupport"),
                                QStringLiteral("fuzz"),  QStringLiteral("docs"),  QStringLiteral("scripts"),
                                QStringLiteral("cmake")};
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        const QStringList parts = relative.split('/');
        if (parts.size() < 2) continue;
        const QString top = parts.first();
        if (outside.contains(top) || top.startsWith('.') || top.startsWith(QStringLiteral("build"))) continue;
        if (parts.contains(QStringLiteral("tests")) || parts.contains(QStringLiteral("test"))) continue;
        // The context's own templates ask for their parameter type.
        if (relative == QStringLiteral("core/Context.h")) continue;
        files << path;
    }
    return files;
}

struct Requests {
    std::map<QString, QString> asked; // unqualified name -> a file that asks for it
    std::set<QString> owned;          // made by the context itself on first use (Own<T>)
};

Requests ScanRequests()
{
    // Services::Get<T>, Services::Find<T>, Services::Current().Shared<T>, context.Get<T>,
    // context_->Find<T>, ctx.Has<T>, ... and Own<T>, which needs nobody to provide it.
    static const QRegularExpression request(QStringLiteral(
        R"((?:\bServices::(?:Current\(\)\s*\.\s*)?|\b(?:context_?|ctx)\s*(?:\.|->)\s*)(Get|Find|Shared|Has|Own)\s*<\s*((?:::)?[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)\s*>)"));
    Requests found;
    const QString root = QStringLiteral(TILL_SOURCE_DIR) + '/';
    for (const QString& path : ProductionSources()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = request.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            const QString name = Unqualified(match.captured(2));
            if (match.captured(1) == QStringLiteral("Own")) found.owned.insert(name);
            else found.asked.emplace(name, QString(path).remove(0, root.size()));
        }
    }
    for (const QString& name : found.owned) found.asked.erase(name);
    return found;
}

bool DeclaredOptional(std::type_index type)
{
    for (const auto& entry : OptionalServices())
        if (entry.type == type) return true;
    return false;
}

} // namespace

TEST(Composition, EveryServiceThatProductionCodeAsksForIsProvidedOrDeclaredOptional)
{
    TestContext ctx;
    AssembleTill(ctx, std::make_shared<RecordingTaskRegistry>());
    // The launch and the main window add theirs, as in main().
    std::vector<QString> failures;
    RunTask(App::Launch(
        *ctx, {QStringLiteral("NotRunning"), false}, [&](std::exception_ptr) { failures.push_back("navigation"); },
        nullptr));
    QmlTestHelper qml;
    QQuickWindow* window =
        LoadMainWindow(qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx);
    ASSERT_NE(window, nullptr);
    ConnectMainWindow(*ctx, *window);
    // The launch has provided what it provides once its first page is in the window.
    ASSERT_TRUE(WaitUntil([] {
        const auto frame = Services::Find<RootFrame>();
        return frame && frame->HasPage();
    }));

    const Requests requests = ScanRequests();
    std::map<QString, const KnownService*> known;
    for (const auto& service : KnownServices()) known.emplace(service.name, &service);
    QStringList unknown, missing, unused;
    for (const auto& [name, file] : requests.asked)
        if (!known.contains(name)) unknown << name + QStringLiteral(" (") + file + ')';
    for (const auto& service : KnownServices()) {
        if (!requests.asked.contains(service.name)) unused << service.name;
        if (!service.provided(*ctx) && !DeclaredOptional(service.type)) missing << service.name;
    }
    EXPECT_TRUE(unknown.isEmpty()) << "asked for by production code, unknown to this test: "
                                   << unknown.join(", ").toStdString();
    EXPECT_TRUE(missing.isEmpty()) << "provided by nobody and not declared optional: "
                                   << missing.join(", ").toStdString();
    EXPECT_TRUE(unused.isEmpty()) << "listed here, asked for by no production code: " << unused.join(", ").toStdString();
    // Only what the scan found is checked: it must find the requests written in the usual ways.
    for (const char* name : {"DocumentNotifier", "ApplicationExit", "ListPicker", "ContentFrame"})
        EXPECT_TRUE(requests.asked.contains(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(requests.owned.contains(QStringLiteral("CashRegisterSessionEvents")));
    // The optional ones are services asked for, once each.
    std::set<std::type_index> optional;
    for (const auto& entry : OptionalServices()) {
        EXPECT_TRUE(optional.insert(entry.type).second) << entry.fallback;
        EXPECT_TRUE(std::any_of(KnownServices().begin(), KnownServices().end(),
                                [&](const KnownService& s) { return s.type == entry.type; }))
            << entry.fallback;
    }
    EXPECT_TRUE(failures.empty());

    delete window;
    qml.Settle(50);
    ctx->Provide<IDialogHost>(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// main() adds no service of its own after the composition root: one it added, the tests that
// assemble the till would not have. (It only removes the frames at the end, while the context
// is still installed.)
TEST(Composition, MainProvidesNoServiceOfItsOwn)
{
    QFile source(QStringLiteral(TILL_SOURCE_DIR "/app/main.cpp"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    static const QRegularExpression provide(QStringLiteral(R"(\bProvide\s*(?:<[^;()]*>)?\s*\((?!\s*nullptr\s*\)))"));
    const auto match = provide.match(text);
    EXPECT_FALSE(match.hasMatch()) << text.mid(std::max(0, int(match.capturedStart()) - 40), 120).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ConnectServices(*context)")));
    EXPECT_TRUE(text.contains(QStringLiteral("ConnectMainWindow(*context, *mainWindow)")));
}
