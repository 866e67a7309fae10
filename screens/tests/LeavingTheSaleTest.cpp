// Leaving the order screen (another page chosen, or a sign-out) during each await of a sale's
// finishing and of a card payment: the real order screen in the content frame, freed by the
// navigation as in the till, with its real payment screen. The till neither crashes nor opens a
// page or a dialog over the one the user chose, what the sale had reached is kept, and a card
// that the terminal charged is recorded on the ticket.
#include "PaymentTestSupport.h"

#include "ActionServices.h"
#include "CashRegisterEntries.h"
#include "OrderPageVM.h"
#include "TerminalSimulator.h"
#include "TicketValidation.h"
#include "ToolsDialogs.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <chrono>

using Store::Field;

namespace {

// The order screen's receipt pane, as little of it as the order screen needs.
class LeavingPane : public QObject, public StubReceiptPage {
public:
    LeavingPane(std::shared_ptr<IReceipt> document, IOrderPage* order) : document_(std::move(document)), order_(order)
    {
    }
    std::shared_ptr<IReceipt> receipt() const override { return document_; }
    IOrderPage* OrderPage() const override { return order_; }

private:
    std::shared_ptr<IReceipt> document_;
    IOrderPage* order_;
};

// The printer's pauses, each a real wait of the event loop; `onPause` runs once, from the event
// loop, while the first pause waits.
class PausingTimers : public ITimerFactory {
public:
    std::unique_ptr<ITimer> Create() override { return Time::SystemTimers()->Create(); }
    QCoro::Task<void> Delay(int) override
    {
        ++pauses;
        if (onPause) QTimer::singleShot(0, std::exchange(onPause, {}));
        const std::chrono::milliseconds wait(20);
        co_await QCoro::sleepFor(wait);
    }
    std::function<void()> onPause;
    int pauses = 0;
};

// The main window's navigation as the register's after-sale trigger uses it: what was asked.
class CountingNavigation : public IMainNavigation {
public:
    void GoToHomePage() override { ++calls; }
    void GoToContactListPage() override { ++calls; }
    void GoToItemListPage() override { ++calls; }
    void DisplayReceiptsList() override { ++calls; }
    void DisplayDraftReceiptsList() override { ++calls; }
    void OpenOrderWithTicket(std::shared_ptr<IReceipt>) override { ++calls; }
    int calls = 0;
};

enum class Await { PartlyPaidQuestion, Questionnaire, PrintOptions, Posting, PrinterPause };
enum class Leave { OtherPage, SignOut };

class LeavingTheSaleTest : public PaymentTest {
protected:
    void SetUp() override
    {
        PaymentTest::SetUp();
        ctx->Provide<ITimerFactory>(timers);
        ctx->Provide<IMainNavigation>(navigation);
        ctx->Provide(std::make_shared<KeyLayoutPreferences>([] { return LayoutPreferences{false}; }));
        ctx->Provide(std::make_shared<DocumentNotifier>([](const DocumentNotification&) {}));
        ctx->Provide(std::make_shared<DocumentErrorNotifier>([](const QString&) {}));
        ctx->Provide(std::make_shared<ReceiptPaneMaker>(
            [](std::shared_ptr<IReceipt> document, IOrderPage& order) -> std::shared_ptr<QObject> {
                return std::make_shared<LeavingPane>(std::move(document), &order);
            }));
        // The questionnaire step waits for its dialog, as the real one does when questions are due.
        ctx->Provide(std::make_shared<ProfileQuestionnaireStep>(
            [](QString, QString, std::function<bool()>) -> QCoro::Task<void> {
                ContentDialogRequest request{QUrl(), ContentDialogTypes::questionnary, nullptr};
                const auto host = Tools::DialogHost();
                co_await host->ShowContentDialog(request);
            }));
        ProvidePaymentPage(*ctx);
        RegisterOrderPages(*frame);
        frame->RegisterPage(Pages::CustomersList, QUrl(QStringLiteral("qrc:/none.qml")));
        Grant(PermissionTypes::PostPartiallyPaidReceipt);
    }
    void TearDown() override
    {
        frame->Navigate(Pages::HomePage);
        Config::taskRunning.Release();
        PaymentTest::TearDown();
    }

