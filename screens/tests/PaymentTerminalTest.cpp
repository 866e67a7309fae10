// Card payments of the payment screen against the terminal simulator over TCP: the wait dialog,
// the answers, the manual validation and the cancel, with approvals that come late.
#include "PaymentTestSupport.h"

#include "ActivityLog.h"
#include "TerminalSimulator.h"

#include "TpePayment.h"

#include <QScopeGuard>
#include <QTest>

using Store::Field;

namespace {

class PaymentTerminalTest : public PaymentTest {
protected:
    void StartTerminal(TerminalScript script)
    {
        sim = TerminalSimulator::StartTcp(script);
        SetCardPort(sim->Port());
        Ticket({{"A1", 10}});
    }
    // Presses the card button for `text` and waits until the terminal has the request.
    void PayByCard(const QString& text = "10")
    {
        Pay(kCard, text);
        ASSERT_TRUE(vm->TerminalBusy());
        ASSERT_TRUE(sim->WaitForRequests(1, 5000));
    }
    std::shared_ptr<FakeDialog> WaitDialog() const { return OpenDialog(ContentDialogTypes::synchronization); }
    std::shared_ptr<FakeDialog> Question() const { return OpenDialog(ContentDialogTypes::check); }
    // Lets what the screen does after an answer run.
    void LetTheAnswerArrive(int ms) { QTest::qWait(ms); }
    // A reply that the terminal completes `ms` after the request: an approval that comes late.
    static TerminalScript LateApproval(int ms)
    {
        TerminalScript script;
        script.splitAt = 1;
        script.splitPauseMs = ms;
        return script;
    }
    size_t ManualRecords()
    {
        return db->All<ActivityLog>()
            .Where(Field(&ActivityLog::ActivityType) == QString("Validation manuelle TPE"))
            .Count();
    }

    std::unique_ptr<TerminalSimulator> sim;
};

} // namespace

TEST_F(PaymentTerminalTest, TheTerminalsAnswerIsRecordedOnceOrShownInTheWaitDialog)
{
    struct Case {
        const char* name;
        std::optional<int> status;
        std::optional<std::string> approved; // "CB" of the reply, none: the amount asked
        double recorded;                     // 0: nothing
        bool dialogStays;
        std::string reason = {};      // "AF" of the reply
        QString shown = {};           // the wait dialog's text when it stays
        std::string currency = "978"; // "CE" of the reply
    };
    for (const Case& c :
         {Case{"Approved", 10, std::nullopt, 10, false}, Case{"ApprovedZero", 10, "0", 0, false},
          Case{"Refused", 7, std::nullopt, 0, true, "CODE 05", "Le TPE a refusé le paiement : CODE 05."},
          Case{"OtherCurrency", 10, std::nullopt, 0, true, "",
               "Le TPE a répondu dans la devise 756 au lieu de 978 : la demande n'est pas validée. Vérifiez le "
               "ticket du TPE.",
               "756"}}) {
        SCOPED_TRACE(c.name);
        TerminalScript script;
        script.status = c.status;
        script.amount = c.approved;
        script.reason = c.reason;
        script.currency = c.currency;
        StartTerminal(script);
        PayByCard();
        ASSERT_NE(WaitDialog(), nullptr);
        EXPECT_EQ(vm->WaitDialog().Title(), QStringLiteral("Attente TPE..."));
        ASSERT_TRUE(WaitUntil([&] { return !vm->TerminalBusy() || !vm->WaitDialog().Busy(); }, 5000));
        double paid = 0;
        for (const auto& entry : vm->PaymentsList()) paid += entry->Amount;
        EXPECT_DOUBLE_EQ(paid, c.recorded);
        EXPECT_EQ(WaitDialog() != nullptr, c.dialogStays);
        if (c.dialogStays) {
            EXPECT_EQ(vm->WaitDialog().Title(), QStringLiteral("Erreur de communication avec le TPE"));
            EXPECT_EQ(vm->WaitDialog().Text(), c.shown);
            // The salesperson gives up: nothing is recorded, the screen takes payments again.
            WaitDialog()->Close(ContentDialogResult::Secondary);
            ASSERT_TRUE(WaitUntil([&] { return Question() != nullptr; }));
            Question()->Close(ContentDialogResult::Primary);
            ASSERT_TRUE(WaitUntil([&] { return !vm->TerminalBusy(); }, 5000));
            EXPECT_TRUE(vm->PaymentsList().empty());
        }
        // The salesperson reads what the terminal approved (a warning for another amount).
        for (const auto& dialog : Shown(ContentDialogTypes::error)) dialog->Close(ContentDialogResult::None);
    }
}

