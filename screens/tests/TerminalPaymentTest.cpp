// The terminal payment on fakes (no store, no terminal): the cancel question answered "Oui",
// then the terminal's late answer, with the screen still up or gone.
#include "TerminalPayment.h"
#include "FakeDialogHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// What the fake request reports to the test. It is a separate shared object because the request
// itself belongs to the payment and is destroyed by it, while the test still has to read these
// values afterwards.
struct RequestProbe {
    bool started = false;
    bool cancelled = false;
    bool waitingAfterCancel = false;
    bool destroyed = false;
    std::function<void(const TpePayment_Response&)> handler;
};

class FakeRequest final : public ITerminalRequest {
public:
    explicit FakeRequest(std::shared_ptr<RequestProbe> probe) : probe_(std::move(probe)) {}
    // Dropping the handler along with the request mirrors its end: a second Answer() would then
    // find no handler and fail instead of calling into a finished payment.
    ~FakeRequest() override
    {
        probe_->destroyed = true;
        probe_->handler = nullptr;
    }
    void OnAnswer(std::function<void(const TpePayment_Response&)> handler) override
    {
        probe_->handler = std::move(handler);
    }
    // Notes the start and ignores the callback it is given. Nothing is answered by itself, so the
    // test decides when the terminal's answer arrives.
    void Start(std::function<void()>) override { probe_->started = true; }
    void Cancel() override { probe_->cancelled = true; }
    void CloseAfterWait() override { probe_->waitingAfterCancel = true; }

private:
    std::shared_ptr<RequestProbe> probe_;
};

class FakeDialogs final : public ITerminalDialogs {
public:
    std::shared_ptr<IDialogHost> Host() override { return host; }
    QCoro::Task<bool> Ask(QString question, QString title) override
    {
        ConfirmationDialogSpec spec;
        spec.title = title;
        spec.content = question;
        // A local copy keeps the dialog host alive across the wait, even if the test replaces its
        // fakes before the question is answered.
        const std::shared_ptr<FakeDialogHost> shownOn = host;
        const ContentDialogResult result = co_await shownOn->ShowConfirmation(spec);
        // Only the primary button counts as yes. Any other way of closing the question answers no.
        co_return result == ContentDialogResult::Primary;
    }
    void Tell(QString text, QString) override { told.push_back(text); }
    void Error(QString text) override { errors.push_back(text); }
    void HideProgress() override {}

    std::shared_ptr<FakeDialogHost> host = std::make_shared<FakeDialogHost>();
    std::vector<QString> told;
    std::vector<QString> errors;
};

// One recorded payment. Comparing whole lines lets the test check ticket, method, label, amount
// and salesperson in a single expectation.
struct Line {
    QString ticketNo, code, label;
    double amount;
    QString salesperson;
    bool operator==(const Line&) const = default;
};

class FakeLedger final : public ITerminalLedger {
public:
    QString SignedInCode() override { return signedIn; }
    std::pair<QString, QString> Method(const QString&) override { return {"CB", "Carte bancaire"}; }
    void LogManualValidation(const QString&, double, const QString&) override {}
    // This is the path for a payment written without the screen, so it carries the salesperson,
    // which the screen's callback does not receive.
    void AddPayment(const QString& ticketNo, const QString& methodCode, const QString& label, double amount,
                    const QString& salesperson) override
    {
        lines.push_back({ticketNo, methodCode, label, amount, salesperson});
    }
    std::function<bool()> StoreGuard() override
    {
        // The guard answers that the store is still there, so a late payment is not held back for
        // that reason.
        return [] { return true; };
    }

    QString signedIn = "VEND01";
    std::vector<Line> lines;
};

class TerminalPaymentTest : public ::testing::Test {
protected:
    // Captures the current probe by value, so the request made by this payment keeps its own
    // probe. After the probe is replaced, Make() has to be called again.
    void Make()
    {
        terminal = std::make_unique<TerminalPayment>(
            dialogs, ledger,
            [probe = probe](const QString&, const QString&, double) -> std::unique_ptr<ITerminalRequest> {
                return std::make_unique<FakeRequest>(probe);
            },
            [this](const QString& ticketNo, const QString& code, const QString& label, double amount) {
                onScreen.push_back({ticketNo, code, label, amount, QString()});
            });
    }
    std::shared_ptr<FakeDialog> Open(ContentDialogTypes kind) const
    {
        for (const auto& d : dialogs->host->shown)
            if (d->Kind() == kind && d->IsOpen()) return d;
        return nullptr;
    }
    void Answer(const TpePayment_Response& response) const
    {
        // The handler is copied before the call because the answer destroys the request, whose
        // destructor empties the probe's handler. Calling the stored one directly would destroy
        // the function while it runs.
        const auto handler = probe->handler;
        ASSERT_TRUE(handler);
        handler(response);
    }
    static TpePayment_Response Approval(double amount)
    {
        TpePayment_Response response;
        response.success = true;
        response.answered = true;
        response.amount = amount;
        response.ticketno = "T1";
        response.paymentMethodCode = "CB";
        response.paymentMethodLibelle = "Carte bancaire";
        response.actionType = TpeActionTypes::Payment;
        return response;
    }

    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<FakeLedger> ledger = std::make_shared<FakeLedger>();
    std::shared_ptr<RequestProbe> probe = std::make_shared<RequestProbe>();
    std::vector<Line> onScreen;
    // Declared last so that it is destroyed first, while the members its callbacks use still
    // exist.
    std::unique_ptr<TerminalPayment> terminal;
};

} // namespace

