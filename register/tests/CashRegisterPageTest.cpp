// The register page's view models on a real store against the stand-in server: the tabs under the
// rights, chosen by identity; withdrawals and deposits with their checks in order, stored and
// posted once; the operations log's whole days, selection and totals; the X report, and the Z
// report of a closing that did not reach Business Central, fetched after the next push run.
#include "Async.h"
#include "ClosingReceipt.h"
#include "PaymentMethod.h"
#include "PendingZReport.h"
#include "Platform.h"
#include "RegisterPageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using Tab = CashRegisterTabs::Tab;

// Gives the tabs as plain ints in the order written, the form Tabs() returns, so that one
// comparison checks the order as well as the set.
QVariantList Ids(std::initializer_list<Tab> tabs)
{
    QVariantList ids;
    for (const Tab tab : tabs) ids << int(tab);
    return ids;
}

// Runs a table of rights and asked entry kinds over freshly built pages. When the tab asked for is
// not there, or nothing was asked, the page lands on the first tab of its list: with the deposit
// right alone, asking for a withdrawal gives Deposit; with no right at all, asking for a deposit
// gives Count.
TEST_F(RegisterPageTest, TheTabsFollowTheRightsAndTheCallersEntryKindChoosesItsTabByIdentity)
{
    struct Case {
        std::vector<const char*> rights;
        // nullopt is a page opened without any entry kind in mind.
        std::optional<EntryTypeCodes> asked;
        QVariantList tabs;
        Tab current;
    };
    const std::vector<Case> cases{
        {{}, std::nullopt, Ids({Tab::Count, Tab::Log}), Tab::Count},
        {{}, EntryTypeCodes::Deposit, Ids({Tab::Count, Tab::Log}), Tab::Count},
        {{"Withdrawal"}, EntryTypeCodes::Withdrawal, Ids({Tab::Withdrawal, Tab::Count, Tab::Log}), Tab::Withdrawal},
        // The deposit tab comes first when the withdrawal one is left out: its identity, not its
        // place, is what the caller asked for.
        {{"Deposit"}, EntryTypeCodes::Deposit, Ids({Tab::Deposit, Tab::Count, Tab::Log}), Tab::Deposit},
        {{"Deposit"}, EntryTypeCodes::Withdrawal, Ids({Tab::Deposit, Tab::Count, Tab::Log}), Tab::Deposit},
        {{"Withdrawal", "Deposit"},
         EntryTypeCodes::Deposit,
         Ids({Tab::Withdrawal, Tab::Deposit, Tab::Count, Tab::Log}),
         Tab::Deposit},
        {{"Withdrawal", "Deposit"},
         std::nullopt,
         Ids({Tab::Withdrawal, Tab::Deposit, Tab::Count, Tab::Log}),
         Tab::Withdrawal},
    };
    for (const auto& c : cases) {
        // The cases share one store, so the rights of the case before must go first, or they would
        // add up and show more tabs than expected.
        db->Write([&] { db->RemoveAll<CashRegisterSalespersonPermission>(); });
        for (const char* right : c.rights) Grant({right});
        const auto page = Page(c.asked);
        SCOPED_TRACE(QString::number(c.rights.size()).toStdString() + " rights");
        EXPECT_EQ(page->Tabs(), c.tabs);
        EXPECT_EQ(page->CurrentTab(), int(c.current));
        // The form of a tab exists exactly when its tab does. It is null otherwise, so code that
        // reaches for it has to check.
        EXPECT_EQ(page->Withdrawalpage() != nullptr, page->HasTab(Tab::Withdrawal));
        EXPECT_EQ(page->Depositpage() != nullptr, page->HasTab(Tab::Deposit));
        // A tab left out cannot be chosen.
        page->selectTab(int(Tab::Withdrawal));
        // Where the withdrawal tab exists, the selection above rightly moves to it, so the
        // unchanged tab is only checked where it is missing.
        if (!page->HasTab(Tab::Withdrawal)) {
            EXPECT_EQ(page->CurrentTab(), int(c.current));
        }
    }
}

