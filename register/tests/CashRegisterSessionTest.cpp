// The register's opening and closing against the stand-in server: the difference recorded, the
// denomination count, the same-type guard and the lock, the closing of an earlier day's opening,
// the closing that could not be sent, and the closing report.
#include "Async.h"
#include "ClosingReceipt.h"
#include "Config.h"
#include "ContentFrame.h"
#include "FakeNavigation.h"
#include "Navigation.h"
#include "NotificationVM.h"
#include "RecordingTaskRegistry.h"
#include "RegisterSessionPages.h"
#include "SessionTestSupport.h"
#include "ShellPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Drives the register's opening and closing page object without a window, then checks the entry it
// leaves, the events raised, the notices and the report file. A test typically fixes the clock,
// places an earlier entry with AddPosted, builds the page with Page(true) for an opening or
// Page(false) for a closing, and lets RunTask finish Record before reading Newest(). The earlier
// entry has to be there before the page is built, because the page starts from the expected cash.
// The pages share the lock Config::semCrOpeningClosing, which must be free again once a recording
// ends. Later tests put the page inside the main window or call ClosingReceipt directly.
TEST_F(SessionTest, TheCountedCashIsRecordedAsItsDifferenceWithTheExpectedCash)
{
    struct Case {
        const char* name;
        std::optional<double> expected; // a closing entry of yesterday leaving that cash
        QString typed;
        QString initial; // what the keypad starts with
        double difference;
        QString differenceText;
    };
    // With 150 expected and 152,30 typed, the difference is 2.30. Without an earlier entry the
    // expected cash counts as 0, so the difference is the whole 80.5 and the keypad starts empty
    // instead of at 0,00.
    const std::vector<Case> cases = {
        {"more than expected", 150, "152,30", "150,00", 2.30, "+2,30 €"},
        {"as expected", 150, "150", "150,00", 0, "0,00 €"},
        {"no entry at all", std::nullopt, "80,5", "", 80.5, "+80,50 €"},
    };
    FixClock(QDateTime(QDate(2026, 12, 28), QTime(9, 0)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left an opening behind. It would change the expected cash and make the
        // next opening follow an opening, which records nothing.
        db->Write([&] { db->RemoveAll<CashRegisterEntries>(); });
        if (c.expected) AddPosted(EntryTypeCodes::Closing, *c.expected, "2026-12-27", "19:00:00");
        const auto page = Page(true);
        EXPECT_EQ(page->Titre(), "Ouverture de caisse");
        EXPECT_EQ(page->Message(), CashRegisterSession::OpenMessage);
        EXPECT_EQ(page->GetSelector()->SelectorValue(), c.initial);
        page->GetSelector()->SetSelectorValue(c.typed);
        // The difference follows the keypad's value before anything is recorded. Record gets the
        // typed text as its own argument.
        EXPECT_EQ(page->DifferenceText(), c.differenceText);

        RunTask(page->Record(c.typed));
        const auto entry = Newest();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->EntryType, "Opening");
        // The entry holds the difference, not the count: 2.30 in the first case, and 0 when the
        // count is as expected.
        EXPECT_DOUBLE_EQ(entry->Amount, c.difference);
        EXPECT_EQ(entry->PostingGroup, "OUVERTURE");
        EXPECT_EQ(entry->Payment_Method_Code, "ESPECES");
        EXPECT_EQ(entry->Posting_Date, "2026-12-28");
        EXPECT_NE(entry->EntryNo, 0) << "pushed to Business Central";
        ASSERT_TRUE(opened.last);
        // The event carries the full count, unlike the entry: 2.30 + 150 = 152.30.
        EXPECT_DOUBLE_EQ(opened.last->Amount, c.difference + c.expected.value_or(0));
        // A lock still held here would turn the next case's Record into a call that does nothing.
        EXPECT_FALSE(Config::semCrOpeningClosing.IsHeld());
    }
    // The counter runs on across the cases, one event for each of the three, the one with a zero
    // difference included.
    EXPECT_EQ(opened.count, 3);
}

