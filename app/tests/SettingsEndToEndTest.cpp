// The settings page as a salesperson uses it, through the real main window and the composition
// root against the stand-in Business Central server: the till set up and its register chosen
// (the page opens on "Données" on a new till), then from the navigation bar's settings button a
// copy button, the last receipt number moved forward, everything synchronised, and a preference
// changed that is still there after leaving the page and coming back. Pictures of each step go
// into the build folder at the window size TILL_TEST_WINDOW_SIZE gives (1366 x 768 when unset).
#include "App.h"
#include "AssembledTill.h"
#include "Async.h"
#include "BackgroundTaskLog.h"
#include "CashRegister.h"
#include "Config.h"
#include "ContentFrame.h"
#include "DialogHost.h"
#include "FakeBc.h"
#include "MainPage.h"
#include "MainWindow.h"
#include "Preferences.h"
#include "QmlTestHelper.h"
#include "RecordingTaskRegistry.h"
#include "RegisterSets.h"
#include "SalesPerson.h"
#include "Services.h"
#include "SettingsPage.h"
#include "TestContext.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Till_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Till_RegisterPlugin)
Q_IMPORT_QML_PLUGIN(Till_PrintingPlugin)
Q_IMPORT_QML_PLUGIN(Till_CustomersPlugin)
Q_IMPORT_QML_PLUGIN(Till_ScreensPlugin)

