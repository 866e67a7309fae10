// The register page of the assembled till (the composition root as main() builds it, AssembleTill)
// against the stand-in Business Central server with its sample company: after the set-up, the
// register's choice, the sign-in and the opening, the salesperson goes to the register page by the
// navigation bar, makes a withdrawal and a deposit, reads them in the operations log and asks for
// the X report. Business Central receives each movement once. Pictures of the steps go into the
// build folder.
#include "App.h"
#include "AssembledTill.h"
#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterPageVM.h"
#include "CashRegisterSession.h"
#include "Config.h"
#include "ContactSets.h"
#include "ContentFrame.h"
#include "DialogHost.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "ItemSets.h"
#include "MainPage.h"
#include "MainWindow.h"
#include "NotificationActions.h"
#include "ORCRealmConfig.h"
#include "PriceSets.h"
#include "QmlTestHelper.h"
#include "Query.h"
#include "RecordingTaskRegistry.h"
#include "RegisterSets.h"
#include "SalesPerson.h"
#include "Services.h"
#include "TestContext.h"
#include "ToolsFormat.h"

#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr const char* kSampleCode = "482913"; // every right at both registers

class RegisterPageEndToEnd : public ::testing::Test {
protected:
    RegisterPageEndToEnd()
    {
        AssembleTill(ctx, tasks);
        ctx->Provide(std::make_shared<Async::FailureHandler>(
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }));
        nlohmann::json fixture = fakebc::FakeBc::SampleFixture();
        fakebc::AddSampleContacts(fixture);
        fakebc::AddSampleItems(fixture);
        fakebc::AddSamplePrices(fixture);
        server.LoadFixture(fixture);
        fakebc::RegisterContactSets(server);
        fakebc::RegisterCashRegisterSets(server);
        fakebc::RegisterDocumentSets(server);
        server.Start();