TEST_F(SessionTest, TheClosingPageShowsTheCountedDifferenceWithItsSign)
{
    FixClock(QDateTime(QDate(2026, 12, 28), QTime(19, 0)));
    // The opening of the same day supplies the 150 that the closing is compared with.
    AddPosted(EntryTypeCodes::Opening, 150, "2026-12-28", "08:00:00");
    const auto page = Page(false);
    EXPECT_EQ(page->ExpectedText(), "150,00 €");
    // The sign is checked apart from the text because the colour depends on it. Counting 140
    // against 150 gives -10,00 € and -1, and an exact match has neither plus nor minus.
    const struct {
        const char* typed;
        QString text;
        int sign; // the page shows a shortfall in the error colour, a surplus in the warning one
    } cases[] = {
        {"140", "-10,00 €", -1},
        {"150", "0,00 €", 0},
        {"152,5", "+2,50 €", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        page->GetSelector()->SetSelectorValue(c.typed);
        EXPECT_EQ(page->DifferenceText(), c.text);
        EXPECT_EQ(page->DifferenceSign(), c.sign);
    }
}

TEST_F(SessionTest, TheDenominationsAddUpAndTheCloseKeySetsARowBackToZero)
{
    const auto page = Page(false);
    auto& control = *page->GetCashRegisterControl();
    // The keypad gives one answer for each EditRow call, in this order; the empty one stands for
    // the close key.
    keypad->answers = {QString("3"), QString("7"), QString("4"), std::nullopt};
    // The flag chooses the list, false for notes and true for cents, and the number is the row's
    // index from the largest value down. 3 x 20 + 7 x 0.05 = 60.35.
    RunTask(control.EditRow(false, 4)); // 20
    RunTask(control.EditRow(true, 3));  // 0.05
    EXPECT_DOUBLE_EQ(control.TotalCashRegisterControlAmount(), 60.35);
    EXPECT_EQ(control.TotalCashRegisterControlAmountString(), "60,35 €");
    // The plain form has the decimal comma but no euro sign, like the text that Record is given in
    // the other tests.
    EXPECT_EQ(control.TotalText(), "60,35");
    RunTask(control.EditRow(false, 8)); // 4 x 1
    EXPECT_DOUBLE_EQ(control.TotalCashRegisterControlAmount(), 64.35);
    // Closing the keypad is not a cancel that keeps the 4: the row's count is cleared and the
    // total falls from 64.35 to 60.35.
    RunTask(control.EditRow(false, 8)); // closed: back to 0
    EXPECT_DOUBLE_EQ(control.TotalCashRegisterControlAmount(), 60.35);

    ASSERT_EQ(keypad->requests.size(), 4u);
    // A row counts whole notes or coins, so the comma is off. The close key has to be shown since
    // it is what clears the row.
    EXPECT_TRUE(keypad->requests[0].DisableComma);
    EXPECT_TRUE(keypad->requests[0].showclosebtn);
    // A row at zero opens the keypad empty, while a row already counted opens it on its count, as
    // the fourth request does with "4".
    EXPECT_EQ(keypad->requests[0].InitialValue, "");
    EXPECT_EQ(keypad->requests[3].InitialValue, "4");
    EXPECT_EQ(keypad->requests[0].title, "Billets de 20 €");
    EXPECT_EQ(keypad->requests[1].title, "Pièces de 0,05 €");
    EXPECT_EQ(control.Notes()->data(control.Notes()->index(0), CashCountRows::CashStringRole).toString(), "500 €");
    EXPECT_EQ(control.Cents()->data(control.Cents()->index(0), CashCountRows::CashStringRole).toString(), "0,50 €");
}

TEST_F(SessionTest, AnOpeningAfterAnOpeningWritesNothingAndADoubleConfirmationWritesOneEntry)
{
    FixClock(QDateTime(QDate(2026, 12, 28), QTime(9, 0)));
    // The newest entry is already an opening, so the guard stops a second one whatever amount is
    // typed.
    AddPosted(EntryTypeCodes::Opening, 100, "2026-12-28", "08:00:00");
    const auto page = Page(true);
    RunTask(page->Record("120"));
    // The single entry is the one placed above. The event is still raised, without an amount, so
    // listeners must cope with an empty value.
    EXPECT_EQ(SessionEntries(), 1u);
    EXPECT_EQ(opened.count, 1);
    EXPECT_FALSE(opened.last) << "nothing recorded: no amount";

    // The second confirmation comes while the first is being sent: it does nothing.
    const auto closing = Page(false);
    // Both recordings are started before either is waited for, which is how a double click on the
    // confirmation arrives.
    auto first = closing->Record("120");
    auto second = closing->Record("120");
    RunTask(std::move(second));
    // The second has finished and the lock is still held, so it belongs to the first: the second
    // neither waits for it nor releases it.
    EXPECT_TRUE(Config::semCrOpeningClosing.IsHeld());
    RunTask(std::move(first));
    EXPECT_FALSE(Config::semCrOpeningClosing.IsHeld());
    // The opening placed above plus one closing; a second closing would make it three.
    EXPECT_EQ(SessionEntries(), 2u);
    EXPECT_EQ(closed.count, 1);
    EXPECT_EQ(Newest()->EntryType, "Closing");
}

TEST_F(SessionTest, ACountOutsideTheRecommendedFundIsRecordedOnlyAfterAYes)
{
    auto reg = CashRegister::GetCashRegisterSelected();
    db->Write([&] {
        reg->MinRecommendedCashFund = 100;
        reg->MaxRecommendedCashFund = 200;
    });
    std::vector<QString> notified;
    // The notifier has to be in place before the page is built, because the page tells of a fund
    // outside the limits at once.
    ctx->Provide(std::make_shared<CashRegisterHooks::CashFundNotifier>(
        [&notified](const CashRegisterHooks::CashFundNotification& n) { notified.push_back(n.content); }));
    // The "no" comes first: it leaves the table empty, so the "yes" starts from the same state and
    // must add exactly one entry.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        const auto page = Page(true); // the register expects 0: outside the fund, told at once
        ASSERT_FALSE(notified.empty());
        // The answer is prepared before Record runs, as RunTask comes back only when the recording
        // is over, dialog included.
        dialogs->Answer(yes ? ContentDialogResult::Primary : ContentDialogResult::Secondary);
        RunTask(page->Record("50"));
        ASSERT_FALSE(dialogs->shown.empty());
        // The question repeats the newest notice word for word and adds the request to confirm.
        // The counted 50 lies below the minimum of 100.
        EXPECT_EQ(dialogs->shown.back()->confirmation.content,
                  notified.back() + "\n\nÊtes-vous sûr(e) de vouloir continuer ?");
        EXPECT_EQ(SessionEntries(), yes ? 1u : 0u);
        // The lock is released after a refusal too, otherwise the register could not be counted
        // again.
        EXPECT_FALSE(Config::semCrOpeningClosing.IsHeld());
    }
}

