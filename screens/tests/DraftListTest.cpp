// The quote list's view model on a real store: the date filter and the order, the first row's
// height and the waiting notification, the selection, the commands with their gates (the
// register's closing, the right CreateQuote) and the refreshes from outside.
#include "QuoteListFixture.h"

#include "CashRegisterReceiptHeader.h"
#include "Config.h"

#include <QSignalSpy>

namespace {

// The notifications pile up, so the newest one is read. With none shown the result is an empty
// string, which fails the comparison instead of reading the back of an empty container.
QString ErrorShown(const FakeDialogHost& dialogs)
{
    return dialogs.notifications.empty() ? QString() : dialogs.notifications.back().notification->Content();
}

} // namespace

TEST_F(QuoteListTest, TheFilterFromTenToTwelveMarchListsTheseDaysNewestFirst)
{
    // Each quote sits at an edge of the range: the 9th one second before it opens, the 10th on its
    // first moment, the 12th in its last ten seconds, the 13th on the first moment after it.
    AddQuote(At(9, 23, 59, 59), "D0009");
    AddQuote(At(10, 0, 0, 0), "D0010");
    AddQuote(At(11, 12), "D0011");
    AddQuote(At(12, 23, 59, 50), "D0012");
    AddQuote(At(13, 0, 0, 0), "D0013");
    const auto list = MakeList();
    // Without the filter: every quote.
    EXPECT_EQ(Listed(*list), QStringList({"D0013", "D0012", "D0011", "D0010", "D0009"}));

    list->toggleFilters();
    EXPECT_TRUE(list->VisibilityFilters());
    // Today's range at first.
    EXPECT_EQ(Listed(*list), QStringList({"D0012"}));
    // Both times lie inside the day, and the setters widen them: 14:37:25 becomes 00:00 and
    // 09:10:20 becomes 23:59:59.999. Kept as given, the start would lose D0010 of midnight and the
    // end D0012 of 23:59:50.
    list->SetDPStartSelectedDate(At(10, 14, 37, 25));
    list->SetDPEndSelectedDate(At(12, 9, 10, 20));
    EXPECT_EQ(list->DPStartSelectedDate(), QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(list->DPEndSelectedDate(), QDateTime(QDate(2026, 3, 12), QTime(23, 59, 59, 999), Qt::LocalTime));
    EXPECT_EQ(list->DPStartText(), "10/03/2026");
    EXPECT_EQ(list->DPEndText(), "12/03/2026");
    // The last seconds of the end day belong to it.
    EXPECT_EQ(Listed(*list), QStringList({"D0012", "D0011", "D0010"}));

    // Closing the filters lifts the date range, so all five quotes are back without the dates
    // being set again.
    list->toggleFilters();
    EXPECT_EQ(Listed(*list).size(), 5);
}

TEST_F(QuoteListTest, AReversedRangeMovesTheOtherEnd)
{
    const auto list = MakeList();
    // The end goes to the 10th first, so that a start on the 12th lies after it and pulls it along
    // to the end of the 12th.
    list->SetDPEndSelectedDate(At(10, 8));
    list->SetDPStartSelectedDate(At(12, 8));
    EXPECT_EQ(list->DPEndSelectedDate(), QDateTime(QDate(2026, 3, 12), QTime(23, 59, 59, 999), Qt::LocalTime));
    // The mirror case: an end on the 9th lies before the start on the 12th, so the start moves to
    // midnight of the 9th. The date set last wins in both directions.
    list->SetDPEndSelectedDate(At(9, 18));
    EXPECT_EQ(list->DPStartSelectedDate(), QDateTime(QDate(2026, 3, 9), QTime(0, 0), Qt::LocalTime));
    // The day buttons stay within the offered year up to today.
    list->shiftEnd(+3);
    EXPECT_EQ(list->DPEndText(), "12/03/2026");
    // Three days from the 9th reached the 12th, which is today; one more would be the 13th, so the
    // end stays where it is.
    list->shiftEnd(+1);
    EXPECT_EQ(list->DPEndText(), "12/03/2026");
}

TEST_F(QuoteListTest, QuotesOfTheSameMomentAreOrderedByNumberDescending)
{
    // The quotes are added in an order that is neither the expected one nor its reverse, so the
    // order of insertion can't pass for the sort by number.
    AddQuote(At(11, 10), "D0001");
    AddQuote(At(11, 10), "D0003");
    // Added without a number of its own choosing: the expected order reads it back through No and
    // puts it after the D numbers.
    const auto local = AddQuote(At(11, 10));
    AddQuote(At(11, 10), "D0002");
    // A quote turned into a ticket that waits for its deletion on the server is not listed.
    const auto converted = AddQuote(At(11, 11), "D0004", true);
    DraftReceipt::WriteUnmarked(*db, [&] { converted->ConvertedToTicketId = NewGuid(); });
    const auto list = MakeList();
    EXPECT_EQ(Listed(*list), QStringList({"D0003", "D0002", "D0001", local->No}));
    // D0004 was added with the same flag that turns DisplaySync on for a listed quote; once
    // converted it is left out of the list and of this count alike.
    EXPECT_FALSE(list->DisplaySync());
}

TEST_F(QuoteListTest, AnEmptyListOffersANewQuoteAndNoNotification)
{
    const auto list = MakeList();
    // The offer to create a quote and the grid exclude each other, and with no rows nothing can be
    // selected.
    EXPECT_TRUE(list->VisibilityCreateTicket());
    EXPECT_FALSE(list->VisibilityTicketList());
    EXPECT_FALSE(list->VisibilityIsSelected());
    // The height is text, not a number. "60" is the value with the filters closed and nothing
    // waiting.
    EXPECT_EQ(list->FirstRowHeight(), "60");
    list->pageLoaded();
    EXPECT_TRUE(dialogs->notifications.empty());
}

TEST_F(QuoteListTest, AQuoteWaitingToBeSentRaisesTheFirstRowAndIsNotifiedOnArrival)
{
    AddQuote(At(12, 9), "D0001");
    // The third argument makes the quote wait to be sent. One waiting quote among two is enough
    // for the notice.
    AddQuote(At(12, 10), "D0002", true);
    const auto list = MakeList();
    EXPECT_TRUE(list->DisplaySync());
    // The waiting notice raises the row from 60 to 100, and the open filters add another 50.
    EXPECT_EQ(list->FirstRowHeight(), "100");
    list->toggleFilters();
    EXPECT_EQ(list->FirstRowHeight(), "150");
    list->toggleFilters();

    list->pageLoaded();
    ASSERT_EQ(dialogs->notifications.size(), 1u);
    // Taken by value, so the entry stays valid if the button's action adds notifications to the
    // container.
    const auto shown = dialogs->notifications[0];
    EXPECT_EQ(shown.notification->Content(), DraftListPageVM::WaitingNotification);
    // The constant is compared above and its wording here, so a change of the text has to be made
    // in both places.
    EXPECT_EQ(shown.notification->Content(), "Les modifications des devis sont enregistrées et seront synchronisées "
                                             "avec Business Central dans quelques instants.");
    EXPECT_EQ(shown.notification->PrimaryButtonTitle(), "Synchroniser maintenant");
    EXPECT_EQ(shown.notification->SecondaryButtonTitle(), "Fermer");
    EXPECT_EQ(shown.durationMs, 5000);

    // "Synchroniser maintenant": the waiting records posted under the progress dialog, then the
    // list read again.
    list->selectRow(0);
    // Row 0 was selected just before, so the missing selection afterwards shows that the list was
    // read again, not merely left as it was.
    RunTask(shown.notification->OnPrimary());
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(list->VisibilityIsSelected());
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
}

TEST_F(QuoteListTest, TheRefreshNotifiesThePropertiesThePageReads)
{
    const auto list = MakeList();
    // The spies are attached once the list is made, so the signals of its first load aren't
    // counted.
    QSignalSpy sync(list.get(), &DraftListPageVM::displaySyncChanged);
    QSignalSpy height(list.get(), &DraftListPageVM::firstRowHeightChanged);
    QSignalSpy grid(list.get(), &DraftListPageVM::visibilityTicketListChanged);
    QSignalSpy empty(list.get(), &DraftListPageVM::visibilityCreateTicketChanged);
    QSignalSpy selected(list.get(), &DraftListPageVM::visibilityIsSelectedChanged);
    QSignalSpy dates(list.get(), &DraftListPageVM::datesChanged);
    // The quote goes into the store behind the list's back; the counts below belong to the one
    // refresh that follows.
    AddQuote(At(12, 10), "D0001", true);
    list->RefreshTicketList();
    EXPECT_TRUE(list->DisplaySync());
    // One refresh emits each signal once, the selection's too, although no row was selected before
    // it.
    for (const QSignalSpy* spy : {&sync, &height, &grid, &empty, &selected}) EXPECT_EQ(spy->count(), 1);
    list->selectRow(0);
    // The count runs on: one from the refresh and one from selectRow.
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(list->SelectedTicketNo(), "D0001");
    EXPECT_EQ(list->SelectedRow(), 0);
    list->SetDPStartSelectedDate(At(11, 10));
    // Only a lower bound: the page needs to hear of the change, and how often it is told doesn't
    // matter.
    EXPECT_GE(dates.count(), 1);
}

TEST_F(QuoteListTest, ANewQuoteIsStoredAndOpenedOnTheOrderScreen)
{
    const auto list = MakeList();
    list->createQuote();
    ASSERT_EQ(navigation.calls, QStringList({"OpenOrderWithTicket"}));
    // The navigation keeps a general document, so the cast gives null for another type, and the
    // assertion stops the test before it is dereferenced.
    const auto quote = std::dynamic_pointer_cast<DraftReceipt>(navigation.lastDocument);
    ASSERT_NE(quote, nullptr);
    EXPECT_TRUE(db->Find<DraftReceipt>(quote->Id));
    EXPECT_EQ(quote->ReceiptType, "Quote");
    EXPECT_EQ(quote->CashRegisterCode, "C1");
    // Shared pointers are compared, so the current ticket has to be the very object given to the
    // order screen, not an equal copy.
    EXPECT_EQ(DraftReceipt::CurrentTicket(), quote);
}

TEST_F(QuoteListTest, TheSelectedQuoteOpensOnTheOrderScreen)
{
    AddQuote(At(12, 9), "D0001");
    const auto second = AddQuote(At(12, 10), "D0002");
    const auto list = MakeList();
    list->openQuote(); // nothing selected
    EXPECT_TRUE(navigation.calls.isEmpty());
    // Newest first puts D0002 of 10:00 on row 0, ahead of D0001 of 09:00.
    list->selectRow(0);
    list->openQuote();
    ASSERT_EQ(navigation.calls, QStringList({"OpenOrderWithTicket"}));
    EXPECT_EQ(navigation.lastDocument, second);
    EXPECT_EQ(DraftReceipt::CurrentTicket(), second);
}

TEST_F(QuoteListTest, MakingATicketOpensItAndRemovesTheQuote)
{
    // The item has to exist before the quote's line is made, because First() below takes it from
    // the store.
    AddItems(1);
    const auto quote = DraftReceipt::Create(QStringLiteral("Quote"), true);
    CashRegisterReceiptHeader::AddItem(quote.get(), db->All<Item>().First(), 3, QString(), nullptr);
    // The amounts are worked out after the line is added, since they depend on it.
    quote->UpdateAmounts();
    // The id is copied now, as the conversion removes the quote it would otherwise be read from.
    const QString id = quote->Id;
    const auto list = MakeList();
    list->selectRow(0);
    RunTask(list->MakeReceipt());
    ASSERT_EQ(screens->opened.size(), 1u);
    const auto lines = screens->opened[0]->SalesLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Quantity(), 3);
    // The new ticket is still open for sale: making it from a quote doesn't validate it.
    EXPECT_FALSE(screens->opened[0]->Validated);
    EXPECT_FALSE(db->Find<DraftReceipt>(id));
    EXPECT_EQ(CashRegisterReceiptHeader::CurrentTicket(), screens->opened[0]);
}