        RunTask(App::Launch(
            *ctx, {QStringLiteral("NotRunning"), false},
            [this](std::exception_ptr failure) { failures.push_back(Config::MessageOf(failure)); }, nullptr));
        RunTask(SalesPerson::LoadSignInSecret());
        window = LoadMainWindow(qml.Engine(), QUrl::fromLocalFile(QStringLiteral(TILL_APP_QML_DIR "/Main.qml")), *ctx,
                                WindowMode::Windowed);
        if (window) {
            ConnectMainWindow(*ctx, *window);
            window->resize(QSize(1366, 768));
        }
        qml.Settle(300);
    }
    ~RegisterPageEndToEnd() override
    {
        delete window;
        qml.Settle(50);
        ctx->Provide<IDialogHost>(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
    }

    QQuickItem* Find(const QString& name) { return FindVisibleItem(window->contentItem(), name); }
    QQuickItem* WaitFor(const QString& name, int ms = 10000)
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] { return (found = Find(name)) != nullptr; }, ms);
        return found;
    }
    bool Click(QQuickItem* item)
    {
        const bool clicked = ::Click(item, ClickWhen::Enabled);
        qml.Settle(100);
        return clicked;
    }
    bool Click(const QString& name) { return Click(WaitFor(name)); }
    bool TypeInto(const QString& box, const QString& text)
    {
        if (!Click(box)) return false;
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
        return true;
    }
    bool Tap(const QString& digits)
    {
        for (const QChar c : digits)
            if (!Click(c == QLatin1Char(',') ? QStringLiteral("comma") : QStringLiteral("digit") + c)) return false;
        return true;
    }
    // The reason button of the tab shown that reads `text`.
    QQuickItem* Motif(const QString& text)
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] {
            for (int i = 0; i < 20 && !found; ++i)
                if (QQuickItem* motif = Find(QStringLiteral("motif%1").arg(i));
                    motif && motif->property("modelData").toString() == text)
                    found = motif;
            return found != nullptr;
        });
        return found;
    }
    QString Page() const { return Services::Get<ContentFrame>().PageName(); }
    QString Text(const QString& name)
    {
        QQuickItem* item = WaitFor(name);
        return item ? item->property("text").toString() : QString();
    }
    void Picture(const QString& step)
    {
        qml.Settle(300);
        const QString file = QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/register-page-%1-1366x768.png").arg(step);
        EXPECT_TRUE(window->grabWindow().save(file)) << file.toStdString();
    }
    std::string State() const
    {
        QString text = QStringLiteral("page: ") + Page() + QStringLiteral("\nwarnings:\n") + qml.Warnings().join('\n')
            + QStringLiteral("\nfailures:\n");
        for (const QString& f : failures) text += f + '\n';
        if (window) window->grabWindow().save(QStringLiteral(TILL_APP_TEST_OUTPUT_DIR "/register-page-failure.png"));
        return text.toStdString();
    }
    std::vector<std::shared_ptr<CashRegisterEntries>> Entries(EntryTypeCodes type) const
    {
        const auto db = ORCRealmConfig::realm();
        db->Refresh();
        return db->All<CashRegisterEntries>()
            .Where(Store::Field(&CashRegisterEntries::EntryType) == GetEnumName(type))
            .ToList();
    }
    std::size_t ServerEntries(const std::string& type) const
    {
        std::size_t n = 0;
        const std::string company = server.Companies()[0]["id"].get<std::string>();
        for (const auto& e : server.EntitySet(company, "cashRegisterEntries")) n += e.value("entryType", "") == type;
        return n;
    }

    // From the first start to the opened register, as the sale's end-to-end test does.
    void OpenTheRegister()
    {
        ASSERT_NE(window, nullptr) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::ServiceSetupPage; })) << State();
        ASSERT_TRUE(Click(QStringLiteral("lnkOnPremises"))) << State();
        ASSERT_TRUE(TypeInto(QStringLiteral("tbUrlBasic"), QString::fromStdString(server.OnPremBaseUrl()) + "/"));
        ASSERT_TRUE(Click(QStringLiteral("chkMultitenant")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbTenant"), QStringLiteral("default")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbUsername"), QStringLiteral("DEMO")));
        ASSERT_TRUE(TypeInto(QStringLiteral("tbPassword"), QString::fromStdString(server.GetCredentials().password)));
        ASSERT_TRUE(Click(QStringLiteral("btnValidate")));
        ASSERT_TRUE(Click(WaitFor(QStringLiteral("lvCompaniesRow0"), 20000))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; }, 60000)) << State();
        ASSERT_TRUE(Click(QStringLiteral("btnChooseCashRegister"))) << State();
        ASSERT_TRUE(Click(WaitFor(QStringLiteral("cashRegisterRow0"), 20000))) << State();
        ASSERT_TRUE(WaitUntil([] { return CashRegister::GetCashRegisterSelected() != nullptr; }, 20000)) << State();
        ASSERT_TRUE(WaitUntil([this] { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }, 20000)) << State();

        ASSERT_TRUE(Click(QStringLiteral("btnIdentifiedPerson"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::AuthenticationPage; })) << State();
        ASSERT_NE(WaitFor(QStringLiteral("digit4")), nullptr) << State();
        ASSERT_TRUE(Tap(QString::fromLatin1(kSampleCode)));
        ASSERT_TRUE(Click(QStringLiteral("V")));
        ASSERT_TRUE(WaitUntil([] { return !MainPage::ConnectedPersonId().isEmpty(); }, 20000)) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CashRegisterSession; }, 20000)) << State();
        ASSERT_EQ(Text(QStringLiteral("Titre")), QStringLiteral("Ouverture de caisse")) << State();
        ASSERT_TRUE(Tap(QStringLiteral("150")));
        ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Page() != Pages::CashRegisterSession; }, 30000)) << State();
        ASSERT_TRUE(WaitUntil([] { return CashRegister::IsOpened(); })) << State();
        ASSERT_TRUE(WaitUntil([this] { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }, 20000)) << State();
    }

    TestContext ctx;
    std::shared_ptr<RecordingTaskRegistry> tasks = std::make_shared<RecordingTaskRegistry>();
    fakebc::FakeBc server;
    std::vector<QString> failures;
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