TEST_F(SessionTest, ClosingYesterdaysOpeningIsDatedYesterdayAndGetsYesterdaysZReport)
{
    FixClock(QDateTime(QDate(2026, 12, 28), QTime(9, 15, 30)));
    // The opening is dated the day before the fixed clock, and that is what makes a closing
    // required.
    AddPosted(EntryTypeCodes::Opening, 100, "2026-12-27", "08:00:00");
    ASSERT_TRUE(CashRegisterEntries::ClosingRequired());
    const auto page = Page(false);
    RunTask(page->Record("100"));

    const auto entry = Newest();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->EntryType, "Closing");
    // The closing belongs to the day of the opening, so it is stamped with the last second of that
    // day and sorts after that day's other entries. The real moment survives only in the
    // description.
    EXPECT_EQ(entry->Posting_Date, "2026-12-27");
    EXPECT_EQ(entry->Posting_Time, "23:59:59");
    EXPECT_EQ(entry->Description, "Horodatage forcé, opération réalisée le 2026-12-28 à 09:15:30");
    EXPECT_EQ(entry->PostingGroup, "FERMETURE");
    EXPECT_NE(entry->EntryNo, 0);
    EXPECT_FALSE(CashRegisterEntries::ClosingRequired());

    ASSERT_EQ(ctx.launcher->files.size(), 1u);
    const QString path = ctx.launcher->files[0];
    // The report's name follows the entry's posting date, the 27th, and not the day on which the
    // closing was made.
    EXPECT_EQ(QFileInfo(path).fileName(), "ZCaisse_20261227.pdf");
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    ASSERT_EQ(closed.count, 1);
    ASSERT_TRUE(closed.last);
    // The count of 100 matches the expected cash, so the entry's difference is 0 while the event
    // still reports 100.
    EXPECT_DOUBLE_EQ(closed.last->Amount, 100);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(SessionTest, AZReportThatNothingCanOpenIsKeptAndTheUserToldWhere)
{
    // A machine without any application for PDF files.
    struct NoViewer : ILauncher {
        bool OpenUrl(const QUrl&) override { return false; }
        bool OpenFile(const QString&) override { return false; }
    };
    // This takes the place of the recording launcher, so the closing's attempt to open the report
    // gets false.
    ctx->Provide<ILauncher>(std::make_shared<NoViewer>());
    FixClock(QDateTime(QDate(2026, 12, 28), QTime(19, 0)));
    AddPosted(EntryTypeCodes::Opening, 100, "2026-12-28", "08:00:00");
    const auto page = Page(false);
    RunTask(page->Record("100"));

    EXPECT_EQ(Newest()->EntryType, "Closing");
    const QString path = QDir(Platform::LocalDataFolder()).filePath("ZCaisse_20261228.pdf");
    EXPECT_TRUE(QFile::exists(path));
    // The whole list is compared, so this must be the only notice. The placeholder is filled with
    // the path in the platform's own separators, as the user would look for it.
    EXPECT_EQ(Notices(), std::vector<QString>{QString(CashRegisterSession::ZReportNotOpened)
                                                  .replace("{0}", QDir::toNativeSeparators(path))});
    // A report that cannot be shown does not undo the closing: the event is raised as usual.
    EXPECT_EQ(closed.count, 1);
}