// Cancels a running payment, then delivers the terminal's answer. An approval must be recorded
// exactly once, on the screen if it is still there, otherwise in the ledger; an unanswered request
// records nothing. In all three cases the cashier is told once.
TEST_F(TerminalPaymentTest, ACancelledRequestRecordsItsLateApproval)
{
    struct Case {
        const char* name;
        bool screenGone; // the screen is left after the cancel, before the answer
        bool approved;   // else the request ends without the terminal's answer
    };
    for (const Case& c :
         {Case{"OnTheScreen", false, true}, Case{"ScreenGone", true, true}, Case{"NoAnswer", false, false}}) {
        SCOPED_TRACE(c.name);
        Make();
        terminal->Start("T1", "m-card", 10);
        ASSERT_TRUE(probe->started);
        ASSERT_NE(Open(ContentDialogTypes::synchronization), nullptr);
        // The secondary button of the progress dialog is the cancel request. It leads to a
        // confirmation, so closing this dialog does not yet give up the payment.
        Open(ContentDialogTypes::synchronization)->Close(ContentDialogResult::Secondary);
        ASSERT_TRUE(WaitUntil([&] { return Open(ContentDialogTypes::check) != nullptr; }));
        EXPECT_EQ(Open(ContentDialogTypes::check)->confirmation.content,
                  QStringLiteral("Êtes-vous sûr de vouloir annuler le paiement par TPE ?"));
        Open(ContentDialogTypes::check)->Close(ContentDialogResult::Primary);
        ASSERT_TRUE(WaitUntil([&] { return probe->waitingAfterCancel; }));
        EXPECT_FALSE(probe->cancelled); // still open for the terminal's answer
        EXPECT_TRUE(terminal->Busy());
        ledger->signedIn.clear(); // a sign-out meanwhile: the payment stays the asker's
        // Destroys the payment while its request still waits. The answer sent below must
        // nevertheless reach a live handler, which shows that the waiting part does not depend on
        // the screen's object.
        if (c.screenGone) terminal.reset();

        TpePayment_Response answer = Approval(10);
        // Resetting the response clears `success` and `answered`, leaving the action type and the
        // error text: the request ended without a decision.
        if (!c.approved) {
            answer = {};
            answer.actionType = TpeActionTypes::Payment;
            answer.errorMessage = QStringLiteral("Le TPE n'a pas répondu.");
        }
        Answer(answer);
        EXPECT_TRUE(probe->destroyed);
        // With the screen gone, the line is expected in the ledger under VEND01, although the
        // signed-in code was emptied before the answer: the code was taken earlier. On the screen
        // the salesperson stays empty because the callback in Make() has none.
        const Line card{"T1", "CB", "Carte bancaire", 10, c.screenGone ? QString("VEND01") : QString()};
        EXPECT_EQ(onScreen, c.approved && !c.screenGone ? std::vector<Line>{card} : std::vector<Line>{});
        EXPECT_EQ(ledger->lines, c.approved && c.screenGone ? std::vector<Line>{card} : std::vector<Line>{});
        ASSERT_EQ(dialogs->told.size(), 1u);
        EXPECT_TRUE(dialogs->told.back().contains(c.approved ? "malgré l'annulation" : "sans réponse du TPE"))
            << dialogs->told.back().toStdString();
        if (terminal) {
            EXPECT_FALSE(terminal->Busy());
        }
        EXPECT_EQ(Open(ContentDialogTypes::synchronization), nullptr);

        // The payment goes before the fakes it was built on are replaced. Fresh ones keep the
        // messages, lines and probe flags of one case out of the next.
        terminal.reset();
        dialogs = std::make_shared<FakeDialogs>();
        ledger = std::make_shared<FakeLedger>();
        probe = std::make_shared<RequestProbe>();
        onScreen.clear();
    }
}