TEST_F(QuoteListTest, NoLeavesTheQuoteAndYesDeletesItEvenWhenThePageWent)
{
    const auto quote = AddQuote(At(12, 9));
    const QString id = quote->Id;
    auto list = MakeList();
    list->selectRow(0);
    // The answer is laid down before the command, which waits for it while RunTask drives it.
    dialogs->Answer(ContentDialogResult::Secondary);
    RunTask(list->DeleteQuote());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0]->confirmation.content, "Êtes-vous sûr de vouloir supprimer ce devis ?");
    EXPECT_EQ(dialogs->shown[0]->confirmation.title, "Confirmation");
    EXPECT_EQ(dialogs->shown[0]->confirmation.primaryText, "Oui");
    EXPECT_EQ(dialogs->shown[0]->confirmation.closeText, "Non");
    EXPECT_TRUE(db->Find<DraftReceipt>(id));
    EXPECT_TRUE(list->DeleteEnabled());

    // "Oui" once the page has gone: the quote goes all the same.
    list->selectRow(0);
    // No answer is prepared and the slot returns at once, so the question stays open and the page
    // can be destroyed under it.
    list->deleteQuote();
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_FALSE(list->DeleteEnabled()); // while the question is up
    // The view model dies while its command is suspended, so the rest of the deletion can't rely
    // on it.
    list.reset();
    dialogs->shown[1]->Close(ContentDialogResult::Primary);
    // The deletion ends on the event loop after the dialog closes, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return !db->Find<DraftReceipt>(id); }));
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
}

