// The ticket list's view model: the listed tickets by switch, day and payment method, the day's
// turnover, the range's rules, the commands (new, open, delete) and the reprint of a ticket.
#include "TicketListFixture.h"

#include "ActivityLog.h"
#include "Query.h"
#include "TicketLisPageVM.h"
#include "ToolsFormat.h"

#include <cstdlib>
#include <ctime>

namespace {

// The numbers (or "open@HH:mm" for an open ticket) of the listed tickets.
QString Listed(const TicketLisPageVM& vm)
{
    QStringList listed;
    for (const auto& t : vm.TicketList())
        listed << (t->Validated ? t->No : "open@" + t->CreationDateTime.toLocalTime().toString("dd HH:mm"));
    return listed.join(' ');
}

// The process's time zone for one test (a POSIX TZ value), restored afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* tz) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~TimeZone()
    {
        if (had_) qputenv("TZ", old_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

QDateTime Local(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime);
}

} // namespace

TEST_F(TicketListTest, TodayIsTheLocalDayEastAndWestOfUtc)
{
    struct Case {
        const char* zone;
        const char* tz;
    };
    for (const Case c : {Case{"UTC+1", "XXX-1"}, Case{"UTC-5", "XXX+5"}}) {
        SCOPED_TRACE(c.zone);
        TimeZone zone(c.tz);
        db->Write([&] { db->RemoveAll<CashRegisterReceiptHeader>(); });
        AddTicket("T1", Local(10, 0, 10), true, 10);        // today, just after midnight
        AddTicket("T2", Local(10, 20, 0), true, 20);        // today, in the evening
        AddTicket("T3", Local(11, 0, 30), true, 40);        // tomorrow, just after midnight
        AddTicket("T4", Local(9, 23, 30), true, 80);        // yesterday
        AddTicket("", Local(9, 18, 0), false);              // yesterday, still open
        AddTicket("X1", Local(10, 12, 0), true, 160, "C2"); // today, another register

        TicketLisPageVM vm(navigation, posting);
        EXPECT_EQ(vm.todaystart(), Local(10, 0, 0));
        EXPECT_EQ(vm.todayend(), QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 999), Qt::LocalTime));
        EXPECT_EQ(Listed(vm), "open@09 18:00"); // the switch off: the open tickets, of any day
        EXPECT_EQ(vm.CAJour(), "CA Jour : " + Tools::FormatToMonetary(30));
        vm.SetDisplayAllTicket(true);
        EXPECT_EQ(Listed(vm), "T2 T1");
        vm.toggleFilters(); // the range reset to today, from 00:00 to 23:59:59 local time
        EXPECT_EQ(Listed(vm), "T2 T1");
    }
}

TEST_F(TicketListTest, TheRangeKeepsItsEndsInOrder)
{
    TicketLisPageVM vm(navigation, posting);
    vm.SetDPStartSelectedDate(Local(5, 14, 37));
    vm.SetDPEndSelectedDate(Local(8, 9, 12));
    EXPECT_EQ(vm.DPStartSelectedDate(), Local(5, 0, 0));
    EXPECT_EQ(vm.DPEndSelectedDate(), QDateTime(QDate(2026, 3, 8), QTime(23, 59, 59, 999), Qt::LocalTime));
    vm.SetDPEndSelectedDate(Local(3, 10, 0)); // an end before the start moves the start
    EXPECT_EQ(vm.DPStartSelectedDate(), Local(3, 0, 0));
    vm.SetDPStartSelectedDate(Local(7, 10, 0)); // a start after the end moves the end
    EXPECT_EQ(vm.DPEndSelectedDate(), QDateTime(QDate(2026, 3, 7), QTime(23, 59, 59, 999), Qt::LocalTime));
    EXPECT_EQ(vm.DPStartText(), "07/03/2026");

    vm.toggleFilters();
    EXPECT_TRUE(vm.DisplayFilters());
    EXPECT_EQ(vm.FirstRowHeight(), 100);
    EXPECT_EQ(vm.DPStartSelectedDate(), vm.todaystart());
    EXPECT_EQ(vm.DPEndSelectedDate(), vm.todayend());
    vm.shiftEnd(1); // tomorrow is not offered
    EXPECT_EQ(vm.DPEndSelectedDate(), vm.todayend());
}