    // A ticket of 10 € for a customer other than the walk-in one, on the order screen with its
    // payment screen shown.
    PaymentPageVM* OpenTheSale()
    {
        Ticket({{"A1", 10}});
        vm.reset(); // the fixture's own screen: the order screen makes the one used here
        db->Write([&] {
            auto contact = std::make_shared<Contact>();
            contact->Id = NewGuid();
            contact->No = "CT1";
            contact->CustomerNo = "CU1";
            contact->Name = "Client fidèle";
            ticket->Contact = db->Add(contact);
        });
        NavigationParams params;
        params.Document = ticket;
        params.TicketId = ticket->Id;
        frame->Navigate(Pages::OrderPage, params);
        auto* order = frame->CurrentPage<OrderPageVM>();
        if (!order) return nullptr;
        order->ShowPaymentPage();
        return qobject_cast<PaymentPageVM*>(order->FrameViewModel());
    }
    void PayWith(PaymentPageVM& screen, const char* code, const QString& text)
    {
        screen.selector()->SetSelectorValue(text);
        screen.BtnPayment_OnClick(db->All<PaymentMethod>().Where(Field(&PaymentMethod::Code) == code).First());
    }
    // What the salesperson does: another page of the navigation bar, or signing out. Answers
    // the page then shown.
    QString LeaveTheOrderScreen(Leave how)
    {
        if (how == Leave::OtherPage) {
            frame->Navigate(Pages::CustomersList);
            return Pages::CustomersList;
        }
        MainPage::Disconect();
        return Pages::HomePage;
    }
    std::vector<std::shared_ptr<CashRegisterEntries>> CardPayments()
    {
        db->Refresh();
        return db->All<CashRegisterEntries>()
            .Where(Field(&CashRegisterEntries::receiptNo) == ticket->Id
                   && Field(&CashRegisterEntries::Payment_Method_Code) == QString(kCard))
            .ToList();
    }

    std::shared_ptr<PausingTimers> timers = std::make_shared<PausingTimers>();
    std::shared_ptr<CountingNavigation> navigation = std::make_shared<CountingNavigation>();
};

const char* Name(Await a)
{
    switch (a) {
    case Await::PartlyPaidQuestion: return "PartlyPaidQuestion";
    case Await::Questionnaire: return "Questionnaire";
    case Await::PrintOptions: return "PrintOptions";
    case Await::Posting: return "Posting";
    case Await::PrinterPause: return "PrinterPause";
    }
    return "";
}

} // namespace

TEST_F(LeavingTheSaleTest, LeavingDuringEachAwaitOfTheFinishingKeepsThePageChosen)
{
    for (const Await await :
         {Await::PartlyPaidQuestion, Await::Questionnaire, Await::PrintOptions, Await::Posting, Await::PrinterPause}) {
        for (const Leave how : {Leave::OtherPage, Leave::SignOut}) {
            for (const bool trigger : {false, true}) {
                SCOPED_TRACE(std::string(Name(await)) + (how == Leave::SignOut ? " SignOut" : " OtherPage")
                             + (trigger ? " Trigger" : ""));
                navigation->calls = 0;
                MainPage::SetConnectedPersonId("sp-1");
                db->Write([&] {
                    auto reg = CashRegister::GetCashRegisterSelectedNoRefresh(*db);
                    reg->realTimeSynchronization = await == Await::Posting;
                    reg->profileQuestionnaireCode = await == Await::Questionnaire ? QStringLiteral("PROF") : QString();
                    reg->logoutAfterTransaction = false;
                    // Without the trigger, the ticket list would follow the sale; with it, the next
                    // ticket on the order screen.
                    reg->receiptKeyLayout = trigger
                        ? QStringLiteral(R"({"triggers":{"onAfterPostReceipt":{"type":"newReceipt"}}})")
                        : QString();
                });
                QPointer<PaymentPageVM> screen = OpenTheSale();
                ASSERT_NE(screen, nullptr);
                PayWith(*screen, kCash, await == Await::PartlyPaidQuestion ? "4" : "10");
                const size_t dialogsBefore = dialogs->shown.size();
                const size_t serverBefore = ServerCount("receipts");
                if (await == Await::Posting) {
                    fakebc::Fault slow;
                    slow.kind = fakebc::FaultKind::Delay;
                    slow.target = "$batch";
                    slow.delayMs = 300;
                    server.AddFault(slow);
                }
                QString chosen;
                const auto leave = [&] { chosen = LeaveTheOrderScreen(how); };
                if (await == Await::PrinterPause) timers->onPause = leave;

                screen->validateTicket();
                switch (await) {
                case Await::PartlyPaidQuestion:
                case Await::Questionnaire: {
                    const auto kind = await == Await::Questionnaire ? ContentDialogTypes::questionnary
                                                                    : ContentDialogTypes::check;
                    ASSERT_TRUE(WaitUntil([&] { return OpenDialog(kind) != nullptr; }));
                    leave();
                    OpenDialog(kind)->Close(ContentDialogResult::Primary);
                    break;
                }
                case Await::PrintOptions:
                case Await::Posting:
                case Await::PrinterPause: {
                    ASSERT_TRUE(WaitUntil([&] { return OpenDialog(ContentDialogTypes::printing) != nullptr; }));
                    const auto dialog = OpenDialog(ContentDialogTypes::printing);
                    if (await == Await::PrintOptions) leave();
                    dynamic_cast<PrintDialogVM&>(*dialog->request.viewModel).confirm();
                    dialog->Close(ContentDialogResult::Primary);
                    if (await == Await::Posting) {
                        ASSERT_TRUE(WaitUntil([&] { return dialogs->OpenProgressCount() > 0; }));
                        leave();
                    }
                    break;
                }
                }
                // The flow ends, and the screen it held goes with it.
                ASSERT_TRUE(WaitUntil([&] { return screen.isNull(); }, 10000));
                QTest::qWait(50); // nothing opens over the page chosen

                EXPECT_FALSE(chosen.isEmpty());
                EXPECT_EQ(frame->PageName(), chosen);
                EXPECT_EQ(navigation->calls, 0);
                EXPECT_EQ(MainPage::ConnectedPersonId().isEmpty(), how == Leave::SignOut);
                EXPECT_TRUE(dialogs->OpenDialogs().empty());
                // Nothing was shown after the leave but the dialog the salesperson was answering.
                EXPECT_EQ(dialogs->shown.size() - dialogsBefore, 1u);
                EXPECT_EQ(LastNotification(), QString());
                // Left before the options were confirmed: the sale stays open. After: it is the
                // validated sale, posted when the register posts at once.
                const bool committed = await == Await::Posting || await == Await::PrinterPause;
                const auto stored = TicketValidation::FindTicket(ticket->Id);
                ASSERT_NE(stored, nullptr);
                EXPECT_EQ(stored->Validated, committed);
                EXPECT_EQ(stored->No == stored->Id, !committed);
                if (await == Await::Posting) {
                    EXPECT_FALSE(stored->toPost);
                    EXPECT_EQ(ServerCount("receipts"), serverBefore + 1);
                }
                if (await == Await::PrinterPause) {
                    EXPECT_EQ(timers->pauses, 1);
                }
                timers->pauses = 0;
                server.ClearFaults();
            }
        }
    }
}