// Both forms exist together, each with its own keypad, so a typed digit must reach the one on
// screen and no other. Switching tabs and focusing the comment box both change which keypad
// listens.
TEST_F(RegisterPageTest, OnlyTheKeypadOfTheTabShownTakesThePhysicalKeyboard)
{
    Grant({"Withdrawal", "Deposit"});
    const auto page = Page();
    // The two selectors are taken once and watched through all the tab changes, so the test also
    // shows that switching keeps the same objects.
    auto& withdrawal = *page->Withdrawalpage()->GetSelector();
    auto& deposit = *page->Depositpage()->GetSelector();
    EXPECT_TRUE(withdrawal.CharacterReceivedEnabled());
    EXPECT_FALSE(deposit.CharacterReceivedEnabled());

    page->selectTab(int(Tab::Deposit));
    EXPECT_FALSE(withdrawal.CharacterReceivedEnabled());
    EXPECT_TRUE(deposit.CharacterReceivedEnabled());
    EXPECT_TRUE(deposit.CharacterReceived('7'));
    // A keypad that does not listen returns false and leaves its value alone, as the empty value
    // checked below shows.
    EXPECT_FALSE(withdrawal.CharacterReceived('7'));
    EXPECT_EQ(deposit.SelectorValue(), "7");
    EXPECT_EQ(withdrawal.SelectorValue(), "");

    // The comment box takes the keyboard while it has the focus.
    page->Depositpage()->commentFocused(true);
    EXPECT_FALSE(deposit.CharacterReceivedEnabled());
    page->Depositpage()->commentFocused(false);
    EXPECT_TRUE(deposit.CharacterReceivedEnabled());

    // On these tabs neither form is shown, so a digit typed there must not build up an amount in a
    // hidden one.
    for (const Tab tab : {Tab::Count, Tab::Log}) {
        page->selectTab(int(tab));
        EXPECT_FALSE(withdrawal.CharacterReceivedEnabled());
        EXPECT_FALSE(deposit.CharacterReceivedEnabled());
    }
}

// Follows one entry of each kind from the form to the store and on to Business Central. The signs
// turn round on the way: a withdrawal of 50 is stored as -50 and posted as 50, a deposit of 12,50
// is stored as 12.5 and posted as -12.5.
TEST_F(RegisterPageTest, AWithdrawalAndADepositOfFiftyAreStoredWithTheirSignsAndPostedOnce)
{
    Grant({"Withdrawal", "Deposit"});
    OpenToday();
    // With this flag on, Confirm posts the entry within its own task, which is why EntryNo is
    // already set below before any push run was asked for.
    db->Write([&] { CashRegister::GetCashRegisterSelected()->realTimeSynchronization = true; });
    const auto withdrawal = Form(EntryTypeCodes::Withdrawal);
    EXPECT_EQ(withdrawal->Motifs(), (QStringList{"Remise en banque", "Fond de caisse"}));
    // The reason is found by its label because each entry kind has its own list. "Fond de caisse"
    // stands in both, the other labels in one only.
    withdrawal->SetMotifIndex(Reason(*withdrawal, "Remise en banque"));
    withdrawal->SetComment("Banque du lundi");
    RunTask(withdrawal->Confirm("50"));

    const auto deposit = Form(EntryTypeCodes::Deposit);
    EXPECT_EQ(deposit->Motifs(), (QStringList{"Apport de monnaie", "Fond de caisse"}));
    deposit->SetMotifIndex(Reason(*deposit, "Fond de caisse"));
    // The amount is text as typed, with a comma as the decimal separator.
    RunTask(deposit->Confirm("12,50"));

    const auto out = Entries(EntryTypeCodes::Withdrawal);
    // Has to be an ASSERT: the lines below read the first element, which an empty result does not
    // have.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0]->Amount, -50);
    EXPECT_EQ(out[0]->PostingGroup, "BANQUE");
    EXPECT_EQ(out[0]->Description, "Banque du lundi");
    EXPECT_EQ(out[0]->Payment_Method_Code, "ESPECES");
    EXPECT_EQ(out[0]->SalesPerson_Code, "VEND01");
    // A withdrawal made on this page belongs to no ticket.
    EXPECT_TRUE(out[0]->receiptNo.isEmpty());
    EXPECT_NE(out[0]->EntryNo, 0) << "posted at once on a register synchronised in real time";
    const auto in = Entries(EntryTypeCodes::Deposit);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_DOUBLE_EQ(in[0]->Amount, 12.5);
    EXPECT_EQ(in[0]->PostingGroup, "FONDCAISSE");

    // Business Central holds each once, with its own sign, also after another push run.
    ASSERT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    // A count of 2 would mean that the second push run sent an entry again although it had been
    // posted at once.
    EXPECT_EQ(ServerCount("cashRegisterEntries", "entryType", "Withdrawal"), 1u);
    EXPECT_EQ(ServerCount("cashRegisterEntries", "entryType", "Deposit"), 1u);
    // Entries of other kinds are passed over. A missing amount reads as 0 and so fails the
    // comparison instead of slipping through.
    for (const auto& e : server.EntitySet(kCompany, "cashRegisterEntries")) {
        const std::string type = e.value("entryType", std::string());
        if (type == "Withdrawal" || type == "Deposit") {
            EXPECT_DOUBLE_EQ(e.value("amount", 0.0), type == "Withdrawal" ? 50 : -12.5);
        }
    }

    // The form is empty again, ready for the next one.
    EXPECT_EQ(withdrawal->MotifIndex(), -1);
    // Together with the index of -1, which is no reason chosen, this keeps a second press from
    // recording the same operation twice: a form without a reason is refused.
    EXPECT_EQ(withdrawal->Comment(), "");
    EXPECT_EQ(withdrawal->GetSelector()->SelectorValue(), "");
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(navigation.calls.isEmpty());
}