TEST_F(TicketListTest, APaymentMethodListsEachTicketPaidWithItOnce)
{
    const auto twice = AddTicket("T1", Local(10, 9, 0), true);
    const auto refunded = AddTicket("T2", Local(10, 10, 0), true);
    AddTicket("T3", Local(10, 11, 0), true); // no entry
    const auto cash = AddTicket("T4", Local(10, 12, 0), true);
    const auto open = AddTicket("", Local(10, 13, 0), false); // paid under its key
    AddEntry(twice, "CB");
    AddEntry(twice, "CB");
    AddEntry(refunded, "CB", EntryTypeCodes::Refund);
    AddEntry(cash, "ESP");
    AddEntry(open, "CB");

    TicketLisPageVM vm(navigation, posting);
    vm.SetDisplayAllTicket(true);
    EXPECT_EQ(vm.PaymentMethodNames(), QStringList({"Tous", "Carte bancaire", "Espèces"}));
    vm.SetPaymentMethodIndex(1);
    EXPECT_EQ(Listed(vm), "open@10 13:00 T2 T1");
    EXPECT_EQ(vm.Rows().rowCount(), 3);
    vm.SetPaymentMethodIndex(0);
    EXPECT_EQ(Listed(vm), "open@10 13:00 T4 T3 T2 T1");
}

TEST_F(TicketListTest, DeletingIsOfferedOnlyForAnOpenTicketWithoutPayments)
{
    const auto validated = AddTicket("T1", Local(10, 9, 0), true);
    const auto paid = AddTicket("", Local(10, 10, 0), false);
    AddEntry(paid, "CB");
    const auto empty = AddTicket("", Local(10, 11, 0), false);
    TicketLisPageVM vm(navigation, posting);
    vm.SetDisplayAllTicket(true);
    ASSERT_EQ(vm.Rows().Rows().size(), 3u);
    struct Case {
        std::shared_ptr<CashRegisterReceiptHeader> ticket;
        bool offered;
    };
    for (const auto& c : {Case{validated, false}, Case{paid, false}, Case{empty, true}}) {
        const auto& rows = vm.Rows().Rows();
        vm.selectRow(int(std::find(rows.begin(), rows.end(), c.ticket) - rows.begin()));
        EXPECT_EQ(vm.VisibilityDelete(), c.offered) << c.ticket->No.toStdString();
        // Asked anyway, nothing is asked and nothing removed.
        if (!c.offered) {
            RunTask(vm.DeleteTicket());
            EXPECT_TRUE(dialogs->shown.empty());
            EXPECT_FALSE(c.ticket->IsRemoved());
        }
    }

    dialogs->Answer(ContentDialogResult::Secondary); // "Non"
    RunTask(vm.DeleteTicket());
    EXPECT_FALSE(empty->IsRemoved());
    EXPECT_EQ(dialogs->shown.back()->confirmation.content, "Êtes-vous sûr de vouloir supprimer ce ticket ?");
    dialogs->Answer(ContentDialogResult::Primary); // "Oui"
    RunTask(vm.DeleteTicket());
    EXPECT_TRUE(empty->IsRemoved());
    EXPECT_EQ(vm.Rows().rowCount(), 2);
    EXPECT_TRUE(vm.SelectedTicketNo().isEmpty());
    EXPECT_TRUE(vm.GridEnabled());
}

