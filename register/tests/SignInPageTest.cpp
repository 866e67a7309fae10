// The sign-in page and the register dialog on the offscreen platform, against the stand-in
// server's sample company, driven through their objectNames with real clicks; their pictures
// are saved into the build folder.
#include "AuthenticationPage.h"
#include "AutoLogoutTimer.h"
#include "BatchEngine.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterSelection.h"
#include "Config.h"
#include "ContentFrame.h"
#include "FakeBc.h"
#include "MainPage.h"
#include "Navigation.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"
#include "RecordHandlers.h"
#include "RegisterSets.h"
#include "SalesPerson.h"
#include "ServerTestSupport.h"
#include "ShellTestFixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

constexpr const char* kCompany = "3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17";
constexpr const char* kCaisse01 = "9f1c2b7e-4a3d-4c5b-8e6f-1a2b3c4d5e6f";
constexpr const char* kAdmAtCaisse01 = "5a1e5001-0000-4000-8000-000000000001";
// Signs in the salesperson kAdmAtCaisse01. Its six digits are why the test expects six dots.
constexpr const char* kSampleCode = "482913";

// The constructor builds a till that has already downloaded its registers and salespeople, but no
// register is selected and nobody is signed in by it; each test does that part itself.
class SignInPageTest : public ShellTest {
protected:
    SignInPageTest()
    {
        Config::UniqueDeviceId = "aaaaaaaa-0000-4000-8000-00000000d001";
        auto fixture = fakebc::FakeBc::SampleFixture();
        // A server extension recent enough for this till.
        for (auto& r : fixture["entitySets"][kCompany]["ziduvazodadezi"]["cashRegisters"]["value"])
            r["serverAppVersion"] = "25.0.0.0";
        // The version is written into the fixture before it is loaded, and the sets and
        // credentials are in place before the server starts.
        server.LoadFixture(fixture);
        fakebc::RegisterCashRegisterSets(server);
        auto creds = server.GetCredentials();
        creds.password = "demo-password";
        server.SetCredentials(creds);
        server.Start();
        // The same host is provided under two types, so code that asks for the interface and code
        // that asks for the QML host reach one object and see the same dialogs.
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        ctx->Provide(std::make_shared<BcTiming>(BcTiming{1, 1, 4, 100}));
        // A function and not a fixed code, so the answer follows whoever is connected when it is
        // called; nobody connected gives nullopt.
        ctx->Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> {
            const auto person = MainPage::ConnectedPerson();
            return person ? std::optional<QString>(person->Code) : std::nullopt;
        }));
        ctx->Provide(std::make_shared<AutoLogoutTimer>(nullptr, [] { return 0; }));
        ProvideMainPageNavigation(*ctx, frame);
        frame->RegisterPage(Pages::HomePage, QUrl("qrc:/stand-in/HomePage.qml"));
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-0000000000cc", kCompany);
        db = ORCRealmConfig::realm();
        // Fills the local store by a batch request with the record handlers. The expanded lists
        // bring each register's salespeople and permissions along, so the tests can find kCaisse01
        // and sign its salesperson in without another download.
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest("GET", OrvaneAPIs::cashRegisters,
                                                   "?$expand=cashRegisterComments,cashRegisterPaymentMethods,"
                                                   "cashRegisterSalespeople,cashRegisterSalespersonPermissions",
                                                   kCompany));
        const BatchHandlers handlers = RecordHandlers();
        RunTask(SalesPerson::LoadSignInSecret());
        EXPECT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, false, nullptr, 600)));
        // Lets the engine find QML modules held in the resources; it has to be set before a test
        // loads its window.
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    }
    // The dialog layer is withdrawn and the store released before the server is disconnected. The
    // members themselves are destroyed only after this body.
    ~SignInPageTest() override
    {
        ctx->Provide<IDialogHost>(nullptr);
        db.reset();
        DisconnectFromServer(server);
    }

    // Saves the window at the three screen sizes.
    void Save(QObject* root, const QString& name)
    {
        auto* window = qobject_cast<QQuickWindow*>(root);
        // A failed assertion leaves Save only, not the test that called it.
        ASSERT_NE(window, nullptr);
        qml.SavePictures(window, QStringLiteral(TILL_REGISTER_TEST_OUTPUT_DIR), name);
    }
    // CE comes first so that digits left from an earlier attempt do not join the new code. The key
    // names are built from the code, '4' giving "digit4", so `code` may hold digits only.
    void TypeCode(QObject* window, const QString& code)
    {
        Click(FindVisibleItem(window, "CE"), ClickWhen::Enabled);
        for (const QChar c : code) Click(FindVisibleItem(window, QStringLiteral("digit") + c), ClickWhen::Enabled);
        Click(FindVisibleItem(window, "V"), ClickWhen::Enabled);
    }
    // Gives an empty text when no notice is shown, so it can be polled before the first one
    // appears.
    QString MainNotice() const { return host->MainNotification() ? host->MainNotification()->Content() : QString(); }

    fakebc::FakeBc server;
    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    std::shared_ptr<ContentFrame> frame = std::make_shared<ContentFrame>();
    std::shared_ptr<Store::Database> db;
    std::shared_ptr<AuthenticationPageVM> vm; // outlives the page that shows it
    // Declared last and so destroyed first: the engine and its page go while the view model, the
    // frame and the host they use still exist.
    QmlTestHelper qml;
};

} // namespace

