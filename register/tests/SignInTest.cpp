// The sign-in sequence on the salesperson records: who a typed code signs in, the refusals and
// their reasons, the wait after wrong codes on manual timers, and the register keys of the
// notifications checked when they are pressed.
#include "AuthenticationPage.h"
#include "CredentialStore.h"
#include "FakeNavigation.h"
#include "NotificationActions.h"
#include "ShellPages.h"
#include "SignInTestSupport.h"
#include "SignInThrottle.h"

#include <QCoreApplication>

namespace {

class AuthenticationTest : public SignInTest {
protected:
    AuthenticationTest()
    {
        AddPerson("sp-A", "A", "Alice Martin", "482913");
        AddPerson("sp-B", "B", "Bruno Petit", "222222");
        AddPerson("sp-C", "C", "Chloé Roux", "222222"); // B's code too
        AddPerson("sp-D1", "D", "David Blanc", "333333");
        AddPerson("sp-D2", "D", "David Blanc", "444444"); // the same salesperson code twice
        AddPerson("sp-E", "E", "Emma Noir", "555555", "C2");
        AddPerson("sp-F1", "F", "Fanny Gris", "666666");
        AddPerson("sp-F2", "F", "Fanny Gris", "666666"); // the same salesperson twice, code included
    }
    void Type(AuthenticationPageVM& vm, const QString& code)
    {
        for (const QChar c : code) vm.GetSelector()->digit(c.digitValue());
        vm.GetSelector()->validate();
    }
    bool SomeoneSignedIn()
    {
        return !MainPage::ConnectedPersonId().isEmpty() || SalesPerson::GetConnectedSalesPerson();
    }

    AuthenticationPageVM vm{ctx->Get<INavigation>()};
};

} // namespace

TEST_F(AuthenticationTest, ACodeThatIsNotExactlyOneSalespersonsHereSignsNobodyInAndSaysWhy)
{
    const struct {
        const char* typed;
        QString notice;
    } cases[] = {
        {"555555", AuthenticationPageVM::IncorrectIdentification}, // another register's code
        {"999999", AuthenticationPageVM::IncorrectIdentification},
        {"", AuthenticationPageVM::IncorrectIdentification},
        {"222222", AuthenticationPageVM::SharedCode}, // two salespeople's code
        {"333333", AuthenticationPageVM::NoAccess},   // a salesperson code twice in the register
        {"666666", AuthenticationPageVM::NoAccess},   // the same salesperson twice, with one code
    };
    for (const auto& c : cases) {
        fake->notifications.clear();
        RunTask(vm.SignIn(c.typed));
        ASSERT_EQ(fake->notifications.size(), 1u) << c.typed;
        EXPECT_EQ(fake->notifications[0].notification->Content(), c.notice) << c.typed;
        EXPECT_EQ(fake->notifications[0].notification->Type, NotificationTypes::error);
        EXPECT_FALSE(SomeoneSignedIn()) << c.typed;
        timers->Advance(SignInThrottle::kLongestWaitMs); // past any wait
    }
    // Closing the keypad does nothing.
    fake->notifications.clear();
    vm.GetSelector()->close();
    EXPECT_TRUE(fake->notifications.empty());
    // Nobody signed in: the automatic sign-out never starts.
    timers->Advance(120 * 1000);
    EXPECT_EQ(fake->Current(NotificationBanner::AutoLogout), nullptr);
}

// A refused code stays on the keypad, selected as a whole: the salesperson types the code again
// without clearing the box first, and the new code is the one checked.
TEST_F(AuthenticationTest, AfterARefusedCodeTheNextCodeTypedReplacesIt)
{
    for (const char* refused : {"999999", "222222", "333333"}) {
        SCOPED_TRACE(refused);
        MainPage::Disconect();
        vm.GetSelector()->clearEntry(); // the page as it opens
        fake->notifications.clear();
        Type(vm, refused);
        ASSERT_TRUE(WaitUntil([this] { return !fake->notifications.empty(); }));
        EXPECT_FALSE(SomeoneSignedIn());
        EXPECT_EQ(vm.GetSelector()->SelectorValue(), refused); // kept
        EXPECT_TRUE(vm.GetSelector()->TextSelected());
        timers->Advance(SignInThrottle::kLongestWaitMs); // past any wait
        Type(vm, "482913");
        ASSERT_TRUE(WaitUntil([] { return !MainPage::ConnectedPersonId().isEmpty(); }));
        EXPECT_EQ(MainPage::ConnectedPersonId(), "sp-A");
    }
}