// Each case stops at one check. Several leave later fields wrong too, so the notice shown also
// tells which check came first: "opened yesterday" has no reason either, yet gets the closing
// notice. An empty amount is dropped without a word, while "0", a lone comma and "-5" are refused
// with a notice.
TEST_F(RegisterPageTest, TheChecksRunInTheirOrderAndEachRefusalStoresNothing)
{
    struct Case {
        const char* what;
        // Run after the entries were wiped, so it starts from a register that was never opened and
        // adds just the entries its case needs.
        std::function<void()> arrange;
        QString reason; // the reason chosen ("" none)
        QString comment;
        QString amount;
        QString notice; // the refusal shown ("" none)
    };
    // The test's today is 2026-12-28. An opening of the 27th without a closing is a day left open,
    // which has to be closed before anything else.
    const auto yesterday = [this] { AddPosted(EntryTypeCodes::Opening, 0, "2026-12-27", "08:00:00"); };
    // The day has an opening, but the closing follows it, so the register counts as closed and
    // gets the same notice as one never opened.
    const auto closed = [this] {
        OpenToday();
        AddPosted(EntryTypeCodes::Closing, 0, "2026-12-28", "09:00:00");
    };
    const auto open = [this] { OpenToday(); };
    const std::vector<Case> cases{
        // Closing required comes before the register's open state and everything after it.
        {"opened yesterday", yesterday, "", "", "50", Config::ClosingMandatory},
        {"never opened", [] {}, "", "", "50", RegisterPageTexts::OpenRegisterFirst},
        {"closed", closed, "", "", "50", RegisterPageTexts::OpenRegisterFirst},
        {"no reason", open, "", "", "50", RegisterPageTexts::ChooseReason},
        {"mandatory comment", open, "Apport de monnaie", "", "50", RegisterPageTexts::CommentMandatory},
        {"blank comment", open, "Apport de monnaie", "   ", "50", RegisterPageTexts::CommentMandatory},
        {"empty amount", open, "Apport de monnaie", "Monnaie", "", ""},
        {"zero", open, "Apport de monnaie", "Monnaie", "0", RegisterPageTexts::AmountAboveZero},
        {"lone separator", open, "Apport de monnaie", "Monnaie", ",", RegisterPageTexts::AmountAboveZero},
        {"negative", open, "Apport de monnaie", "Monnaie", "-5", RegisterPageTexts::AmountAboveZero},
    };
    Grant({"Deposit"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Entries and notifications of the case before must both go: a leftover opening would
        // change the register's state, a leftover notice would be taken for this case's refusal.
        db->Write([&] { db->RemoveAll<CashRegisterEntries>(); });
        dialogs->notifications.clear();
        c.arrange();
        const auto form = Form(EntryTypeCodes::Deposit);
        // With no reason named, the index keeps the value the new form starts with, which is what
        // the "no reason" case checks.
        if (!QString(c.reason).isEmpty()) form->SetMotifIndex(Reason(*form, c.reason));
        form->SetComment(c.comment);
        RunTask(form->Confirm(c.amount));
        EXPECT_TRUE(Entries(EntryTypeCodes::Deposit).empty());
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(Notices().empty());
        } else {
            EXPECT_EQ(Notices(), std::vector<QString>{c.notice});
        }
    }
    // The closed register's notification offers its opening.
    db->Write([&] { db->RemoveAll<CashRegisterEntries>(); });
    dialogs->notifications.clear();
    const auto form = Form(EntryTypeCodes::Deposit);
    RunTask(form->Confirm("50"));
    ASSERT_EQ(dialogs->notifications.size(), 1u);
    // A reference into the host's list: it is only good as long as no further notification is
    // added.
    const auto& offer = dialogs->notifications[0];
    EXPECT_EQ(offer.notification->PrimaryButtonTitle(), "Ouvrir la caisse");
    EXPECT_EQ(offer.notification->SecondaryButtonTitle(), "Fermer");
    EXPECT_EQ(offer.durationMs, 5000);
    EXPECT_EQ(offer.notification->Type, NotificationTypes::information);
}