TEST_F(QuoteListTest, DeletingUnderThePageShowsTheBusyDialogAndReadsTheListAgain)
{
    AddQuote(At(12, 9), "D0001");
    // The later of the two quotes, so it is the one on row 0.
    const auto local = AddQuote(At(12, 10));
    const auto list = MakeList();
    list->selectRow(0);
    dialogs->Answer(ContentDialogResult::Primary);
    RunTask(list->DeleteQuote());
    // The fake host keeps closed dialogs in this container, so one entry and an open count of zero
    // mean shown once and closed again.
    ASSERT_EQ(dialogs->progress.size(), 1u);
    EXPECT_EQ(dialogs->progress[0]->Title(), "Synchronisation en cours...");
    EXPECT_EQ(dialogs->progress[0]->Message(), "");
    EXPECT_EQ(dialogs->OpenProgressCount(), 0);
    EXPECT_FALSE(db->Find<DraftReceipt>(local->Id));
    EXPECT_EQ(Listed(*list), QStringList({"D0001"}));
}

TEST_F(QuoteListTest, ARegisterToCloseStopsEveryCommandThatSellsButNotTheDeletion)
{
    AddItems(1);
    const auto quote = AddQuote(At(12, 9));
    OpenedYesterday();
    const auto list = MakeList();
    for (const auto& command : std::vector<std::function<void()>>{
             [&] { list->createQuote(); }, [&] { list->openQuote(); }, [&] { RunTask(list->MakeReceipt()); },
             [&] { RunTask(list->PrintQuote()); }}) {
        list->selectRow(0);
        // Cleared for each command; otherwise the message of the previous one would satisfy the
        // check.
        dialogs->notifications.clear();
        command();
        EXPECT_EQ(ErrorShown(*dialogs), "Veuillez clôturer votre caisse.");
    }
    EXPECT_TRUE(navigation.calls.isEmpty());
    EXPECT_TRUE(screens->opened.empty());
    EXPECT_TRUE(screens->events.empty()); // nothing was sent or printed
    // Still the one quote, so createQuote stored nothing before it was refused.
    EXPECT_EQ(db->All<DraftReceipt>().Count(), 1u);
    EXPECT_TRUE(list->PrintEnabled());

    list->selectRow(0);
    dialogs->Answer(ContentDialogResult::Primary);
    RunTask(list->DeleteQuote());
    EXPECT_FALSE(db->Find<DraftReceipt>(quote->Id));
}