TEST_F(AuthenticationTest, TheSalespersonOfACodeIsSignedInAndTheAutomaticSignOutStarts)
{
    Type(vm, "482913");
    ASSERT_TRUE(WaitUntil([] { return !MainPage::ConnectedPersonId().isEmpty(); }));
    EXPECT_EQ(MainPage::ConnectedPersonId(), "sp-A");
    EXPECT_EQ(MainPage::ConnectedPerson()->Name, "Alice Martin");
    ASSERT_TRUE(SalesPerson::GetConnectedSalesPerson());
    EXPECT_EQ(SalesPerson::GetConnectedSalesPerson()->Id, "sp-A");
    EXPECT_TRUE(fake->notifications.empty());
    EXPECT_FALSE(vm.Busy());

    // The register's 60 s: the warning 30 s before, the sign-out at the end.
    timers->Advance(29 * 1000);
    EXPECT_EQ(fake->Current(NotificationBanner::AutoLogout), nullptr);
    timers->Advance(1000);
    ASSERT_NE(fake->Current(NotificationBanner::AutoLogout), nullptr);
    timers->Advance(31 * 1000);
    EXPECT_FALSE(SomeoneSignedIn());
    EXPECT_EQ(frame->PageName(), Pages::HomePage);
}

TEST_F(AuthenticationTest, WrongCodesMakeTheKeypadWaitLongerEachTimeUntilASignIn)
{
    RunTask(vm.SignIn("000001"));
    EXPECT_FALSE(vm.Busy()); // a first mistake costs nothing
    for (const int waitMs : {1000, 2000, 4000, 5000, 5000}) {
        RunTask(vm.SignIn("000001"));
        EXPECT_TRUE(vm.Busy()) << waitMs;
        EXPECT_EQ(vm.Message(), AuthenticationPageVM::WaitMessage);
        // The page opened again waits as well.
        AuthenticationPageVM reopened(ctx->Get<INavigation>());
        EXPECT_TRUE(reopened.Busy());
        // The right code is not even tried during the wait.
        fake->notifications.clear();
        RunTask(vm.SignIn("482913"));
        EXPECT_FALSE(SomeoneSignedIn());
        EXPECT_TRUE(fake->notifications.empty());
        timers->Advance(waitMs - 1);
        EXPECT_TRUE(vm.Busy()) << waitMs;
        timers->Advance(1);
        EXPECT_FALSE(vm.Busy()) << waitMs;
        EXPECT_TRUE(vm.Message().isEmpty());
    }
    RunTask(vm.SignIn("482913"));
    EXPECT_EQ(MainPage::ConnectedPersonId(), "sp-A");
    // A sign-in ends the series: the next mistake costs nothing again.
    MainPage::Disconect();
    RunTask(vm.SignIn("000001"));
    EXPECT_FALSE(vm.Busy());
}

TEST_F(AuthenticationTest, TheRegisterKeysOfABannerCheckTheRightOfWhoeverIsSignedInWhenPressed)
{
    // Rights count when exactly one record has the exact text.
    AddRight("A", "Open Cash Register");
    AddRight("B", "Open Cash Register");
    AddRight("B", "Open Cash Register");
    AddRight("C", "open cash register");
    AddRight("A", "Deposit");
    std::vector<EntryTypeCodes> entries;
    std::vector<bool> openings;
    frame->RegisterPage(Pages::CashRegisterPage, QUrl("qrc:/stand-in/CashRegisterPage.qml"),
                        [&entries](const std::any& parameter) -> std::shared_ptr<QObject> {
                            entries.push_back(std::any_cast<EntryTypeCodes>(parameter));
                            return nullptr;
                        });
    frame->RegisterPage(Pages::CashRegisterSession, QUrl("qrc:/stand-in/CashRegisterSession.qml"),
                        [&openings](const std::any& parameter) -> std::shared_ptr<QObject> {
                            openings.push_back(std::any_cast<SessionParams>(parameter).Opening);
                            return nullptr;
                        });
    const auto openKey = NotificationActions::OpenCashRegister(ctx->Get<INavigation>());
    const auto depositKey = NotificationActions::GoToCashRegisterPage(ctx->Get<INavigation>(), EntryTypeCodes::Deposit);
    const auto withdrawalKey = NotificationActions::GoToCashRegisterPage(ctx->Get<INavigation>(),
                                                                         EntryTypeCodes::Withdrawal);
    const struct {
        const char* signedIn; // none: signed out since the banner came
        const NotificationVM::PrimaryActionType* key;
        QString page; // empty: the refusal, the page shown stays
    } cases[] = {
        {"sp-A", &openKey, Pages::CashRegisterSession},
        {"sp-B", &openKey, {}}, // the right twice
        {"sp-C", &openKey, {}}, // another letter case
        {nullptr, &openKey, Pages::AuthenticationPage},
        {"sp-A", &depositKey, Pages::CashRegisterPage},
        {"sp-A", &withdrawalKey, {}},
        {nullptr, &depositKey, Pages::AuthenticationPage},
    };
    for (const auto& c : cases) {
        MainPage::SetConnectedPersonId(c.signedIn ? QString::fromLatin1(c.signedIn) : QString());
        frame->Navigate(Pages::HomePage);
        fake->shown.clear();
        RunTask((*c.key)());
        if (c.page.isEmpty()) {
            EXPECT_EQ(frame->PageName(), Pages::HomePage) << c.signedIn;
            ASSERT_EQ(fake->shown.size(), 1u) << c.signedIn;
            ASSERT_TRUE(fake->shown[0]->error);
            EXPECT_EQ(fake->shown[0]->error->Title(), "Action non autorisée");
            EXPECT_EQ(fake->shown[0]->error->SimpleMessage(),
                      "Vous n'avez pas les autorisations nécessaires pour effectuer cette action.");
            fake->shown[0]->Close(ContentDialogResult::None);
        } else {
            EXPECT_EQ(frame->PageName(), c.page) << c.signedIn;
            EXPECT_TRUE(fake->shown.empty());
        }
    }
    // The register page was asked for a deposit, the session page for an opening.
    EXPECT_EQ(entries, std::vector<EntryTypeCodes>{EntryTypeCodes::Deposit});
    EXPECT_EQ(openings, std::vector<bool>{true});
}