// A comment of 120 characters is accepted and its first 100 are stored, so the length is no ground
// for a refusal. The amount and the posting group are not touched by the cut.
TEST_F(RegisterPageTest, AReasonWithAMandatoryCommentIsTakenWithOneAndALongCommentIsCut)
{
    Grant({"Deposit"});
    OpenToday();
    const auto form = Form(EntryTypeCodes::Deposit);
    form->SetMotifIndex(Reason(*form, "Apport de monnaie"));
    EXPECT_TRUE(form->CommentMandatory());
    const QString longComment = QString(120, QLatin1Char('x'));
    form->SetComment(longComment);
    RunTask(form->Confirm("20"));
    const auto stored = Entries(EntryTypeCodes::Deposit);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->Description, longComment.left(100));
    EXPECT_EQ(stored[0]->PostingGroup, "APPORT");
    EXPECT_EQ(stored[0]->EntryNo, 0) << "waits for the next push run (no real-time synchronisation)";
}

// The right is read again at Confirm, not only when the form is built, so a form still on screen
// cannot be used after the right has gone. This refusal comes as an error dialog, where the other
// checks use notifications.
TEST_F(RegisterPageTest, AValidationRechecksTheRightAndSignsOutAfterTheOperationWhenTheRegisterSaysSo)
{
    Grant({"Withdrawal"});
    OpenToday();
    const auto form = Form(EntryTypeCodes::Withdrawal);
    form->SetMotifIndex(0);
    // The right went with a download while the tab was shown.
    db->Write([&] { db->RemoveAll<CashRegisterSalespersonPermission>(); });
    RunTask(form->Confirm("10"));
    EXPECT_TRUE(Entries(EntryTypeCodes::Withdrawal).empty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    ASSERT_TRUE(dialogs->shown[0]->error);
    EXPECT_EQ(dialogs->shown[0]->error->SimpleMessage(), Config::noPermissionAction);
    dialogs->shown[0]->Close(ContentDialogResult::None);

    // The same form is confirmed again without choosing a reason: the refusal has kept the choice,
    // or this attempt would stop at the reason check.
    Grant({"Withdrawal"});
    db->Write([&] { CashRegister::GetCashRegisterSelected()->logoutAfterTransaction = true; });
    RunTask(form->Confirm("10"));
    EXPECT_EQ(Entries(EntryTypeCodes::Withdrawal).size(), 1u);
    // The recorded name is compared letter by letter, so it has to be spelled as the navigation
    // spells it. The list also shows that the refused attempt did not sign out.
    EXPECT_EQ(navigation.calls, QStringList{"Disconect"});
}

// ---- the operations log ----

TEST_F(RegisterPageTest, TheLogsPeriodKeepsWholeDays)
{
    // The empty second argument stands where other tests pass ShowTicket(), as no ticket is opened
    // here.
    OperationsLogPageVM log(Services(), {});
    // A new log covers today alone, from its first to its last second.
    EXPECT_EQ(log.DPStartSelectedDate(), QDateTime(QDate(2026, 12, 28), QTime(0, 0)));
    EXPECT_EQ(log.DPEndSelectedDate().toString("yyyy-MM-dd HH:mm:ss"), "2026-12-28 23:59:59");

    // The time of day is dropped, not rounded: 14:37:25 on the 20th becomes 00:00 on the 20th.
    log.SetDPStartSelectedDate(QDateTime(QDate(2026, 12, 20), QTime(14, 37, 25)));
    EXPECT_EQ(log.DPStartSelectedDate(), QDateTime(QDate(2026, 12, 20), QTime(0, 0, 0, 0)));
    log.SetDPEndSelectedDate(QDateTime(QDate(2026, 12, 22), QTime(8, 12, 40)));
    EXPECT_EQ(log.DPEndSelectedDate().toString("yyyy-MM-dd HH:mm:ss"), "2026-12-22 23:59:59");
    // The text format above does not show milliseconds. Without the 999, a movement within the
    // last second of the day would fall outside the period.
    EXPECT_EQ(log.DPEndSelectedDate().time().msec(), 999);

    // A start after the end takes the end to the end of that day; an end before the start takes
    // the start to the beginning of that day.
    log.SetDPStartSelectedDate(QDateTime(QDate(2026, 12, 25), QTime(9, 0)));
    // The end stood on the 22nd. A start on the 25th would leave the period reversed, so the end
    // moves along to the 25th.
    EXPECT_EQ(log.EndDay(), "2026-12-25");
    EXPECT_EQ(log.DPEndSelectedDate().toString("HH:mm:ss"), "23:59:59");
    // The other way round: the start stands on the 25th, so an end on the 23rd pulls it back to
    // the 23rd.
    log.setEndDay(2026, 12, 23);
    EXPECT_EQ(log.StartDay(), "2026-12-23");
    EXPECT_EQ(log.DPStartSelectedDate().time(), QTime(0, 0));
    // The days on offer run from one year before today up to today.
    EXPECT_EQ(log.MinimumDay(), "2025-12-28");
    EXPECT_EQ(log.MaximumDay(), "2026-12-28");
}

// Seven movements lie in and around one day, with one more beyond each edge that matters. The sale
// and return lines are left out of both the list and the totals: counted in, -30 and 20 would turn
// the total of 125 into 115.
TEST_F(RegisterPageTest, TheLogShowsTheDaysMovementsButTheTicketsBalancingLinesWithTheirTotals)
{
    AddPosted(EntryTypeCodes::Deposit, 40, "2026-12-27", "18:00:00"); // the day before
    const auto first = AddPosted(EntryTypeCodes::Opening, 100, "2026-12-28", "00:00:00");
    const auto payment = AddPosted(EntryTypeCodes::Payment, 30, "2026-12-28", "11:00:00");
    db->Write([&] { payment->receiptNo = "T000042"; });
    auto sale = AddPosted(EntryTypeCodes::Sales, -30, "2026-12-28", "11:00:00");
    auto card = AddPosted(EntryTypeCodes::Payment, 20, "2026-12-28", "12:00:00");
    auto ret = AddPosted(EntryTypeCodes::Return, 20, "2026-12-28", "12:30:00");
    // The sale and the return carry no payment method, unlike the payments they balance.
    db->Write([&] {
        sale->Payment_Method_Code = "";
        ret->Payment_Method_Code = "";
        card->Payment_Method_Code = "CB";
        card->receiptNo = "T000043";
    });
    const auto last = AddPosted(EntryTypeCodes::Withdrawal, -25, "2026-12-28", "23:59:59");
    AddPosted(EntryTypeCodes::Refund, -5, "2026-12-29", "00:00:00"); // the day after

    db->Write([&] {
        // "Tous" takes index 0, so "Espèces" gets 1 and "Carte bancaire" 2, the index chosen
        // further down.
        for (const char* code : {"ESPECES", "CB"}) {
            auto method = std::make_shared<PaymentMethod>();
            method->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            method->Code = code;
            method->Libelle = code == QString("CB") ? "Carte bancaire" : "Espèces";
            method->CashRegisterCode = "CAISSE01";
            db->Add(method);
        }
    });
    OperationsLogPageVM log(Services(), ShowTicket());
    EXPECT_EQ(log.PaymentMethodLabels(), (QStringList{"Tous", "Espèces", "Carte bancaire"}));
    std::vector<QString> ids;
    for (const auto& e : log.CashRegisterEntriesList()) ids.push_back(e->Id);
    // The first and the last second of the day are in; newest first.
    EXPECT_EQ(ids, (std::vector<QString>{last->Id, card->Id, payment->Id, first->Id}));
    EXPECT_EQ(log.TotalEntries(), 4);
    // 100 opening + 30 and 20 payments - 25 withdrawal = 125.
    EXPECT_EQ(log.TotalAmounts(), Tools::FormatToMonetary(125));
    // What had built up before the period starts: the deposit of 40 from the day before.
    EXPECT_EQ(log.StartDateTotalAmounts(), Tools::FormatToMonetary(40));
    // The start total plus the period's movements, 40 + 125 = 165. The -5 of the day after is not
    // in it.
    EXPECT_EQ(log.EndDateTotalAmounts(), Tools::FormatToMonetary(165));

    // One payment method, then all again.
    EXPECT_EQ(log.PaymentMethodLabels().first(), "Tous");
    log.SetPaymentMethodIndex(2);
    EXPECT_EQ(log.SelectedPaymentMethodCode(), "CB");
    EXPECT_EQ(log.TotalEntries(), 1);
    EXPECT_EQ(log.TotalAmounts(), Tools::FormatToMonetary(20));
    // The payment method narrows the start total too: the 40 of the day before was not paid by
    // card, so nothing is left of it.
    EXPECT_EQ(log.StartDateTotalAmounts(), Tools::FormatToMonetary(0));
    log.SetPaymentMethodIndex(0);
    EXPECT_EQ(log.TotalEntries(), 4);

    // A row with a ticket offers it; a row without one does not.
    log.selectRow(2);
    // Rows count from 0, newest first: withdrawal, card payment, then the payment of ticket
    // T000042 in row 2.
    EXPECT_EQ(log.SelectedReceiptNo(), "T000042");
    EXPECT_TRUE(log.DisplayReceiptBtnVisibility());
    RunTask(log.OpenTicket());
    EXPECT_EQ(shownTickets, std::vector<QString>{"T000042"});
    log.selectRow(0);
    EXPECT_FALSE(log.DisplayReceiptBtnVisibility());

    // An empty period: no movement, the totals are 0 as money.
    log.setStartDay(2026, 1, 5);
    // The start has already moved, so this brings the end down to the same day. All the movements
    // are later than 5 January, which is why even the end total is 0.
    log.setEndDay(2026, 1, 5);
    EXPECT_EQ(log.TotalEntries(), 0);
    EXPECT_EQ(log.TotalAmounts(), Tools::FormatToMonetary(0));
    EXPECT_EQ(log.StartDateTotalAmounts(), Tools::FormatToMonetary(0));
    EXPECT_EQ(log.EndDateTotalAmounts(), Tools::FormatToMonetary(0));
}

// The log lives beside the forms on the same page and may have been read before a movement is
// recorded, so showing its tab has to bring the list up to date.
TEST_F(RegisterPageTest, AMovementRecordedOnATabIsInTheLogWhenItIsShown)
{
    Grant({"Deposit"});
    OpenToday();
    const auto page = Page(EntryTypeCodes::Deposit);
    // Read before the deposit is made, so the log already holds a list that must change.
    const int before = page->Operationslogpage()->TotalEntries();
    auto* form = page->Depositpage();
    form->SetMotifIndex(Reason(*form, "Fond de caisse"));
    for (const QChar c : QStringLiteral("35")) form->GetSelector()->digit(c.digitValue());
    // Starts the operation as the key does and hands back no task, so the test waits for the
    // stored entry.
    form->GetSelector()->validate();
    ASSERT_TRUE(WaitUntil([&] { return Entries(EntryTypeCodes::Deposit).size() == 1; }));
    page->selectTab(int(Tab::Log));
    EXPECT_EQ(page->Operationslogpage()->TotalEntries(), before + 1);
}

// ---- the cash reports ----

TEST_F(RegisterPageTest, TheXReportPostsWhatWaitsThenOpensTheReportOfTheCurrentOpening)
{
    Grant({"Deposit"});
    // Opened on the opening page: Business Central has the opening.
    RunTask(std::make_shared<CashRegisterSession>(true, keypad, sessionNavigation)->Record("0"));
    ASSERT_TRUE(CashRegister::IsOpened());
    const auto form = Form(EntryTypeCodes::Deposit);
    // Index 0 is "Apport de monnaie" in the deposit's list, a reason with a mandatory comment,
    // hence the comment set next.
    form->SetMotifIndex(0);
    form->SetComment("Monnaie");
    RunTask(form->Confirm("5"));
    // The precondition of the test: EntryNo is 0 until Business Central has the entry, so a later
    // change can only come from PrintX.
    ASSERT_EQ(Entries(EntryTypeCodes::Deposit)[0]->EntryNo, 0);

    auto log = std::make_shared<OperationsLogPageVM>(Services(), ShowTicket());
    RunTask(log->PrintX());
    EXPECT_NE(Entries(EntryTypeCodes::Deposit)[0]->EntryNo, 0) << "posted before the report was asked for";
    ASSERT_EQ(ctx.launcher->files.size(), 1u);
    EXPECT_EQ(QFileInfo(ctx.launcher->files[0]).fileName(), "XCaisse_20261228.pdf");
    EXPECT_TRUE(Notices().empty());
    // The busy flag and the progress display must both be released when the report is done, or the
    // page would stay blocked.
    EXPECT_FALSE(log->Busy());
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
}

TEST_F(RegisterPageTest, TheXReportOfARegisterNeverOpenedSaysThereIsNone)
{
    // With no opening there is no period to report on: the Z report is not offered, and asking for
    // the X report gives a notice and opens no file.
    auto log = std::make_shared<OperationsLogPageVM>(Services(), ShowTicket());
    EXPECT_FALSE(log->ZReportAvailable());
    RunTask(log->PrintX());
    EXPECT_TRUE(ctx.launcher->files.empty());
    EXPECT_EQ(Notices(), std::vector<QString>{OperationsLogPageVM::NoSession});
}

// Follows a closing through three stages: refused by the server and kept locally, asked for in
// vain from the log, then posted by a push run that brings the report along. The waiting mark must
// survive the failed attempt and go only when the report has arrived.
TEST_F(RegisterPageTest, TheZReportOfAClosingThatStayedLocalComesWithTheNextPushRun)
{
    // What the composition root gives: the report fetched once a push run has ended.
    ctx->Provide(std::make_shared<PostingEnded>([this](bool success) {
        // A failed run, or one with no report waiting, fetches nothing. The fetch is started
        // without being awaited, so it may still be running when the push run returns.
        if (success && PendingZReport::Waiting()) Async::Start(PendingZReport::FetchWhenPosted(dialogs));
    }));
    // The waiting mark is reached through static calls and not through this fixture, so one left
    // by an earlier test could be taken for this one's.
    PendingZReport::Forget();
    AddPosted(EntryTypeCodes::Opening, 100, "2026-12-28", "08:00:00");
    const auto session = std::make_shared<CashRegisterSession>(false, keypad, sessionNavigation);
    // Business Central refuses the cash entries for a while.
    fakebc::Fault refused;
    refused.method = "POST";
    refused.target = "cashRegisterEntries";
    refused.status = 503;
    // Keeps the refusal up until ClearFaults, so that both the closing and the later PrintZ meet
    // it.
    refused.times = -1;
    server.AddFault(refused);
    RunTask(session->Record("100"));
    EXPECT_EQ(Notices(), std::vector<QString>{CashRegisterSession::ClosingNotSent});
    ASSERT_TRUE(PendingZReport::Waiting());
    EXPECT_TRUE(ctx.launcher->files.empty());

    // The log asks for it again while Business Central still cannot be reached: it still waits.
    auto log = std::make_shared<OperationsLogPageVM>(Services(), ShowTicket());
    EXPECT_TRUE(log->ZReportAvailable());
    RunTask(log->PrintZ());
    EXPECT_TRUE(PendingZReport::Waiting());

    // The next push run (a ticket's, the background one's) gets the closing there, then the report.
    server.ClearFaults();
    // Clears the notice of the unsent closing, so that the next notification can only be the
    // report's.
    dialogs->notifications.clear();
    ASSERT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    // Two waits, as the mark and the notification need not change at the same moment; the second
    // also makes sure back() has an element.
    ASSERT_TRUE(WaitUntil([] { return !PendingZReport::Waiting(); }));
    ASSERT_TRUE(WaitUntil([this] { return !dialogs->notifications.empty(); }));
    const auto arrived = dialogs->notifications.back().notification;
    EXPECT_EQ(arrived->Content(), QString(PendingZReport::Arrived).replace("{0}", "28/12/2026"));
    const QString path = QDir(Platform::LocalDataFolder()).filePath("ZCaisse_20261228.pdf");
    // The file is on disk before the salesperson answers. The notification's button then opens
    // that same path.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(ctx.launcher->files.empty()) << "not opened behind the salesperson's back";
    RunTask(arrived->OnPrimary());
    EXPECT_EQ(ctx.launcher->files, std::vector<QString>{path});

    // Asked for again from the log, it is fetched and opened at once.
    RunTask(log->PrintZ());
    // One opening came from the notification, the second from the log, although no report was
    // waiting any more.
    EXPECT_EQ(ctx.launcher->files.size(), 2u);
}

} // namespace

