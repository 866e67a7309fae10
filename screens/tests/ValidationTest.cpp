// The validation of a ticket at the payment screen through the real parts: the finishing with
// its transaction, the change of an overpaid ticket in the store, the immediate posting to the
// stand-in server and its undo, the e-mail that reaches the server's copy. The gates, the
// questionnaire step, the outputs and what follows are tested on fakes (TicketFinishingTest).
#include "PaymentTestSupport.h"

#include "ActivityLog.h"
#include "Config.h"
#include "SalesStatistics.h"
#include "TicketLisPageVM.h"
#include "TicketValidation.h"
#include "ToolsFormat.h"

using Store::Field;
using H = CashRegisterReceiptHeader;

namespace {

// What a validation may change, to compare before and after.
struct Snapshot {
    QString no;
    bool validated, toPost, fullyPaid;
    std::vector<bool> entriesValidated;
    size_t dailyRows;
    bool operator==(const Snapshot&) const = default;
};

class ValidationTest : public PaymentTest {
protected:
    Snapshot Take()
    {
        db->Refresh();
        Snapshot s{ticket->No, ticket->Validated, ticket->toPost, ticket->fullyPaid, {}, 0};
        for (const auto& e : db->All<CashRegisterEntries>().ToList()) s.entriesValidated.push_back(e->validated);
        s.dailyRows = db->All<DailyStatistic>().Count();
        return s;
    }
    int Orders()
    {
        db->Refresh();
        int orders = 0;
        for (const auto& row : db->All<DailyStatistic>().ToList()) orders += row->TotalNewOrders;
        return orders;
    }
    // Runs the validation up to the print options and confirms them with `options`.
    void ValidateWith(std::vector<PrintingOptions> options)
    {
        vm->validateTicket();
        ASSERT_TRUE(WaitUntil([&] { return OpenDialog(ContentDialogTypes::printing) != nullptr; }));
        const auto dialog = OpenDialog(ContentDialogTypes::printing);
        auto* print = dynamic_cast<PrintDialogVM*>(dialog->request.viewModel.get());
        ASSERT_NE(print, nullptr);
        // The register has no default output: confirming gives DoNotPrint.
        ASSERT_EQ(options, std::vector<PrintingOptions>{PrintingOptions::DoNotPrint});
        print->confirm();
        dialog->Close(ContentDialogResult::Primary);
    }
    void UseRealTimePosting()
    {
        db->Write([&] { CashRegister::GetCashRegisterSelectedNoRefresh(*db)->realTimeSynchronization = true; });
    }
    size_t ServerTickets() const { return ServerCount("receipts"); }
};

} // namespace

TEST_F(ValidationTest, AFullyPaidTicketIsNumberedValidatedCountedAndTheTicketListFollows)
{
    Ticket({{"A1", 10}, {"A2", 2.5}});
    Pay(kCash, "12,5");
    ValidateWith({PrintingOptions::DoNotPrint});
    ASSERT_TRUE(WaitUntil([&] { return frame->PageName() == Pages::TicketListPage; }));
    db->Refresh();
    EXPECT_EQ(ticket->No, QStringLiteral("C01-000001"));
    EXPECT_TRUE(ticket->Validated);
    EXPECT_TRUE(ticket->toPost);
    EXPECT_TRUE(ticket->fullyPaid);
    EXPECT_EQ(ticket->SalespersonCode, QStringLiteral("VEND01"));
    for (const auto& line : ticket->GetNonDeletedLines()) EXPECT_EQ(line->ReceiptNo, ticket->No);
    for (const auto& e : db->All<CashRegisterEntries>().ToList()) EXPECT_TRUE(e->validated);
    EXPECT_EQ(Orders(), 1);
    EXPECT_EQ(ServerTickets(), 0u); // not a real-time register: the next push sends it
    EXPECT_FALSE(vm->IsValidatingEnabled());
}

// An overpaid ticket is paid: its change is given as the change button gives it (the cash
// payment reduced to the total), so the drawer holds the total, and no question is asked, with
// or without the right to validate a partly paid ticket.
TEST_F(ValidationTest, AnOverpaidTicketGivesItsChangeAndAsksNothing)
{
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right ? "with the right" : "without the right");
        if (right) Grant(PermissionTypes::PostPartiallyPaidReceipt);
        frame->Navigate(Pages::OrderPage);
        Ticket({{"A1", 12.46}});
        Pay(kCash, "20");
        ASSERT_EQ(vm->LeftToPayTitle(), QStringLiteral("Reste à rendre"));
        ASSERT_DOUBLE_EQ(vm->LeftToPay(), -7.54);
        const size_t questions = Shown(ContentDialogTypes::check).size();
        ValidateWith({PrintingOptions::DoNotPrint});
        ASSERT_TRUE(WaitUntil([&] { return frame->PageName() == Pages::TicketListPage; }));
        EXPECT_EQ(Shown(ContentDialogTypes::check).size(), questions);
        db->Refresh();
        EXPECT_TRUE(ticket->Validated);
        EXPECT_TRUE(ticket->fullyPaid);
        std::vector<std::pair<QString, double>> cash;
        const std::vector<QString> keys{ticket->No, ticket->Id};
        for (const auto& e :
             db->All<CashRegisterEntries>().Where(Field(&CashRegisterEntries::receiptNo).In(keys)).ToList())
            if (e->EntryType == GetEnumName(EntryTypeCodes::Payment)
                || e->EntryType == GetEnumName(EntryTypeCodes::Refund))
                cash.emplace_back(e->Payment_Method_Code, e->Amount);
        EXPECT_EQ(cash, (std::vector<std::pair<QString, double>>{{kCash, 12.46}}));
    }
}

