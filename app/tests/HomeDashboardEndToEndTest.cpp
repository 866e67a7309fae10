// The register opened and closed from the home dashboard, through the real main window and the
// composition root (AssembleTill), against the stand-in Business Central server with its sample
// company: the set-up, the register chosen, the sample code signed in; then, on the same day and
// without signing out, the dashboard's button opens the register, its other button closes it and
// the first opens it again. Pictures of the dashboard go into the build folder at the three screen
// sizes.
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterSession.h"
#include "ContentFrame.h"
#include "HomePageVM.h"
#include "MainPage.h"
#include "ORCRealmConfig.h"
#include "Services.h"
#include "TillDriver.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

class HomeDashboardEndToEnd : public TillDriver {
protected:
    HomeDashboardEndToEnd()
    {
        pictures = QStringLiteral("home");
        server.LoadFixture(SampleCompany());
        RegisterSampleSets(server);
        Launch();
    }

    HomePageVM* Home() const { return Services::Get<ContentFrame>().CurrentPage<HomePageVM>(); }
    // From the dashboard: its button, the session page, the count confirmed, the dashboard again.
    void OpenFromTheDashboard(const char* amount)
    {
        ASSERT_TRUE(WaitUntil([this] { return Home() && Home()->OpeningVisible(); }, 20000)) << State();
        EXPECT_EQ(Find(QStringLiteral("btnClosing")), nullptr);
        ASSERT_TRUE(Click(QStringLiteral("btnOpening"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Session() && Session()->Opening(); })) << State();
        ASSERT_TRUE(Tap(QString::fromLatin1(amount))) << State();
        ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
        ASSERT_TRUE(ConfirmUntil([this] { return Page() == Pages::HomePage; })) << State();
        ASSERT_TRUE(WaitUntil([] { return CashRegister::IsOpened(); })) << State();
        EXPECT_TRUE(WaitUntil([] { return MainPage::IsEnabled(MainPage::Tickets); })) << State();
    }
    void CloseFromTheDashboard()
    {
        ASSERT_TRUE(WaitUntil([this] { return Home() && Home()->ClosingVisible(); }, 20000)) << State();
        EXPECT_EQ(Find(QStringLiteral("btnOpening")), nullptr);
        ASSERT_TRUE(Click(QStringLiteral("btnClosing"))) << State();
        ASSERT_TRUE(WaitUntil([this] { return Session() && !Session()->Opening(); })) << State();
        ASSERT_TRUE(Click(QStringLiteral("V"))) << State(); // the expected amount counted
        ASSERT_TRUE(ConfirmUntil([this] { return Page() == Pages::HomePage; })) << State();
        ASSERT_TRUE(WaitUntil([] { return !CashRegister::IsOpened(); })) << State();
        EXPECT_TRUE(WaitUntil([] { return !MainPage::IsEnabled(MainPage::Tickets); }));
    }
};

} // namespace

TEST_F(HomeDashboardEndToEnd, TheRegisterIsOpenedClosedAndOpenedAgainFromTheDashboardWithoutASignOut)
{
    SetUpService();
    if (HasFatalFailure()) return;
    ChooseRegister();
    if (HasFatalFailure()) return;
    // The sign-in offers the register's session page; the salesperson goes to the dashboard.
    SignIn();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(QStringLiteral("btnHome"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::HomePage; })) << State();
    // A session left open on an earlier day is closed first.
    if (CashRegister::IsOpened()) CloseFromTheDashboard();
    const QString person = MainPage::ConnectedPersonId();
    const auto sessions = [] {
        const auto code = CashRegister::GetCashRegisterSelected()->Code;
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QStringList kinds;
        for (const auto& entry : ORCRealmConfig::realm()
                                     ->All<CashRegisterEntries>()
                                     .Where(Store::Field(&CashRegisterEntries::Cash_Register_Code) == code
                                            && Store::Field(&CashRegisterEntries::Posting_Date) == today)
                                     .OrderBy(&CashRegisterEntries::Posting_Time)
                                     .ToList())
            if (entry->EntryType == "Opening" || entry->EntryType == "Closing") kinds << entry->EntryType;
        return kinds;
    };
    const QStringList before = sessions();
    Picture("closed");

    OpenFromTheDashboard("150");
    Picture("opened");
    // The dashboard of an open register at every screen size.
    for (const QSize& size : kScreenSizes) {
        window->resize(size);
        Picture("dashboard");
    }
    window->resize(1366, 768);
    CloseFromTheDashboard();
    Picture("closed-again");
    OpenFromTheDashboard("120");

    // Three sessions of today, by the same salesperson, who never signed out.
    const QStringList expected = before + QStringList{"Opening", "Closing", "Opening"};
    EXPECT_EQ(sessions(), expected);
    EXPECT_EQ(MainPage::ConnectedPersonId(), person);
    EXPECT_TRUE(WaitUntil([this] { return NoDialogOpen(); }, 20000)) << State();
    EXPECT_TRUE(failures.empty()) << State();
}