TEST_F(PaymentTerminalTest, AManualValidationRecordsThePaymentAndWhoVouchedForIt)
{
    TerminalScript silent;
    silent.fault = TerminalScript::Fault::Silence;
    StartTerminal(silent);
    PayByCard();
    WaitDialog()->Close(ContentDialogResult::Primary);
    ASSERT_TRUE(WaitUntil([&] { return Question() != nullptr; }));
    EXPECT_EQ(Question()->confirmation.content,
              QStringLiteral("Êtes-vous sûr de vouloir valider manuellement le paiement ?"));
    Question()->Close(ContentDialogResult::Primary);
    ASSERT_TRUE(WaitUntil([&] { return !vm->PaymentsList().empty(); }));
    EXPECT_EQ(Payments(), (std::vector<std::pair<QString, double>>{{kCard, 10}}));
    EXPECT_FALSE(vm->TerminalBusy());
    ASSERT_EQ(ManualRecords(), 1u);
    const auto record = db->All<ActivityLog>().First();
    EXPECT_EQ(record->ReceiptNo, ticket->No);
    EXPECT_TRUE(record->Description.contains("Camille Martin (VEND01)")) << record->Description.toStdString();
    EXPECT_FALSE(record->toPost);
}

// An approval that arrives while the salesperson answers a question about the request is held:
// it never makes a second payment, and it is not lost.
TEST_F(PaymentTerminalTest, AnApprovalDuringAQuestionIsRecordedOnce)
{
    struct Case {
        const char* name;
        ContentDialogResult button; // manual validation or cancel
        ContentDialogResult answer; // to the question
        bool told;                  // the salesperson is told the card was charged anyway
    };
    for (const Case& c : {Case{"ManualYes", ContentDialogResult::Primary, ContentDialogResult::Primary, false},
                          Case{"ManualNo", ContentDialogResult::Primary, ContentDialogResult::None, false},
                          Case{"CancelYes", ContentDialogResult::Secondary, ContentDialogResult::Primary, true},
                          Case{"CancelNo", ContentDialogResult::Secondary, ContentDialogResult::None, false}}) {
        SCOPED_TRACE(c.name);
        StartTerminal(LateApproval(300));
        const size_t errorsBefore = Shown(ContentDialogTypes::error).size();
        PayByCard();
        WaitDialog()->Close(c.button);
        ASSERT_TRUE(WaitUntil([&] { return Question() != nullptr; }));
        ASSERT_TRUE(WaitUntil([&] { return vm->TerminalAnswerHeld(); }, 5000));
        EXPECT_TRUE(vm->PaymentsList().empty()); // held while the question is up
        Question()->Close(c.answer);
        ASSERT_TRUE(WaitUntil([&] { return !vm->PaymentsList().empty(); }));
        LetTheAnswerArrive(100); // nothing more comes
        EXPECT_EQ(Payments(), (std::vector<std::pair<QString, double>>{{kCard, 10}}));
        EXPECT_EQ(ManualRecords(), 0u);
        EXPECT_FALSE(vm->TerminalBusy());
        EXPECT_EQ(WaitDialog(), nullptr);
        const auto errors = Shown(ContentDialogTypes::error);
        EXPECT_EQ(errors.size() > errorsBefore, c.told);
        if (c.told) {
            EXPECT_TRUE(errors.back()->error->SimpleMessage().contains("malgré l'annulation"));
            errors.back()->Close(ContentDialogResult::None);
        }
        db->Write([&] { db->All<CashRegisterEntries>().Remove(); });
    }
}