TEST_F(QuoteListTest, WithoutTheRightCreateQuoteNothingIsCreatedNorDeleted)
{
    const auto quote = AddQuote(At(12, 9));
    Revoke(PermissionTypes::CreateQuote);
    const auto list = MakeList();
    for (const auto& command : std::vector<std::function<void()>>{
             [&] { list->createQuote(); }, [&] { RunTask(list->MakeReceipt()); }, [&] { RunTask(list->PrintQuote()); },
             [&] { RunTask(list->DeleteQuote()); }}) {
        list->selectRow(0);
        // The refusal is a dialog that the command waits on, so without a prepared answer RunTask
        // would not come to its end.
        dialogs->Answer(ContentDialogResult::None); // closes the refusal
        // Dialogs add up over the loop, so each command is measured against the count before it:
        // exactly one more.
        const auto before = dialogs->shown.size();
        command();
        ASSERT_EQ(dialogs->shown.size(), before + 1);
        ASSERT_NE(dialogs->shown.back()->error, nullptr);
        EXPECT_EQ(dialogs->shown.back()->error->SimpleMessage(),
                  "Vous n'avez pas les autorisations nécessaires pour effectuer cette action.");
    }
    EXPECT_TRUE(navigation.calls.isEmpty());
    EXPECT_TRUE(screens->opened.empty());
    EXPECT_TRUE(screens->events.empty());
    EXPECT_EQ(db->All<DraftReceipt>().Count(), 1u);
    EXPECT_TRUE(db->Find<DraftReceipt>(quote->Id));
    // Opening a quote only shows it.
    list->selectRow(0);
    list->openQuote();
    // The single entry comes from openQuote; the refused createQuote left none.
    EXPECT_EQ(navigation.calls, QStringList({"OpenOrderWithTicket"}));
}

TEST_F(QuoteListTest, BackgroundRunsRefreshTheLoadedPageAndRefreshListTheLastOne)
{
    auto list = MakeList();
    list->pageLoaded();
    AddQuote(At(12, 10), "D0001");
    Q_EMIT events->Ended();
    EXPECT_EQ(Listed(*list), QStringList({"D0001"}));
    list->pageUnloaded();
    AddQuote(At(12, 11), "D0002");
    Q_EMIT events->Ended();
    // The store holds two quotes by now, but an unloaded page no longer follows the background
    // runs and still lists one.
    EXPECT_EQ(Listed(*list).size(), 1);
    // The last list made, even unloaded, is the one the process-wide refresh reads again.
    DraftListPage::RefreshList();
    EXPECT_EQ(Listed(*list).size(), 2);
    list.reset();
    DraftListPage::RefreshList(); // none left: nothing
}