TEST_F(TicketListTest, ANewTicketOpensTheOrderScreenUnlessTheRegisterMustBeClosed)
{
    TicketLisPageVM vm(navigation, posting);
    EXPECT_TRUE(vm.VisibilityCreateTicket());
    vm.createTicket();
    const auto created = db->All<CashRegisterReceiptHeader>().ToList();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created.front()->CashRegisterCode, "C1");
    EXPECT_EQ(CashRegisterReceiptHeader::CurrentTicket(), created.front());
    EXPECT_EQ(navigation.calls, QStringList{"OpenOrderWithTicket"});
    EXPECT_EQ(navigation.lastDocument, created.front());

    vm.RefreshTicketList();
    vm.selectRow(0);
    vm.openTicket();
    EXPECT_EQ(navigation.calls.size(), 2);

    OpenedYesterday();
    vm.createTicket();
    EXPECT_EQ(db->All<CashRegisterReceiptHeader>().Count(), 1);
    EXPECT_EQ(navigation.calls.size(), 2);
    const auto notification = dialogs->Current(NotificationBanner::Main);
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->Content(), "Veuillez clôturer votre caisse.");
    // Printing is refused the same way, and the grid comes back.
    RunTask(vm.PrintTicket());
    EXPECT_TRUE(vm.GridEnabled());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(TicketListTest, AReprintPrintsLogsAndStoresTheEmailRequestOfAWaitingTicket)
{
    auto ticket = AddTicket("T000042", Local(10, 9, 0), true);
    db->Write([&] { ticket->toPost = true; });
    RunTask(TicketOutputs::PrintDialog_printDialogConfirmResult(
        PrintDialogConfirmResultEventArgs({PrintingOptions::PrintTicket, PrintingOptions::SendByEmailInvoice},
                                          "T000042", false),
        {}));
    EXPECT_EQ(receipts->laidOut, std::vector<QString>{"T000042"});
    EXPECT_EQ(receipts->printed, 1);
    const auto log = db->All<ActivityLog>().ToList();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front()->ActivityType, GetEnumName(ActivityTypes::receiptPrinted));
    EXPECT_EQ(ticket->SendByEmail, "invoice");

    // No option: nothing is printed.
    RunTask(TicketOutputs::PrintDialog_printDialogConfirmResult(PrintDialogConfirmResultEventArgs({}, "T000042", false),
                                                                {}));
    EXPECT_EQ(receipts->printed, 1);
}

// Navigation and sign-out free the ticket list while one of its commands waits: nothing of the
// page is touched afterwards, a deletion confirmed after it went is not carried out, and a
// reprint confirmed, or running, goes on to the printer.
TEST_F(TicketListTest, LeavingThePageWhileACommandWaitsTouchesNothingOfIt)
{
    const auto open = AddTicket("", Local(10, 11, 0), false);
    const auto validated = AddTicket("T000042", Local(10, 9, 0), true);
    db->Write([&] { CashRegister::GetCashRegisterSelectedNoRefresh(*db)->printReceiptLayout = QStringLiteral("{}"); });
    const auto select = [](TicketLisPageVM& page, const std::shared_ptr<CashRegisterReceiptHeader>& ticket) {
        const auto& rows = page.Rows().Rows();
        page.selectRow(int(std::find(rows.begin(), rows.end(), ticket) - rows.begin()));
    };
    const auto openDialog = [this]() -> std::shared_ptr<FakeDialog> {
        for (const auto& d : dialogs->shown)
            if (d->IsOpen()) return d;
        return nullptr;
    };

    // The deletion's question is up when the page goes; "Oui" then deletes nothing.
    auto page = std::make_unique<TicketLisPageVM>(navigation, posting);
    page->SetDisplayAllTicket(true);
    select(*page, open);
    page->deleteTicket();
    ASSERT_NE(openDialog(), nullptr);
    page.reset();
    openDialog()->Close(ContentDialogResult::Primary);
    QCoreApplication::processEvents();
    EXPECT_FALSE(open->IsRemoved());

    // The print options are up when the page goes; confirmed, the receipt is printed.
    page = std::make_unique<TicketLisPageVM>(navigation, posting);
    page->SetDisplayAllTicket(true);
    select(*page, validated);
    page->printTicket();
    auto dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    page.reset();
    auto* print = dynamic_cast<PrintDialogVM*>(dialog->request.viewModel.get());
    ASSERT_NE(print, nullptr);
    print->SetChecked(print->PrintReceipt(), true);
    print->confirm();
    dialog->Close(ContentDialogResult::Primary);
    ASSERT_TRUE(WaitUntil([&] { return receipts->printed == 1; }));

    // The page goes during the outputs' first pause: the receipt is printed all the same.
    page = std::make_unique<TicketLisPageVM>(navigation, posting);
    page->SetDisplayAllTicket(true);
    select(*page, validated);
    page->printTicket();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    print = dynamic_cast<PrintDialogVM*>(dialog->request.viewModel.get());
    print->SetChecked(print->PrintReceipt(), true);
    print->confirm();
    dialog->Close(ContentDialogResult::Primary);
    page.reset();
    ASSERT_TRUE(WaitUntil([&] { return receipts->printed == 2; }));

    // The column chooser is up when the page goes.
    page = std::make_unique<TicketLisPageVM>(navigation, posting);
    page->chooseColumns();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    page.reset();
    dialog->Close(ContentDialogResult::Primary);
    QCoreApplication::processEvents();
    EXPECT_EQ(openDialog(), nullptr);
}
