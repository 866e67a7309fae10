// The register page of the assembled till (the composition root as main() builds it, AssembleTill)
// against the stand-in Business Central server with its sample company: after the set-up, the
// register's choice, the sign-in and the opening, the salesperson goes to the register page by the
// navigation bar, makes a withdrawal and a deposit, reads them in the operations log and asks for
// the X report. Business Central receives each movement once. Pictures of the steps go into the
// build folder.
#include "CashRegisterEntries.h"
#include "CashRegisterPageVM.h"
#include "ContactSets.h"
#include "ContentFrame.h"
#include "DocumentSets.h"
#include "ItemSets.h"
#include "Navigation.h"
#include "NotificationActions.h"
#include "ORCRealmConfig.h"
#include "PriceSets.h"
#include "Query.h"
#include "RegisterSets.h"
#include "Services.h"
#include "TillDriver.h"
#include "ToolsFormat.h"

#include <QFileInfo>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

class RegisterPageEndToEnd : public TillDriver {
protected:
    RegisterPageEndToEnd()
    {
        pictures = QStringLiteral("register-page");
        nlohmann::json fixture = fakebc::FakeBc::SampleFixture();
        fakebc::AddSampleContacts(fixture);
        fakebc::AddSampleItems(fixture);
        fakebc::AddSamplePrices(fixture);
        server.LoadFixture(fixture);
        fakebc::RegisterContactSets(server);
        fakebc::RegisterCashRegisterSets(server);
        fakebc::RegisterDocumentSets(server);
        Launch();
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
        for (const auto& e : server.EntitySet(CompanyId(), "cashRegisterEntries"))
            n += e.value("entryType", "") == type;
        return n;
    }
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
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }, 20000)) << State();

    // A deposit of 12,50 € of change.
    ASSERT_TRUE(Click(QStringLiteral("tabDeposit"))) << State();
    WaitUntil([this] { return Text(QStringLiteral("Title")) == QStringLiteral("Dépôt"); });
    ASSERT_EQ(Text(QStringLiteral("Title")), QStringLiteral("Dépôt")) << State();
    ASSERT_TRUE(Click(Motif(QStringLiteral("Fond de caisse")))) << State();
    ASSERT_TRUE(Tap(QStringLiteral("12,5")));
    Picture("02-deposit");
    ASSERT_TRUE(Click(QStringLiteral("V"))) << State();
    ASSERT_TRUE(WaitUntil([this] { return ServerEntries("Deposit") == 1; }, 20000)) << State();
    ASSERT_TRUE(WaitUntil([this] { return NoDialogOpen(); }, 20000)) << State();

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
    WaitUntil([this] {
        return Text(QStringLiteral("TotalEntries")) == QStringLiteral("3")
            && Text(QStringLiteral("EndDateTotalAmounts")) == Tools::FormatToMonetary(142.5);
    });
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
    WaitUntil([this] { return Text(QStringLiteral("Title")) == QStringLiteral("Dépôt"); });
    EXPECT_EQ(Text(QStringLiteral("Title")), QStringLiteral("Dépôt"));

    // Nothing went twice.
    EXPECT_EQ(ServerEntries("Withdrawal"), 1u);
    EXPECT_EQ(ServerEntries("Deposit"), 1u);
    ExpectACleanRun();
}

} // namespace