// A failed immediate posting undoes the validation only when Business Central did not store
// the ticket; stored, it stays validated and numbered and is never sent as a second sale.
TEST_F(ValidationTest, AFailedImmediatePostingIsUndoneOnlyWhenTheServerHasNothing)
{
    UseRealTimePosting();
    Ticket({{"A1", 10}});
    Pay(kCash, "10");
    const QString id = ticket->Id;

    fakebc::Fault refuse;
    refuse.kind = fakebc::FaultKind::Status;
    refuse.status = 500;
    refuse.method = "POST";
    refuse.target = "receipts";
    server.AddFault(refuse);
    // Something logged before the posting: its body moves it onto the number, the undo back.
    ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, id);
    RunTask(vm->PrintDialog_printDialogConfirmResult(
        PrintDialogConfirmResultEventArgs({PrintingOptions::DoNotPrint}, ticket->No, false)));
    db->Refresh();
    EXPECT_EQ(db->All<ActivityLog>().Where(Field(&ActivityLog::ReceiptNo) == "C01-000001").Count(), 0u);
    EXPECT_EQ(db->All<ActivityLog>().Where(Field(&ActivityLog::ReceiptNo) == id).Count(), 1u);
    EXPECT_EQ(ticket->No, id);
    EXPECT_FALSE(ticket->Validated);
    EXPECT_FALSE(ticket->toPost);
    for (const auto& e : db->All<CashRegisterEntries>().ToList()) {
        EXPECT_FALSE(e->validated);
        EXPECT_EQ(e->receiptNo, id);
    }
    EXPECT_EQ(Orders(), 0);
    EXPECT_EQ(LastNotification(), Config::TicketSyncNotOK);
    EXPECT_TRUE(vm->IsValidatingEnabled());
    EXPECT_NE(frame->PageName(), Pages::TicketListPage);
    EXPECT_EQ(ServerTickets(), 0u);

    // Validated again, stored by the server whose reply is lost: it stays validated.
    fakebc::Fault drop;
    drop.kind = fakebc::FaultKind::DropAfterApply;
    drop.method = "POST";
    drop.target = "$batch";
    server.AddFault(drop);
    RunTask(vm->PrintDialog_printDialogConfirmResult(
        PrintDialogConfirmResultEventArgs({PrintingOptions::DoNotPrint}, ticket->No, false)));
    const auto local = TicketValidation::FindTicket(id);
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->Validated);
    EXPECT_EQ(local->No, QStringLiteral("C01-000001"));
    EXPECT_EQ(Orders(), 1);
    EXPECT_EQ(ServerTickets(), 1u);
    EXPECT_EQ(frame->PageName(), Pages::TicketListPage);

    // The next push does not send it again.
    RunTask(DataSync::UpdateOnlyDataToPost());
    EXPECT_EQ(ServerTickets(), 1u);
    EXPECT_EQ(ServerCount("receipts", "no", "C01-000001"), 1u);
}

// The server stored the ticket, its reply was lost, and the existence read that follows fails:
// nothing is known of the server, and the request went out, so the ticket stays validated (its
// number is not given again) and the next run finds it there instead of posting it again.
TEST_F(ValidationTest, ALostReplyThenAFailingReadLeavesTheTicketValidated)
{
    UseRealTimePosting();
    Ticket({{"A1", 10}});
    Pay(kCash, "10");
    const QString id = ticket->Id;

    fakebc::Fault drop;
    drop.kind = fakebc::FaultKind::DropAfterApply;
    drop.method = "POST";
    drop.target = "$batch";
    server.AddFault(drop);
    // The run's own look-up before its send answers; every read after it fails.
    fakebc::Fault failing;
    failing.kind = fakebc::FaultKind::Status;
    failing.status = 503;
    auto reads = std::make_shared<fakebc::FaultSchedule>("GET", "receipts");
    for (int i = 1; i < 10; ++i) reads->At(i, failing);
    server.SetFaultSchedule(reads);
    RunTask(vm->PrintDialog_printDialogConfirmResult(
        PrintDialogConfirmResultEventArgs({PrintingOptions::DoNotPrint}, ticket->No, false)));
    ASSERT_GE(reads->Counted(), 2); // the existence read after the lost reply was made, and failed
    EXPECT_EQ(ServerTickets(), 1u);
    const auto local = TicketValidation::FindTicket(id);
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->Validated);
    EXPECT_EQ(local->No, QStringLiteral("C01-000001"));
    EXPECT_NE(LastNotification(), Config::TicketSyncNotOK);
    EXPECT_EQ(frame->PageName(), Pages::TicketListPage);

    server.SetFaultSchedule(nullptr);
    RunTask(DataSync::UpdateOnlyDataToPost());
    EXPECT_EQ(ServerCount("receipts", "no", "C01-000001"), 1u);
}