TEST_F(AuthenticationTest, OnTheMainPageASignInShowsTheNameAndOpensTheRegisterWithTheRight)
{
    RegisterShellPages(*frame);
    std::vector<bool> openings;
    frame->RegisterPage(Pages::CashRegisterSession, QUrl("qrc:/stand-in/CashRegisterSession.qml"),
                        [&openings](const std::any& parameter) -> std::shared_ptr<QObject> {
                            openings.push_back(std::any_cast<SessionParams>(parameter).Opening);
                            return nullptr;
                        });
    ctx->Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> {
        const auto person = MainPage::ConnectedPerson();
        return person ? std::optional<QString>(person->Code) : std::nullopt;
    }));
    AddRight("A", "Open Cash Register");
    AddRight("A", "Create Quote");
    MainPage page(*ctx);
    QCoreApplication::processEvents();

    RunTask(vm.SignIn("482913"));
    EXPECT_EQ(page.CurrentUser(), "Alice\nMartin");
    EXPECT_TRUE(page.QuoteVisible());
    // The register was never opened: its opening, for a salesperson who holds the right.
    EXPECT_EQ(frame->PageName(), Pages::CashRegisterSession);
    EXPECT_EQ(openings, std::vector<bool>{true});
}

namespace {

// Started without a credential store, on a register chosen before: the installation's secret,
// which the sign-in codes are checked with, cannot be read.
class SignInWithoutStoreTest : public ShellTest {
protected:
    SignInWithoutStoreTest()
    {
        ctx->Provide<ICredentialStore>(std::make_shared<UnavailableCredentialStore>());
        auto db = ORCRealmConfig::realm();
        db->Write([&] {
            auto reg = std::make_shared<CashRegister>();
            reg->Id = QStringLiteral("00000000-0000-4000-8000-0000000000C1");
            reg->Code = QStringLiteral("C1");
            reg->IsSelect = true;
            db->Add(reg);
        });
    }
};

} // namespace

TEST_F(SignInWithoutStoreTest, TheSalespersonReadsWhyInsteadOfAnUnhandledError)
{
    FakeNavigation navigation;
    AuthenticationPageVM vm(navigation);
    // The page's check when it opens, then a typed code: each says it, nothing escapes.
    vm.loaded();
    ASSERT_TRUE(WaitUntil([this] { return !fake->notifications.empty(); }));
    EXPECT_EQ(fake->notifications.back().notification->Content(), Credentials::StoreMissingMessage);
    fake->notifications.clear();
    RunTask(vm.SignIn("482913"));
    ASSERT_EQ(fake->notifications.size(), 1u);
    EXPECT_EQ(fake->notifications[0].notification->Content(), Credentials::StoreMissingMessage);
    EXPECT_EQ(fake->notifications[0].notification->Type, NotificationTypes::error);
    EXPECT_FALSE(vm.Busy());
    EXPECT_TRUE(MainPage::ConnectedPersonId().isEmpty());
}