namespace {

// The page goes (a navigation, a sign-out) while a posting or a report is on its way.
TEST_F(RegisterPageTest, LeavingThePageWhileItsPostingOrItsReportIsOnItsWayIsSafe)
{
    Grant({"Withdrawal"});
    RunTask(std::make_shared<CashRegisterSession>(true, keypad, sessionNavigation)->Record("0"));
    // Posting at once gives the test something still on its way when the page goes, and the
    // EntryNo to see it finished by.
    db->Write([&] { CashRegister::GetCashRegisterSelected()->realTimeSynchronization = true; });
    auto page = Page();
    // A plain pointer into the page: not to be used after the reset below.
    auto* form = page->Withdrawalpage();
    form->SetMotifIndex(0);
    for (const QChar c : QStringLiteral("15")) form->GetSelector()->digit(c.digitValue());
    form->GetSelector()->validate(); // started, not awaited
    page.reset();
    // The entry must be stored and get its EntryNo although its form is gone, so the running
    // operation may not depend on the page.
    ASSERT_TRUE(WaitUntil([this] {
        const auto entries = Entries(EntryTypeCodes::Withdrawal);
        return entries.size() == 1 && entries[0]->EntryNo != 0;
    }));
    // The progress display must close as well, or it would stay up over whichever page comes next.
    ASSERT_TRUE(WaitUntil([this] { return dialogs->OpenProgressCount() == 0; }));

    auto log = std::make_shared<OperationsLogPageVM>(Services(), ShowTicket());
    // Starts the report without a task to await, unlike PrintX, so that the log can be dropped
    // while it runs.
    log->printX();
    log.reset();
    ASSERT_TRUE(WaitUntil([this] { return ctx.launcher->files.size() == 1; }));
    EXPECT_TRUE(WaitUntil([this] { return dialogs->OpenProgressCount() == 0; }));
}

} // namespace
