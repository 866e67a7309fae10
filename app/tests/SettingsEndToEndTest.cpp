// The settings page as a salesperson uses it, through the real main window and the composition
// root against the stand-in Business Central server: the till set up and its register chosen
// (the page opens on "Données" on a new till), then from the navigation bar's settings button a
// copy button, the last receipt number moved forward, everything synchronised, and a preference
// changed that is still there after leaving the page and coming back. Pictures of each step go
// into the build folder at the window size TILL_TEST_WINDOW_SIZE gives (1366 x 768 when unset).
#include "CashRegister.h"
#include "Config.h"
#include "Preferences.h"
#include "RegisterSets.h"
#include "SettingsPage.h"
#include "TillDriver.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SettingsEndToEnd : public TillDriver {
protected:
    SettingsEndToEnd()
    {
        pictures = QStringLiteral("settings");
        server.LoadFixture(fakebc::FakeBc::SampleFixture());
        fakebc::RegisterCashRegisterSets(server);
        Launch(TestWindowSize());
    }
};

TEST_F(SettingsEndToEnd, ASalespersonGoesThroughTheSettings)
{
    // The set-up against the stand-in server; a new till's settings open on the register choice.
    SetUpService();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }, 20000)) << State();
    ASSERT_NE(WaitFor(QStringLiteral("Warning")), nullptr) << State();
    Picture("01-new-till");
    ChooseRegister();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen() && Page() == Pages::HomePage; }, 30000)) << State();
    EXPECT_FALSE(Config::taskRunning.IsHeld());

    // From the navigation bar: the connection section, and its device identifier copied.
    ASSERT_TRUE(Click(QStringLiteral("btnSettings"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; })) << State();
    ASSERT_NE(WaitFor(QStringLiteral("ConnectionSection")), nullptr) << State();
    EXPECT_EQ(Text(QStringLiteral("SaaSModeConnexion")), "Business Central on-premise");
    Picture("02-connection");
    ASSERT_TRUE(Click(QStringLiteral("btnCopyDeviceId"))) << State();
    WaitUntil([&] { return ctx.clipboard->Text() == Config::UniqueDeviceId; });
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
    WaitUntil([&] {
        return CashRegister::GetCashRegisterSelected()->LastReceiptNo == stored
            && Text(QStringLiteral("tbLastTicketNo")) == stored;
    });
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
    EXPECT_TRUE(WaitUntil([] { return OtherSettings::GetOtherSettings()->GoHome; }));
    Picture("05-preferences");
    ASSERT_TRUE(Click(QStringLiteral("btnHome"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::HomePage; })) << State();
    ASSERT_TRUE(Click(QStringLiteral("btnSettings"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return Page() == Pages::SettingsPage; })) << State();
    ASSERT_TRUE(Click(QStringLiteral("tabPreferences"))) << State();
    QQuickItem* choice = WaitFor(QStringLiteral("cbAddLineBehaviour"));
    ASSERT_NE(choice, nullptr);
    WaitUntil([&] { return choice->property("currentIndex").toInt() == 0; });
    EXPECT_EQ(choice->property("currentIndex").toInt(), 0);
    EXPECT_EQ(choice->property("currentText").toString(), "Revenir aux touches principales");
    EXPECT_TRUE(failures.empty()) << State();
}

} // namespace