TEST_F(SignInPageTest, TheSampleCodeTypedOnTheKeypadSignsTheSalespersonIn)
{
    // The sign-in concerns the salespeople of a register, so one is selected before the view model
    // is created.
    CashRegister::Select(db->Find<CashRegister>(kCaisse01));
    vm = std::make_shared<AuthenticationPageVM>(ctx->Get<INavigation>());
    // The window is given the page's address and its view model as properties. The view model
    // stays owned by the fixture; QML receives a plain pointer.
    QObject* window = qml.Load(QUrl::fromLocalFile(TILL_REGISTER_TEST_QML_DIR "/PageWindow.qml"),
                               {{"pageUrl", QUrl("qrc:/Till/Register/AuthenticationPage.qml")},
                                {"pageViewModel", QVariant::fromValue<QObject*>(vm.get())}});
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    // Nothing below is looked up until a key is visible. Several of the next lines use the found
    // item without a null check, so they depend on this wait.
    ASSERT_TRUE(WaitUntil([&] { return FindVisibleItem(window, "digit4") != nullptr; }));
    EXPECT_EQ(FindVisibleItem(window, "Titre")->property("text").toString(), "Identifications");
    EXPECT_NE(FindVisibleItem(window, "ResultPwd"), nullptr);
    // FindVisibleItem gives null for an item that is absent or not visible, so these checks hold
    // for a hidden item as well.
    EXPECT_EQ(FindVisibleItem(window, "Result"), nullptr);   // masked
    EXPECT_EQ(FindVisibleItem(window, "comma"), nullptr);    // no separator
    EXPECT_EQ(FindVisibleItem(window, "btnClose"), nullptr); // no close key
    EXPECT_EQ(FindVisibleItem(window, "CountingMethodFrame")->width(), 300);
    for (const char* key : {"digit0", "digit5", "back", "CE", "V"})
        EXPECT_GE(FindVisibleItem(window, key)->height(), 48) << key;
    Save(window, "signin-page");

    // Two wrong codes: the notice, then the keypad waits a moment.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TypeCode(window, "111111");
        ASSERT_TRUE(WaitUntil([&] { return MainNotice() == AuthenticationPageVM::IncorrectIdentification; }));
    }
    // Waits for any text and compares it afterwards, so a wrong message fails with both texts
    // printed and not as a bare timeout.
    ASSERT_TRUE(WaitUntil([&] { return !FindVisibleItem(window, "Message")->property("text").toString().isEmpty(); }));
    EXPECT_EQ(FindVisibleItem(window, "Message")->property("text").toString(), AuthenticationPageVM::WaitMessage);
    EXPECT_FALSE(FindVisibleItem(window, "digit4")->isEnabled());
    Save(window, "signin-page-wait");
    // The end of the pause is seen through the key becoming enabled again; the message must have
    // gone by then.
    ASSERT_TRUE(WaitUntil([&] { return FindVisibleItem(window, "digit4")->isEnabled(); }));
    EXPECT_TRUE(FindVisibleItem(window, "Message")->property("text").toString().isEmpty());

    // The sample code typed on the physical keyboard, the keypad having the keyboard again.
    Click(FindVisibleItem(window, "CE"), ClickWhen::Enabled);
    auto* quickWindow = qobject_cast<QWindow*>(window);
    // The copy into a std::string gives the loop a known length; a plain char pointer cannot be
    // looped over this way.
    for (const char c : std::string(kSampleCode)) QTest::keyClick(quickWindow, c);
    EXPECT_EQ(FindVisibleItem(window, "ResultPwd")->property("shown").toString(), "●●●●●●");
    QTest::keyClick(quickWindow, Qt::Key_Return);
    // The sign-in finishes after the key press has returned, so the connected Id is polled before
    // the salesperson is read.
    ASSERT_TRUE(WaitUntil([] { return MainPage::ConnectedPersonId() == kAdmAtCaisse01; }));
    EXPECT_EQ(SalesPerson::GetConnectedSalesPerson()->Name, "Claire Martin");
    // Leaves the page a moment to run its pending updates, so that warnings they cause are counted
    // too.
    qml.Settle(100);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