namespace {

class SettingsEndToEnd : public ::testing::Test {
protected:
    SettingsEndToEnd()
    {
        AssembleTill(ctx, tasks);
        ctx->Provide(std::make_shared<Async::FailureHandler>(
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }));
        server.LoadFixture(fakebc::FakeBc::SampleFixture());
        fakebc::RegisterCashRegisterSets(server);
        server.Start();
        RunTask(App::Launch(
            *ctx, {QStringLiteral("NotRunning"), false},
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }, nullptr));
        window = LoadMainWindow(qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx,
                                WindowMode::Windowed);
        if (window) {
            ConnectMainWindow(*ctx, *window);
            window->resize(size);
        }
        qml.Settle(300);
    }
    ~SettingsEndToEnd() override
    {
        delete window;
        qml.Settle(50);
        ctx->Provide<IDialogHost>(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
    }

    QQuickItem* Find(const QString& name)
    {
        QQuickItem* root = window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                               : window->contentItem();
        return FindVisibleItem(root, name);
    }
    QQuickItem* WaitFor(const QString& name, int ms = 10000)
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] { return (found = Find(name)) != nullptr; }, ms);
        return found;
    }
    bool Click(const QString& name)
    {
        const bool clicked = ::Click(WaitFor(name), ClickWhen::Enabled);
        qml.Settle(100);
        return clicked;
    }
    void Type(const QString& text)
    {
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    bool TypeInto(const QString& box, const QString& text)
    {
        if (!Click(box)) return false;
        Type(text);
        return true;
    }
    QString Page() const { return Services::Get<ContentFrame>().PageName(); }
    QString Text(const QString& name)
    {
        QQuickItem* item = WaitFor(name);
        return item ? item->property("text").toString() : QString();
    }
    bool NoDialogOpen() const { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }
    void Picture(const QString& step)
    {
        qml.Settle(300);
        const QString file = QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/settings-%1-%2x%3.png")
                                 .arg(step)
                                 .arg(size.width())
                                 .arg(size.height());
        EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
    }
    std::string State() const
    {
        QString text = QStringLiteral("page: ") + Page() + QStringLiteral("\nwarnings:\n") + qml.Warnings().join('\n')
            + QStringLiteral("\nfailures:\n");
        for (const QString& f : failures) text += f + '\n';
        return text.toStdString();
    }

    static QSize WindowSize()
    {
        const QStringList parts = qEnvironmentVariable("TILL_TEST_WINDOW_SIZE").split(QLatin1Char('x'));
        const QSize asked = parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
        return asked.isValid() && !asked.isEmpty() ? asked : QSize(1366, 768);
    }

    const QSize size = WindowSize();
    TestContext ctx; // first: installed before, and removed after, the rest
    std::shared_ptr<RecordingTaskRegistry> tasks = std::make_shared<RecordingTaskRegistry>();
    fakebc::FakeBc server;
    std::vector<QString> failures;
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

TEST_F(SettingsEndToEnd, ASalespersonGoesThroughTheSettings)
{
    ASSERT_NE(window, nullptr) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::ServiceSetupPage; })) << State();

    // The set-up against the stand-in server; a new till's settings open on the register choice.
    ASSERT_TRUE(Click(QStringLiteral("lnkOnPremises"))) << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("tbUrlBasic"), QString::fromStdString(server.OnPremBaseUrl()) + "/"));
    ASSERT_TRUE(Click(QStringLiteral("chkMultitenant")));
    ASSERT_TRUE(TypeInto(QStringLiteral("tbTenant"), QStringLiteral("default")));
    ASSERT_TRUE(TypeInto(QStringLiteral("tbUsername"), QStringLiteral("DEMO")));
    ASSERT_TRUE(TypeInto(QStringLiteral("tbPassword"), QString::fromStdString(server.GetCredentials().password)));
    ASSERT_TRUE(Click(QStringLiteral("btnValidate")));
    ASSERT_TRUE(Click(QStringLiteral("lvCompaniesRow0"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; }, 60000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }, 20000)) << State();
    ASSERT_NE(WaitFor(QStringLiteral("Warning")), nullptr) << State();
    Picture("01-new-till");
    ASSERT_TRUE(Click(QStringLiteral("btnChooseCashRegister"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("cashRegisterRow0"))) << State();
    ASSERT_TRUE(WaitUntil([] { return CashRegister::GetCashRegisterSelected() != nullptr; }, 20000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen() && Page() == Pages::HomePage; }, 30000)) << State();
    EXPECT_FALSE(Config::taskRunning.IsHeld());

    // From the navigation bar: the connection section, and its device identifier copied.
    ASSERT_TRUE(Click(QStringLiteral("btnSettings"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; })) << State();
    ASSERT_NE(WaitFor(QStringLiteral("ConnectionSection")), nullptr) << State();
    EXPECT_EQ(Text(QStringLiteral("SaaSModeConnexion")), "Business Central on-premise");
    Picture("02-connection");
    ASSERT_TRUE(Click(QStringLiteral("btnCopyDeviceId"))) << State();
    EXPECT_EQ(ctx.clipboard->Text(), Config::UniqueDeviceId);
    EXPECT_FALSE(ctx.clipboard->Text().isEmpty());

    // "Données": the last receipt number moved forward, then everything synchronised.
    ASSERT_TRUE(Click(QStringLiteral("tabData"))) << State();
    ASSERT_NE(WaitFor(QStringLiteral("CashRegisterBox")), nullptr) << State();
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    const int width = SettingsDataVM::SequenceWidth(cashRegister->receiptNoPrefix);
    const QString fixed = SettingsDataVM::FixedPart(cashRegister->receiptNoPrefix);
    const QString before = QString(cashRegister->LastReceiptNo).remove(fixed);
    const int next = before.toInt() + 10;
    ASSERT_TRUE(Click(QStringLiteral("btnEditLastReceiptNo"))) << State();
    QQuickItem* box = WaitFor(QStringLiteral("txtLastTicketNo"));
    ASSERT_NE(box, nullptr) << State();
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    Type(QString::number(next));
    Picture("03-receipt-number");
    ASSERT_TRUE(Click(QStringLiteral("btnValidateLastReceiptNo"))) << State();
    const QString stored = fixed + QString::number(next).rightJustified(width, QLatin1Char('0'));
    EXPECT_EQ(CashRegister::GetCashRegisterSelected()->LastReceiptNo, stored);
    EXPECT_EQ(Text(QStringLiteral("tbLastTicketNo")), stored);

    ASSERT_TRUE(Click(QStringLiteral("btnSyncAll"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("primaryButton"))) << State(); // "Oui"
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen() && !Config::taskRunning.IsHeld(); }, 60000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return Text(QStringLiteral("tbLastBkgSyncBehavior")).endsWith(Config::LogSyncOK); }))
        << Text(QStringLiteral("tbLastBkgSyncBehavior")).toStdString();
    Picture("04-synchronised");

    // "Préférences": back to the main keys after a line, kept after leaving and coming back.
    ASSERT_TRUE(Click(QStringLiteral("tabPreferences"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("cbAddLineBehaviour"))) << State();
    ASSERT_TRUE(Click(QStringLiteral("cbAddLineBehaviour_0"))) << State();
    EXPECT_TRUE(OtherSettings::GetOtherSettings()->GoHome);
    Picture("05-preferences");
    ASSERT_TRUE(Click(QStringLiteral("btnHome"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::HomePage; })) << State();
    ASSERT_TRUE(Click(QStringLiteral("btnSettings"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; })) << State();
    ASSERT_TRUE(Click(QStringLiteral("tabPreferences"))) << State();
    QQuickItem* choice = WaitFor(QStringLiteral("cbAddLineBehaviour"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->property("currentIndex").toInt(), 0);
    EXPECT_EQ(choice->property("currentText").toString(), "Revenir aux touches principales");
    EXPECT_TRUE(failures.empty()) << State();
}

} // namespace