TEST_F(SessionTest, AClosingThatCouldNotBeSentIsRecordedAndTheUserToldTheZReportComesLater)
{
    FixClock(QDateTime(QDate(2026, 12, 28), QTime(19, 0)));
    AddPosted(EntryTypeCodes::Opening, 100, "2026-12-28", "08:00:00");
    const auto page = Page(false);
    // The connection goes only after the page is built, so it is the sending in Record that fails.
    DisconnectFromServer(server);
    RunTask(page->Record("95"));

    const auto entry = Newest();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->EntryType, "Closing");
    // 95 counted against 100 expected gives -5. The entry is written locally before it is sent,
    // which is why it survives the lost connection.
    EXPECT_DOUBLE_EQ(entry->Amount, -5);
    EXPECT_EQ(entry->EntryNo, 0) << "still waiting to be sent";
    EXPECT_EQ(Notices(), std::vector<QString>{CashRegisterSession::ClosingNotSent});
    // The report comes from the server, so an entry that was not sent yields no file to open.
    EXPECT_TRUE(ctx.launcher->files.empty());
    // The event does not depend on the sending: for the till, the register is closed.
    EXPECT_EQ(closed.count, 1);
    EXPECT_FALSE(Config::semCrOpeningClosing.IsHeld());
}

// In the main window: after the closing the register is closed and the home page follows (its
// button opens the register again, no sign-out needed). What the closing had to say is still in
// the banner after that navigation; the next navigation the salesperson makes dismisses it.
TEST_F(SessionTest, AClosingThatStayedLocalLeadsHomeWithItsMessageStillShown)
{
    FixClock(QDateTime(QDate(2026, 12, 28), QTime(19, 0)));
    AddPosted(EntryTypeCodes::Opening, 100, "2026-12-28", "08:00:00");
    auto reg = CashRegister::GetCashRegisterSelected();
    db->Write([&] {
        reg->serverAppVersion = "99.0.0.0";
        // Both the expected 100 and the 110 typed later lie below this fund, so building the page
        // brings a notice and recording brings a question.
        reg->MinRecommendedCashFund = 120;
        reg->MaxRecommendedCashFund = 200;
    });
    // The notices and the main page as the composition root gives and connects them.
    ctx->Provide(std::make_shared<CashRegisterHooks::CashFundNotifier>(
        [this](const CashRegisterHooks::CashFundNotification& n) {
            std::make_shared<NotificationVM>(n.content, NotificationTypes::information, QString(),
                                             Config::BtnCloseTitle, 0, dialogs)
                ->Show();
        }));
    ctx->Provide<IBackgroundTaskRegistry>(std::make_shared<RecordingTaskRegistry>());
    ctx->Provide<INumericKeypad>(keypad);
    auto frame = std::make_shared<ContentFrame>();
    ProvideMainPageNavigation(*ctx, frame);
    for (const QString& name : {Pages::ServiceSetupPage, Pages::HomePage, Pages::SettingsPage})
        RegisterTitledPage(*frame, name, name);
    RegisterSessionPages(*frame, ctx->Get<INavigation>());
    MainPage main(*ctx);
    // The main page loads its settings asynchronously; loaded() is called only once they are
    // there.
    ASSERT_TRUE(WaitUntil([&] { return main.SettingsLoaded(); }));
    main.loaded();
    // Events() is shared by all session pages and outlives this test. Giving main as the context
    // object ends the connection when main is destroyed, so later tests do not call into it.
    QObject::connect(&CashRegisterSession::Events(), &CashRegisterSessionEvents::OnSessionClosed, &main,
                     [&main] { main.OnSessionClosed(); });
    MainPage::ShowClose();
    auto* closing = frame->CurrentPage<CashRegisterSession>();
    ASSERT_NE(closing, nullptr);
    ASSERT_FALSE(closing->Opening());
    // Lets whatever the navigation queued run before the closing starts, as the event loop would
    // in use.
    QCoreApplication::processEvents();

    DisconnectFromServer(server);
    dialogs->Answer(ContentDialogResult::Primary); // 110 is below the recommended fund: "Oui"
    RunTask(closing->Record("110"));

    // Record raised the closed event, and the connection above turned it into the navigation to
    // the home page.
    EXPECT_EQ(frame->PageName(), Pages::HomePage);
    EXPECT_EQ(Newest()->EntryType, "Closing");
    for (const auto button : {MainPage::Tickets, MainPage::Items, MainPage::Customers, MainPage::Register})
        EXPECT_FALSE(MainPage::IsEnabled(button)) << "the register is closed";
    // The closing page's notice, then the closing's message.
    const auto notices = Notices();
    // Two and no more: the count of 110 is also below the fund, but it leads to the question and
    // not to another notice.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[0].contains("120")) << notices[0].toStdString();
    ASSERT_NE(dialogs->Current(NotificationBanner::Main), nullptr);
    EXPECT_EQ(dialogs->Current(NotificationBanner::Main)->Content(), CashRegisterSession::ClosingNotSent);

    QCoreApplication::processEvents(); // the window has drawn it
    // The home page was already reached once by the closing itself, and that navigation left the
    // banner alone. This one is separate and clears it.
    MainPage::GoToHomePage();
    EXPECT_EQ(dialogs->Current(NotificationBanner::Main), nullptr);
}