// The terminal still runs (or has just approved while the cancel question is up) when the
// salesperson leaves: the card was charged, the payment is on the ticket, by the salesperson
// who asked for it even after a sign-out, and the salesperson is told.
TEST_F(LeavingTheSaleTest, AnApprovalAfterTheScreenHasGoneIsRecordedOnTheTicket)
{
    struct Case {
        const char* name;
        bool cancelFirst; // the cancel asked, its question up, the approval held
        Leave how;
    };
    for (const Case& c : {Case{"Running", false, Leave::OtherPage}, Case{"RunningSignOut", false, Leave::SignOut},
                          Case{"CancelQuestion", true, Leave::SignOut}}) {
        SCOPED_TRACE(c.name);
        MainPage::SetConnectedPersonId("sp-1");
        TerminalScript late;
        late.splitAt = 1;
        late.splitPauseMs = 300;
        auto sim = TerminalSimulator::StartTcp(late);
        SetCardPort(sim->Port());
        QPointer<PaymentPageVM> screen = OpenTheSale();
        ASSERT_NE(screen, nullptr);
        PayWith(*screen, kCard, "10");
        ASSERT_TRUE(screen->TerminalBusy());
        ASSERT_TRUE(sim->WaitForRequests(1, 5000));
        if (c.cancelFirst) {
            ASSERT_TRUE(WaitUntil([&] { return OpenDialog(ContentDialogTypes::synchronization) != nullptr; }));
            OpenDialog(ContentDialogTypes::synchronization)->Close(ContentDialogResult::Secondary);
            ASSERT_TRUE(WaitUntil([&] { return OpenDialog(ContentDialogTypes::check) != nullptr; }));
            ASSERT_TRUE(WaitUntil([&] { return screen && screen->TerminalAnswerHeld(); }, 5000));
        }
        const size_t errorsBefore = Shown(ContentDialogTypes::error).size();
        const QString chosen = LeaveTheOrderScreen(c.how);
        EXPECT_TRUE(screen.isNull());
        if (auto question = OpenDialog(ContentDialogTypes::check)) question->Close(ContentDialogResult::Primary);

        ASSERT_TRUE(WaitUntil([&] { return !CardPayments().empty(); }, 5000));
        QTest::qWait(100); // nothing more comes
        const auto payments = CardPayments();
        ASSERT_EQ(payments.size(), 1u);
        EXPECT_DOUBLE_EQ(payments.front()->Amount, 10);
        EXPECT_EQ(payments.front()->SalesPerson_Code, "VEND01");
        EXPECT_EQ(frame->PageName(), chosen);
        EXPECT_EQ(OpenDialog(ContentDialogTypes::synchronization), nullptr);
        const auto errors = Shown(ContentDialogTypes::error);
        ASSERT_EQ(errors.size(), errorsBefore + 1);
        EXPECT_TRUE(errors.back()->error->SimpleMessage().contains("le client a été débité"));
        errors.back()->Close(ContentDialogResult::None);
        db->Write([&] { db->All<CashRegisterEntries>().Remove(); });
    }
}