TEST_F(SignInPageTest, TheRegisterDialogListsTheRegistersAndATapChoosesOne)
{
    QObject* window = qml.Load(QUrl::fromLocalFile(TILL_REGISTER_TEST_QML_DIR "/TestWindow.qml"));
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    // Started but not yet awaited: the task can end only once the dialog is answered, and the tap
    // comes further down. Running it to its end here would block the test.
    auto pending = RegisterSelection::ChooseCashRegister(ctx->Get<INavigation>());
    // Both conditions are needed: the second row must be visible and the dialog fully open before
    // sizes are measured and a row is tapped.
    ASSERT_TRUE(WaitUntil([&] {
        return FindVisibleItem(window, "cashRegisterRow1") != nullptr && FindOpenPopup(window, "cashRegisterSelection");
    }));
    EXPECT_EQ(FindVisibleItem(window, "SelectTitle")->property("text").toString(), CashRegisterSelection::Title);
    EXPECT_NE(FindVisibleItem(window, "cashRegisterRow0"), nullptr);
    EXPECT_GE(FindVisibleItem(window, "cashRegisterRow0")->height(), 48);
    EXPECT_GE(FindVisibleItem(window, "btnClose")->height(), 48);
    Save(window, "register-dialog");

    Click(FindVisibleItem(window, "cashRegisterRow1"), ClickWhen::Enabled);
    // Runs the task to its end, so the choice is complete, selection included, before the register
    // is read.
    RunTask(std::move(pending));
    ASSERT_TRUE(CashRegister::GetCashRegisterSelected());
    EXPECT_EQ(CashRegister::GetCashRegisterSelected()->Code, "CAISSE02");
    // The first dialog must be gone before the second opens, or the next wait could be met by the
    // old one's row.
    EXPECT_TRUE(WaitUntil([&] { return host->OpenDialogs().empty() && !AnyPopupShown(window); }));

    // Once more, closed without a choice.
    auto closed = RegisterSelection::ChooseCashRegister(ctx->Get<INavigation>());
    ASSERT_TRUE(WaitUntil([&] {
        return FindVisibleItem(window, "cashRegisterRow1") != nullptr && FindOpenPopup(window, "cashRegisterSelection");
    }));
    // Shows that the reopened dialog marks a row as current after the first choice.
    ASSERT_NE(FindVisibleItem(window, "currentMark"), nullptr); // CAISSE02 is the register now
    Click(FindVisibleItem(window, "btnClose"), ClickWhen::Enabled);
    // Closing without a choice still completes the task, and the register chosen before stays
    // selected.
    RunTask(std::move(closed));
    EXPECT_EQ(CashRegister::GetCashRegisterSelected()->Code, "CAISSE02");
    // The closing transition ends before the warnings are read.
    ASSERT_TRUE(WaitUntil([&] { return !AnyPopupShown(window); }));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
