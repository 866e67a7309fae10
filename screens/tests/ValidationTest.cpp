// The validation of a ticket at the payment screen: its gates in order, the questionnaire step,
// the print options, the finishing with its transaction, the immediate posting to the stand-in
// server and its undo, the outputs with their pauses and what follows.
#include "PaymentTestSupport.h"

#include "ActionServices.h"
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

namespace {

struct GateCase {
    const char* name;
    std::function<void(ValidationTest&)> arrange; // makes this gate fail
    QString message;                              // notification, or detailed error text
    bool detailed;
};

class ValidationGateTest : public ValidationTest, public ::testing::WithParamInterface<GateCase> {
public:
    using ValidationTest::db;
    using ValidationTest::EnableLoyalty;
    using ValidationTest::network;
    using ValidationTest::ticket;
    using ValidationTest::vm;
    void Contact(const QString& no, const QString& customerNo, const QString& salutation, const QString& email)
    {
        auto contact = std::make_shared<::Contact>();
        contact->Id = NewGuid();
        contact->No = no;
        contact->CustomerNo = customerNo;
        contact->SalutationCode = salutation;
        contact->EMail = email;
        db->Write([&] { ticket->Contact = db->Add(contact); });
    }
    void PayAmount(const char* code, double amount) { vm->SavePayment(ticket->No, code, code, amount); }
};

const QString kPartly = QStringLiteral("partly");

} // namespace