TEST_F(SessionTest, ARecordingThatFailsBeforeTheEntryIsWrittenLeavesTheMainWindowAsItWas)
{
    FixClock(QDateTime(QDate(2026, 12, 28), QTime(9, 0)));
    // The handler keeps the failure here instead of showing it, so the test can tell a reported
    // failure from a silent return.
    std::exception_ptr reported;
    ctx->Provide(std::make_shared<Async::FailureHandler>([&](std::exception_ptr ex) { reported = ex; }));
    // The entry cannot be stamped with a salesperson: nothing is written.
    ctx->Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> { return std::nullopt; }));
    struct Case {
        bool opening;
        EntryTypeCodes before;
    };
    // The entry before is of the other type in both cases. With the same type the guard would stop
    // the recording first and the failure would not be reached.
    for (const auto& c : {Case{true, EntryTypeCodes::Closing}, Case{false, EntryTypeCodes::Opening}}) {
        SCOPED_TRACE(c.opening ? "opening" : "closing");
        db->Write([&] { db->RemoveAll<CashRegisterEntries>(); });
        AddPosted(c.before, 150, "2026-12-28", "08:00:00");
        reported = nullptr;
        const auto page = Page(c.opening);
        RunTask(page->Record("150"));
        EXPECT_TRUE(reported) << "the failure is shown";
        // The newest entry is still the one placed before, so nothing was written before the
        // failure.
        EXPECT_EQ(Newest()->EntryType, GetEnumName(c.before));
        // The lock and the busy state are both released on failure, so the salesperson can try
        // again.
        EXPECT_FALSE(Config::semCrOpeningClosing.IsHeld());
        EXPECT_FALSE(page->Busy());
    }
    // Unlike an opening refused by the same-type guard, which raises its event without an amount,
    // a failure raises no event.
    EXPECT_EQ(opened.count, 0) << "the register is still closed: its navigation stays off";
    EXPECT_EQ(closed.count, 0) << "the register is still open";
}

TEST_F(SessionTest, AReportThatDidNotArriveOpensNothingEvenWithAnOlderOneAtHand)
{
    // Yesterday's X report is still there; the server has no report for this entry.
    const QDir dir(Platform::LocalDataFolder());
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    // WritePdf takes the document as base64 text and returns the path of the file it wrote.
    const QString older = ClosingReceipt::WritePdf(QByteArray("%PDF-1.4 X").toBase64(), ClosingReceipt::XPrefix,
                                                   QDate(2026, 12, 27));
    const auto unknown = AddPosted(EntryTypeCodes::Closing, 0, "2026-12-28", "19:00:00");
    // The entry exists only in the till's database. The call answers false and does not fall back
    // on the older file.
    EXPECT_FALSE(RunTask(ClosingReceipt::GetClosingReceipt(unknown->Id, ClosingReceipt::ZPrefix)));
    EXPECT_TRUE(ctx.launcher->files.empty());
    EXPECT_FALSE(QFile::exists(dir.filePath("ZCaisse_20261228.pdf")));
    EXPECT_TRUE(QFile::exists(older));
    // A key that is not a GUID is not sent at all.
    const auto before = server.Requests().size();
    // The slashes and the parenthesis would change the path of a request. The unchanged request
    // count shows that the key is checked before anything is sent.
    EXPECT_FALSE(RunTask(ClosingReceipt::GetClosingReceipt("1)/../x", ClosingReceipt::ZPrefix)));
    EXPECT_EQ(server.Requests().size(), before);
}