TEST_F(RegisterPageEndToEnd, AWithdrawalAndADepositMadeOnTheRegisterPageAreReadInTheOperationsLog)
{
    OpenTheRegister();
    if (HasFatalFailure()) return;

    // The navigation bar's register button.
    ASSERT_TRUE(Click(QStringLiteral("btnCashRegister"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CashRegisterPage; })) << State();
    ASSERT_NE(WaitFor(QStringLiteral("tabWithdrawal")), nullptr) << State();
    Picture("01-withdrawal");

    // A withdrawal of 20 € for the bank, with a comment.
    ASSERT_TRUE(Click(Motif(QStringLiteral("Remise en banque")))) << State();
    ASSERT_TRUE(TypeInto(QStringLiteral("OperationDescription"), QStringLiteral("Banque")));
    ASSERT_TRUE(Tap(QStringLiteral("20")));
    ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return ServerEntries("Withdrawal") == 1; }, 20000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }, 20000)) << State();

    // A deposit of 12,50 € of change.
    ASSERT_TRUE(Click(QStringLiteral("tabDeposit"))) << State();
    ASSERT_EQ(Text(QStringLiteral("Title")), QStringLiteral("Dépôt")) << State();
    ASSERT_TRUE(Click(Motif(QStringLiteral("Fond de caisse")))) << State();
    ASSERT_TRUE(Tap(QStringLiteral("12,5")));
    Picture("02-deposit");
    ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return ServerEntries("Deposit") == 1; }, 20000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return ctx->Get<IDialogHost>().OpenDialogs().empty(); }, 20000)) << State();

    const auto withdrawals = Entries(EntryTypeCodes::Withdrawal);
    ASSERT_EQ(withdrawals.size(), 1u);
    EXPECT_DOUBLE_EQ(withdrawals[0]->Amount, -20);
    EXPECT_EQ(withdrawals[0]->PostingGroup, "BANQUE");
    EXPECT_EQ(withdrawals[0]->Description, "Banque");
    const auto deposits = Entries(EntryTypeCodes::Deposit);
    ASSERT_EQ(deposits.size(), 1u);
    EXPECT_DOUBLE_EQ(deposits[0]->Amount, 12.5);
    EXPECT_EQ(deposits[0]->PostingGroup, "FONDCAISSE");

    // Both in the operations log, with the opening.
    ASSERT_TRUE(Click(QStringLiteral("tabLog"))) << State();
    EXPECT_EQ(Text(QStringLiteral("TotalEntries")), QStringLiteral("3")) << State();
    EXPECT_EQ(Text(QStringLiteral("EndDateTotalAmounts")), Tools::FormatToMonetary(142.5)) << State();
    Picture("03-log");

    // The X report of the day.
    ASSERT_TRUE(Click(QStringLiteral("btnXCaisse"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return !ctx.launcher->files.empty(); }, 20000)) << State();
    EXPECT_TRUE(QFileInfo(ctx.launcher->files.back()).fileName().startsWith("XCaisse_"));

    // The cash-fund notification's "Faire un dépôt" opens the page on the deposit tab.
    ASSERT_TRUE(Click(QStringLiteral("btnHome"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::HomePage; })) << State();
    RunTask(NotificationActions::GoToCashRegisterPage(ctx->Get<INavigation>(), EntryTypeCodes::Deposit)());
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::CashRegisterPage; })) << State();
    const auto* shown = Services::Get<ContentFrame>().CurrentPage<CashRegisterPageVM>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->CurrentTab(), int(CashRegisterTabs::Deposit));
    EXPECT_EQ(Text(QStringLiteral("Title")), QStringLiteral("Dépôt"));

    // Nothing went twice.
    EXPECT_EQ(ServerEntries("Withdrawal"), 1u);
    EXPECT_EQ(ServerEntries("Deposit"), 1u);
    EXPECT_TRUE(failures.empty()) << State();
    EXPECT_TRUE(qml.Warnings().isEmpty()) << State();
}

} // namespace