// Each gate stops the validation with its message and changes nothing, and comes before the
// gates after it: every case also has a line whose item is unknown (the last gate).
TEST_P(ValidationGateTest, TheFirstFailingGateStopsTheValidationAndChangesNothing)
{
    const GateCase& c = GetParam();
    Ticket({{"A1", 10}});
    Pay(kCash, "10");
    c.arrange(*this);
    MakeScreen();
    if (std::string(c.name) != "UnknownItem")
        db->Write([&] {
            auto line = std::make_shared<CashRegisterReceiptLine>();
            line->LineNo = 90000;
            line->Type = ReceiptLineTypeTexts::Item;
            line->Description = "X99";
            ticket->AddReceiptLine(line);
        });
    dialogs->notifications.clear();
    const Snapshot before = Take();

    RunTask(vm->ValidateTicket());

    EXPECT_EQ(Take(), before);
    EXPECT_TRUE(vm->IsValidatingEnabled());
    EXPECT_TRUE(Shown(ContentDialogTypes::printing).empty());
    if (c.detailed) {
        const auto errors = Shown(ContentDialogTypes::error);
        ASSERT_FALSE(errors.empty());
        EXPECT_TRUE(errors.back()->error->SimpleMessage().startsWith(c.message))
            << errors.back()->error->SimpleMessage().toStdString();
    } else {
        EXPECT_EQ(LastNotification(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gates, ValidationGateTest,
    ::testing::Values(
        GateCase{"ClosingRequired",
                 [](ValidationTest&) {
                     CashRegisterEntries::AddSessionToCashRegister(0, EntryTypeCodes::Opening, "Ouverture");
                     auto db = ORCRealmConfig::realm();
                     auto opening = db->All<CashRegisterEntries>()
                                        .Where(Field(&CashRegisterEntries::EntryType) == QString("Opening"))
                                        .First();
                     db->Write([&] { opening->Posting_Date = "2020-01-01"; });
                 },
                 Config::ClosingMandatory, false},
        GateCase{"PartlyPaidWithoutTheRight",
                 [](ValidationTest& t) {
                     auto& g = static_cast<ValidationGateTest&>(t);
                     g.PayAmount("ESP", -4);
                 },
                 Config::noPermissionAction, true},
        GateCase{"ZeroTotalWithoutTheRight",
                 [](ValidationTest& t) {
                     auto& g = static_cast<ValidationGateTest&>(t);
                     g.db->Write([&] {
                         for (const auto& line : g.ticket->GetNonDeletedLines()) line->UnitPrice = 0;
                         AmountEngine::UpdateAmountsTreatment(*g.ticket);
                     });
                     g.PayAmount("ESP", -10);
                 },
                 Config::noPermissionAction, true},
        GateCase{"PointsWithoutNetwork",
                 [](ValidationTest& t) {
                     auto& g = static_cast<ValidationGateTest&>(t);
                     g.EnableLoyalty(50);
                     g.PayAmount("ESP", -2);
                     g.PayAmount("FID", 2);
                     g.network->Set(false);
                 },
                 Config::noNetworkConnection, false},
        GateCase{"InvalidEmail",
                 [](ValidationTest& t) {
                     static_cast<ValidationGateTest&>(t).Contact("CT1", "CU1", "M", "pas-une-adresse");
                 },
                 Fmt::Format(Config::ContactEmailIncorrect, {"pas-une-adresse"}), false},
        GateCase{"AlreadyValidatedAndPaid",
                 [](ValidationTest& t) {
                     auto& g = static_cast<ValidationGateTest&>(t);
                     g.db->Write([&] {
                         g.ticket->Validated = true;
                         g.ticket->fullyPaid = true;
                     });
                 },
                 "Ce ticket a déjà été validé et entièrement payé.", false},
        GateCase{"NoSalutation",
                 [](ValidationTest& t) { static_cast<ValidationGateTest&>(t).Contact("CT1", "", "", ""); },
                 "Le contact sur ce ticket n'a pas de civilité renseigné.\nVeuillez modifier le contact pour lui "
                 "sélectionner une civilité.",
                 false},
        GateCase{"UnknownItem",
                 [](ValidationTest& t) {
                     auto& g = static_cast<ValidationGateTest&>(t);
                     g.db->Write([&] {
                         auto line = std::make_shared<CashRegisterReceiptLine>();
                         line->LineNo = 90000;
                         line->Type = ReceiptLineTypeTexts::Item;
                         line->Description = "X99";
                         g.ticket->AddReceiptLine(line);
                     });
                 },
                 "Veuillez contrôler les lignes, au moins un article n'est pas reconnu dans les lignes du ticket "
                 ":\n\nX99",
                 true}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST_F(ValidationTest, APartlyPaidTicketIsConfirmedAndCancellingGivesTheButtonsBack)
{
    Grant(PermissionTypes::PostPartiallyPaidReceipt);
    Ticket({{"A1", 10}});
    Pay(kCash, "4");
    const Snapshot before = Take();

    // "Non" to the partial payment.
    vm->validateTicket();
    ASSERT_TRUE(WaitUntil([&] { return OpenDialog(ContentDialogTypes::check) != nullptr; }));
    EXPECT_EQ(OpenDialog(ContentDialogTypes::check)->confirmation.content,
              QStringLiteral("Le ticket n'est pas intégralement payé. Êtes-vous sûr de vouloir continuer ?"));
    EXPECT_FALSE(vm->IsValidatingEnabled());
    OpenDialog(ContentDialogTypes::check)->Close(ContentDialogResult::None);
    ASSERT_TRUE(WaitUntil([&] { return vm->IsValidatingEnabled(); }));

    // "Oui", then the print options cancelled.
    vm->validateTicket();
    ASSERT_TRUE(WaitUntil([&] { return OpenDialog(ContentDialogTypes::check) != nullptr; }));
    OpenDialog(ContentDialogTypes::check)->Close(ContentDialogResult::Primary);
    ASSERT_TRUE(WaitUntil([&] { return OpenDialog(ContentDialogTypes::printing) != nullptr; }));
    OpenDialog(ContentDialogTypes::printing)->Close(ContentDialogResult::Secondary);
    ASSERT_TRUE(WaitUntil([&] { return vm->IsValidatingEnabled(); }));
    EXPECT_EQ(Take(), before);
    EXPECT_TRUE(vm->EnableButtons());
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

TEST_F(ValidationTest, TheQuestionnaireIsAskedForAContactOtherThanTheDefaultOne)
{
    db->Write([&] { CashRegister::GetCashRegisterSelectedNoRefresh(*db)->profileQuestionnaireCode = "Q1"; });
    for (const QString& contactNo : {QStringLiteral("CTDEFAUT"), QStringLiteral("CT7")}) {
        SCOPED_TRACE(contactNo.toStdString());
        questionnaires.clear();
        Ticket({{"A1", 10}});
        auto contact = std::make_shared<Contact>();
        contact->Id = NewGuid();
        contact->No = contactNo;
        contact->CustomerNo = "CU7";
        db->Write([&] { ticket->Contact = db->Add(contact); });
        Pay(kCash, "10");
        vm->validateTicket();
        ASSERT_TRUE(WaitUntil([&] { return OpenDialog(ContentDialogTypes::printing) != nullptr; }));
        OpenDialog(ContentDialogTypes::printing)->Close(ContentDialogResult::Secondary);
        if (contactNo == "CTDEFAUT") EXPECT_TRUE(questionnaires.empty());
        else EXPECT_EQ(questionnaires, (std::vector<std::pair<QString, QString>>{{"Q1", contact->Id}}));
    }
}

TEST_F(ValidationTest, TwoOutputsRunInOrderEachFollowedByThePrintersPause)
{
    auto timers = std::make_shared<RecordingTimers>();
    ctx->Provide<ITimerFactory>(timers);
    Ticket({{"A1", 10}});
    Pay(kCash, "10");
    timers->probe = [this] { return ticket->SendByEmail; };
    RunTask(vm->PrintDialog_printDialogConfirmResult(PrintDialogConfirmResultEventArgs(
        {PrintingOptions::PrintTicket, PrintingOptions::SendByEmailInvoice}, ticket->No, false)));
    EXPECT_EQ(receipts->laidOut, std::vector<QString>{ticket->No});
    EXPECT_EQ(receipts->printed, 1);
    EXPECT_EQ(timers->delays, (std::vector<std::pair<int, QString>>{{300, ""}, {300, "invoice"}}));
    const auto printed = db->All<ActivityLog>().Where(Field(&ActivityLog::ActivityType) == QString("receiptPrinted"));
    EXPECT_EQ(printed.Count(), 1u);
    EXPECT_EQ(frame->PageName(), Pages::TicketListPage);
}

namespace {
// The main page's navigation as the till actions reach it.
class RecordingNavigation : public IMainNavigation {
public:
    void GoToHomePage() override { calls.push_back("home"); }
    void GoToContactListPage() override { calls.push_back("contacts"); }
    void GoToItemListPage() override { calls.push_back("items"); }
    void DisplayReceiptsList() override { calls.push_back("tickets"); }
    void DisplayDraftReceiptsList() override { calls.push_back("quotes"); }
    void OpenOrderWithTicket(std::shared_ptr<IReceipt> document) override
    {
        calls.push_back("order");
        opened = std::move(document);
    }
    std::vector<std::string> calls;
    std::shared_ptr<IReceipt> opened;
};
} // namespace

// After the outputs: sign out when the register says so; else the layout's after-sale trigger
// for a ticket validated now (here: a new ticket), the ticket list without one or for a ticket
// validated before.
TEST_F(ValidationTest, WhatFollowsASale)
{
    struct Case {
        const char* name;
        bool logout;
        bool trigger;
        bool validatedBefore;
        QString page;     // the content frame's page after
        const char* call; // what the trigger's action asked of the navigation, "" for nothing
    };
    auto navigation = std::make_shared<RecordingNavigation>();
    ctx->Provide<IMainNavigation>(navigation);
    for (const Case& c : {Case{"SignOut", true, true, false, Pages::HomePage, ""},
                          Case{"Trigger", false, true, false, QString(), "order"},
                          Case{"NoTrigger", false, false, false, Pages::TicketListPage, ""},
                          Case{"PaidAfterValidation", false, true, true, Pages::TicketListPage, ""}}) {
        SCOPED_TRACE(c.name);
        MainPage::SetConnectedPersonId("sp-1");
        navigation->calls.clear();
        frame->Navigate(Pages::OrderPage);
        db->Write([&] {
            auto reg = CashRegister::GetCashRegisterSelectedNoRefresh(*db);
            reg->logoutAfterTransaction = c.logout;
            reg->receiptKeyLayout = c.trigger
                ? QStringLiteral(R"({"triggers":{"onAfterPostReceipt":{"type":"newReceipt"}}})")
                : QString();
        });
        Ticket({{"A1", 10}});
        Pay(kCash, "10");
        if (c.validatedBefore) TicketValidation::Commit(*ticket, "VEND01");
        RunTask(vm->PrintDialog_printDialogConfirmResult(
            PrintDialogConfirmResultEventArgs({PrintingOptions::DoNotPrint}, ticket->No, false)));
        EXPECT_EQ(frame->PageName(), c.page.isEmpty() ? Pages::OrderPage : c.page);
        EXPECT_EQ(LastNotification(), QString()); // no step failed
        EXPECT_EQ(navigation->calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(MainPage::ConnectedPersonId().isEmpty(), c.logout);
        if (std::string(c.call) == "order") {
            ASSERT_NE(navigation->opened, nullptr);
            EXPECT_NE(navigation->opened.get(), static_cast<IReceipt*>(ticket.get()));
        }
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