TEST_F(SessionTest, TheReportFileIsNamedByTheReportsDateAndOnlyTheTillsEarlierFilesOfItsKindGo)
{
    const QDir dir(Platform::LocalDataFolder());
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    // The ASSERT_TRUE leaves only the lambda, not the test, so a file that could not be written
    // also shows up in the list compared below.
    const auto write = [&](const QString& name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    };
    write("ZCaisse_20261201.pdf"); // ours, earlier: removed
    write("ZCaisse_copie.pdf");    // not a name the till writes
    write("XCaisse_20261201.pdf"); // the other kind
    write("notes.pdf");
    ASSERT_TRUE(QDir().mkpath(folder.Path() + "/elsewhere"));
    const QString outside = folder.Path() + "/elsewhere/outside.pdf";
    {
        QFile target(outside);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("outside");
    }
    // The name fits the till's pattern and its date is earlier, yet it is a link: neither the link
    // nor the file it points to may be removed.
    ASSERT_TRUE(QFile::link(outside, dir.filePath("ZCaisse_20261130.pdf")));

    const QString path = ClosingReceipt::WritePdf(QByteArray("%PDF-1.4 Z").toBase64(), ClosingReceipt::ZPrefix,
                                                  QDate(2026, 12, 27));
    EXPECT_EQ(path, dir.filePath("ZCaisse_20261227.pdf"));
    // QDir::System keeps a link in the list even when its target is gone, so the link and its
    // target are checked separately.
    QStringList left = dir.entryList({"*.pdf"}, QDir::Files | QDir::System);
    left.sort();
    EXPECT_EQ(left,
              QStringList({"XCaisse_20261201.pdf", "ZCaisse_20261130.pdf", "ZCaisse_20261227.pdf", "ZCaisse_copie.pdf",
                           "notes.pdf"}));
    EXPECT_TRUE(QFile::exists(outside));
    // The space and the exclamation mark are not base64, and such content raises an error instead
    // of becoming a damaged file.
    EXPECT_THROW(ClosingReceipt::WritePdf("not base64 !", ClosingReceipt::ZPrefix, QDate(2026, 12, 27)),
                 std::runtime_error);
}

TEST_F(SessionTest, ThePageRefusesASalespersonWithoutTheRightOrNobodySignedIn)
{
    // Only the right to open is removed, for all salespersons. The right to close stays, so the
    // two modes can be told apart.
    db->Write([&] {
        db->All<CashRegisterSalespersonPermission>()
            .Where(Store::Field(&CashRegisterSalespersonPermission::PermissionType) == QString("Open Cash Register"))
            .Remove();
    });
    EXPECT_THROW(Page(true), SessionNotAuthorizedError);
    EXPECT_NO_THROW(Page(false));
    // Every way in goes through the content frame's maker, a notification's button included.
    ctx->Provide<INumericKeypad>(keypad);
    ContentFrame frame;
    FakeNavigation navigation;
    RegisterSessionPages(frame, navigation);
    // The refusal is thrown while the page is being made, so it reaches the caller of Navigate and
    // the frame stays without a page.
    EXPECT_THROW(frame.Navigate(Pages::CashRegisterSession, SessionParams{true}), SessionNotAuthorizedError);
    EXPECT_TRUE(frame.PageName().isEmpty());
    frame.Navigate(Pages::CashRegisterSession, SessionParams{false});
    ASSERT_NE(frame.CurrentPage<CashRegisterSession>(), nullptr);
    EXPECT_FALSE(frame.CurrentPage<CashRegisterSession>()->Opening());
    // Without a connected person even the closing, allowed a moment ago, is refused.
    MainPage::SetConnectedPersonId(QString());
    EXPECT_THROW(Page(false), SessionNotAuthorizedError);
    EXPECT_FALSE(dialogs->shown.empty());
    EXPECT_EQ(dialogs->shown[0]->error->SimpleMessage(), Config::noPermissionAction);
}

} // namespace