TEST_F(ValidationTest, AFailedPostingOfATicketValidatedBeforeLeavesItValidatedAndNumbered)
{
    Ticket({{"A1", 10}});
    Pay(kCash, "10");
    // Validated at a register that posts later, then validated again once it posts at once.
    RunTask(vm->PrintDialog_printDialogConfirmResult(
        PrintDialogConfirmResultEventArgs({PrintingOptions::DoNotPrint}, ticket->No, false)));
    db->Refresh();
    ASSERT_TRUE(ticket->Validated);
    const QString no = ticket->No;
    UseRealTimePosting();
    fakebc::Fault refuse;
    refuse.kind = fakebc::FaultKind::Status;
    refuse.status = 500;
    refuse.method = "POST";
    refuse.target = "receipts";
    server.AddFault(refuse);
    RunTask(vm->PrintDialog_printDialogConfirmResult(
        PrintDialogConfirmResultEventArgs({PrintingOptions::DoNotPrint}, no, false)));
    db->Refresh();
    EXPECT_TRUE(ticket->Validated);
    EXPECT_TRUE(ticket->toPost);
    EXPECT_EQ(ticket->No, no);
    // Its payment stays validated (the posting's balancing line waits for the next run).
    for (const auto& e : db->All<CashRegisterEntries>().ToList()) {
        if (e->EntryType == GetEnumName(EntryTypeCodes::Payment)) {
            EXPECT_TRUE(e->validated);
        }
    }
    EXPECT_EQ(Orders(), 1);
    EXPECT_EQ(LastNotification(), Config::TicketSyncNotOK);
    EXPECT_TRUE(vm->IsValidatingEnabled());
}

// A posting gives the ticket the server's key and number; what comes after finds it by its
// key: the e-mail asked for at a register that posts at once, or from the ticket list after the
// posting that its invoice requires, reaches Business Central's copy (not a removed record).
TEST_F(ValidationTest, AnEmailAskedForAfterThePostingReachesTheServersCopy)
{
    UseRealTimePosting();
    Ticket({{"A1", 10}});
    Pay(kCash, "10");
    const QString first = ticket->Id;
    RunTask(vm->PrintDialog_printDialogConfirmResult(
        PrintDialogConfirmResultEventArgs({PrintingOptions::SendByEmailReceipt}, ticket->No, false)));
    ASSERT_TRUE(WaitUntil([&] { return ServerCount("receipts", "sendByEmail", "receipt") == 1; }));
    const auto posted = TicketValidation::FindTicket(first);
    ASSERT_NE(posted, nullptr);
    EXPECT_NE(posted->Id, first); // the stand-in server keys what it stores
    EXPECT_FALSE(posted->toPost);

    // Validated at a register that posts later, then e-mailed from the ticket list.
    db->Write([&] { CashRegister::GetCashRegisterSelectedNoRefresh(*db)->realTimeSynchronization = false; });
    Ticket({{"A2", 5}});
    Pay(kCash, "5");
    RunTask(vm->PrintDialog_printDialogConfirmResult(
        PrintDialogConfirmResultEventArgs({PrintingOptions::DoNotPrint}, ticket->No, false)));
    db->Refresh();
    ASSERT_TRUE(ticket->toPost);
    CashRegisterReceiptHeader::SetCurrentTicket(nullptr);
    RunTask(TicketOutputs::PrintDialog_printDialogConfirmResult(
        PrintDialogConfirmResultEventArgs({PrintingOptions::PrintInvoice, PrintingOptions::SendByEmailInvoice},
                                          ticket->No, false),
        {}));
    ASSERT_TRUE(WaitUntil([&] { return ServerCount("receipts", "sendByEmail", "invoice") == 1; }));
    EXPECT_EQ(ServerTickets(), 2u);
}

TEST_F(ValidationTest, PointsPaidPostAtOnceAndCountOnce)
{
    Ticket({{"A1", 10}});
    EnableLoyalty(50);
    MakeScreen();
    Pay(kCash, "6");
    Pay(kPoints, "4");
    ValidateWith({PrintingOptions::DoNotPrint});
    ASSERT_TRUE(WaitUntil([&] { return frame->PageName() == Pages::TicketListPage; }, 10000));
    EXPECT_TRUE(vm->SyncRequired());
    EXPECT_EQ(ServerTickets(), 1u);
    EXPECT_EQ(Orders(), 1);
}