// A cancelled request stays open: a shop terminal that approves after the cancel charged the
// card, and the payment is on the ticket.
TEST_F(PaymentTerminalTest, AnApprovalAfterTheCancelIsRecorded)
{
    TerminalScript late = TerminalScript::ShopTerminal();
    late.replyDelayMs = 1500;
    StartTerminal(late);
    const size_t errorsBefore = Shown(ContentDialogTypes::error).size();
    PayByCard();
    WaitDialog()->Close(ContentDialogResult::Secondary);
    ASSERT_TRUE(WaitUntil([&] { return Question() != nullptr; }));
    Question()->Close(ContentDialogResult::Primary);
    EXPECT_TRUE(vm->TerminalBusy());
    ASSERT_TRUE(WaitUntil([&] { return sim->Replies() == 1; }, 5000)); // the terminal has approved
    ASSERT_TRUE(WaitUntil([&] { return !vm->TerminalBusy(); }, 5000));
    EXPECT_EQ(Payments(), (std::vector<std::pair<QString, double>>{{kCard, 10}}));
    const auto errors = Shown(ContentDialogTypes::error);
    ASSERT_EQ(errors.size(), errorsBefore + 1);
    EXPECT_TRUE(errors.back()->error->SimpleMessage().contains("malgré l'annulation"));
    errors.back()->Close(ContentDialogResult::None);
}

TEST_F(PaymentTerminalTest, ACancelledRequestRecordsNothing)
{
    // The wait for a silent terminal's answer after the cancel, short for the test.
    ctx->Provide(std::make_shared<TerminalTiming>(TerminalTiming{std::chrono::milliseconds(400)}));
    TerminalScript silent;
    silent.fault = TerminalScript::Fault::Silence;
    StartTerminal(silent);
    const size_t errorsBefore = Shown(ContentDialogTypes::error).size();
    PayByCard();
    WaitDialog()->Close(ContentDialogResult::Secondary);
    ASSERT_TRUE(WaitUntil([&] { return Question() != nullptr; }));
    // "No": back to waiting, with the dialog.
    Question()->Close(ContentDialogResult::None);
    ASSERT_TRUE(WaitUntil([&] { return WaitDialog() != nullptr; }));
    WaitDialog()->Close(ContentDialogResult::Secondary);
    ASSERT_TRUE(WaitUntil([&] { return Question() != nullptr; }));
    Question()->Close(ContentDialogResult::Primary);
    // Until the cancelled request has ended, the card may still be charged: no validation yet.
    ASSERT_TRUE(vm->TerminalBusy());
    vm->validateTicket();
    EXPECT_TRUE(Shown(ContentDialogTypes::printing).empty());
    EXPECT_TRUE(LastNotification().startsWith("Le terminal de paiement n'a pas encore répondu"));
    ASSERT_TRUE(WaitUntil([&] { return !vm->TerminalBusy(); }, 5000));
    EXPECT_TRUE(vm->PaymentsList().empty());
    EXPECT_EQ(WaitDialog(), nullptr);
    // The wait is over: the salesperson is told that the answer can no longer come.
    const auto errors = Shown(ContentDialogTypes::error);
    ASSERT_EQ(errors.size(), errorsBefore + 1);
    EXPECT_EQ(errors.back()->error->SimpleMessage(),
              QStringLiteral("La demande annulée s'est terminée sans réponse du TPE (Le TPE n'a pas répondu dans les "
                             "400 ms qui ont suivi l'annulation) : sa réponse ne peut plus arriver. Vérifiez sur le "
                             "TPE que le client n'a pas été débité."));
    errors.back()->Close(ContentDialogResult::None);
}
