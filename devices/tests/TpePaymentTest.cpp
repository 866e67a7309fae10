// Terminal payments through TpePayment against the terminal simulator, over TCP and over a
// pseudo-terminal: the request sent, the answer event on the user-interface thread, the
// failures, and a cancel.
#include "TpePayment.h"
#include "TerminalSimulator.h"
#include "TestContext.h"

#include "Telemetry.h"
#include "TerminalPaymentMethod.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using Fault = TerminalScript::Fault;

namespace {

// Fixture that replaces the two services a terminal request needs: a recording telemetry client
// and a look-up of payment methods held in a map. A test adds its methods under short ids, points
// them at a simulator and calls Pay(), which returns what the event carried. The look-up runs on
// the request's worker while the test's thread fills the map, so both sides take the mutex.
class TpePaymentTest : public ::testing::Test {
protected:
    TestContext ctx; // first: installed before the rest of the fixture, removed after it

    void SetUp() override
    {
        ctx->Provide<TelemetryClient>(telemetry);
        // The look-up captures the fixture and returns a copy of the entry, so the worker holds no
        // reference into the map once the lock is released. An id that was not added gives
        // nullopt, which the request reports as an unknown payment method.
        ctx->Provide(std::make_shared<TerminalPaymentMethods::Lookup>(
            [this](const QString& id) -> std::optional<TerminalPaymentMethod> {
                std::lock_guard lock(mutex);
                auto it = methods.find(id);
                if (it == methods.end()) return std::nullopt;
                return it->second;
            }));
    }

    void AddMethod(const QString& id, const QString& module, const QString& settings)
    {
        std::lock_guard lock(mutex);
        // Code and label are derived from the id, so a test can tell which method answered: "m1"
        // gives "CB-m1" and "Carte m1".
        methods[id] = TerminalPaymentMethod{id, "CB-" + id, "Carte " + id, module, settings};
    }
    void AddTcp(const QString& id, uint16_t port)
    {
        // The port goes between quotes because the settings parser rejects a JSON number there.
        AddMethod(id, "CaisseAP320TCP", QString(R"({"host":"127.0.0.1","port":"%1"})").arg(port));
    }
    void AddSerial(const QString& id, const std::string& device)
    {
        AddMethod(id, "CaisseAP320Serial", QString(R"({"portName":"%1"})").arg(QString::fromStdString(device)));
    }

    struct Outcome {
        int events = 0;
        TpePayment_Response response;
        // The thread on which the event handler ran, compared with the application's thread.
        QThread* thread = nullptr;
        // Set when the request called the hideWaitDialog function given to Start().
        bool hidden = false;
    };
    // Starts the request as the payment screen does and waits for its one event.
    Outcome Pay(const QString& methodId, double amount)
    {
        Outcome outcome;
        TpePayment payment("T0001", methodId, amount);
        // Connected without a receiver object, so the handler runs directly on whichever thread
        // emits the signal. That is what makes the recorded thread proof of where the event was
        // raised.
        QObject::connect(&payment, &TpePayment::OnTpeResponded,
                         [&](TpePayment* sender, const TpeRespondedEventArgs& e) {
                             EXPECT_EQ(sender, &payment);
                             ++outcome.events;
                             outcome.response = e.response;
                             outcome.thread = QThread::currentThread();
                         });
        payment.Start([&] { outcome.hidden = true; });
        // The handlers hold references to local variables, so the wait has to finish before this
        // function returns. Ten seconds is the ceiling for a request that gives no event.
        EXPECT_TRUE(WaitUntil([&] { return outcome.events > 0; }, 10000));
        // One more pass over the event queue, so that a second event already waiting there is
        // counted and breaks the checks for exactly one.
        QCoreApplication::processEvents();
        return outcome;
    }

    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
    std::mutex mutex;
    std::map<QString, TerminalPaymentMethod> methods;
};

} // namespace

TEST_F(TpePaymentTest, SerialPaymentSucceedsAndTheEventReachesTheUiThread)
{
    auto sim = TerminalSimulator::StartSerial();
    AddSerial("m1", sim->DevicePath());
    const Outcome o = Pay("m1", 25.50);
    EXPECT_EQ(o.events, 1);
    // The request ran on a pool worker, so this holds only if the outcome was handed over to the
    // application's thread before the signal was emitted.
    EXPECT_EQ(o.thread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(o.response.success);
    EXPECT_FALSE(o.response.errorMessage.has_value());
    EXPECT_DOUBLE_EQ(o.response.amount, 25.5);
    EXPECT_FALSE(o.response.warningMessage.has_value());
    EXPECT_EQ(o.response.actionType, TpeActionTypes::Payment);
    EXPECT_EQ(o.response.ticketno, "T0001");
    EXPECT_EQ(o.response.paymentMethodCode, "CB-m1");
    EXPECT_EQ(o.response.paymentMethodLibelle, "Carte m1");
    EXPECT_FALSE(o.hidden);
    // An assertion that stops the test, because the next line indexes the first request.
    ASSERT_EQ(sim->Requests().size(), 1u);
    // Each field is a tag, a three-digit length and a value. 25.50 euros becomes 2550 cents, four
    // digits, hence CB 004 2550; CD 001 0 marks a payment.
    EXPECT_NE(sim->Requests()[0].find("CB0042550CD0010"), std::string::npos);
    // One request records one feature use, and its name depends on the link: the serial module
    // here, the TCP one in the next test.
    ASSERT_EQ(telemetry->events.size(), 1u);
    EXPECT_EQ(telemetry->events[0].name, "FeatureUsage");
    EXPECT_EQ(telemetry->events[0].Property("name"), "PaymentModule.ApCaisseRs232");
}

TEST_F(TpePaymentTest, TcpRefundAndZeroPayment)
{
    auto sim = TerminalSimulator::StartTcp();
    AddTcp("m2", sim->Port());
    // The sign chooses the action and is not sent: -12.30 goes out as CB 004 1230 with CD 001 1
    // for a refund, and the response carries the positive amount 12.30.
    const Outcome refund = Pay("m2", -12.30);
    EXPECT_TRUE(refund.response.success);
    EXPECT_EQ(refund.response.actionType, TpeActionTypes::Refund);
    EXPECT_DOUBLE_EQ(refund.response.amount, 12.3);
    EXPECT_NE(sim->Requests().at(0).find("CB0041230CD0011"), std::string::npos);

    // Zero falls on the payment side of the sign test. Its amount is the single digit 0, so the
    // length shrinks to 001: CB 001 0.
    const Outcome zero = Pay("m2", 0);
    EXPECT_EQ(zero.response.actionType, TpeActionTypes::Payment);
    EXPECT_NE(sim->Requests().at(1).find("CB0010CD0010"), std::string::npos);
    ASSERT_EQ(telemetry->events.size(), 2u);
    EXPECT_EQ(telemetry->events[1].Property("name"), "PaymentModule.ApCaisseTcpIp");
}

TEST_F(TpePaymentTest, TcpPaymentWithATerminalThatKeepsTheConnectionOpen)
{
    // As this terminal leaves the connection open, the request has to recognise the end of the
    // reply from its content; waiting for the link to close would block it.
    auto sim = TerminalSimulator::StartTcp(TerminalScript::ShopTerminal());
    AddTcp("m", sim->Port());
    const Outcome o = Pay("m", 12.34);
    EXPECT_TRUE(o.response.success);
    EXPECT_FALSE(o.response.errorMessage.has_value());
    EXPECT_DOUBLE_EQ(o.response.amount, 12.34);
}

// Only status 10 in the request's currency is an approval; a refusal tells the terminal's reason.
TEST_F(TpePaymentTest, ARefusalGivesItsReasonAndAnotherCurrencyIsNoApproval)
{
    // One simulator serves the whole table; its script is replaced before each request.
    auto sim = TerminalSimulator::StartTcp(TerminalScript::ShopTerminal());
    AddTcp("m", sim->Port());
    struct Case {
        double asked;
        int status;
        std::optional<std::string> currency; // "CE" of the reply
        std::string reason;                  // "AF" of the reply
        bool success;
        std::optional<QString> error;
    };
    const QString otherCurrency = QStringLiteral(
        "Le TPE a répondu dans la devise 840 au lieu de 978 : la demande n'est pas validée. Vérifiez le ticket du TPE.");
    // The status is judged before the currency: status 11 with currency 840 is reported as a
    // refusal, not as a wrong currency. With status 10, a reply without a currency is accepted,
    // while "97" is refused because the whole code must equal 978. A refusal without a reason ends
    // after the word "paiement", with no colon.
    const std::vector<Case> cases = {
        {7, 10, "978", "", true, {}},
        {7, 10, std::nullopt, "", true, {}},
        {7, 10, "840", "", false, otherCurrency},
        {-7, 10, "840", "", false, otherCurrency},
        {7, 10, "97", "", false,
         "Le TPE a répondu dans la devise 97 au lieu de 978 : la demande n'est pas validée. Vérifiez le ticket du TPE."},
        {7, 1, "978", "CARTE EXPIREE", false, "Le TPE a refusé le paiement : CARTE EXPIREE."},
        {7, 1, std::nullopt, "", false, "Le TPE a refusé le paiement."},
        {7, 11, "840", "Demande en cours", false, "Le TPE a refusé le paiement : Demande en cours."},
        {-7, 1, "978", "Solde insuffisant", false, "Le TPE a refusé le remboursement : Solde insuffisant."},
    };
    for (const Case& c : cases) {
        TerminalScript script = TerminalScript::ShopTerminal();
        script.status = c.status;
        script.currency = c.currency;
        script.reason = c.reason;
        // 700 cents is 7.00 euros, the absolute amount of each case, so no difference in amount
        // can influence the outcome.
        script.amount = "700";
        sim->SetScript(script);
        const Outcome o = Pay("m", c.asked);
        const std::string label = std::to_string(c.status) + " " + c.currency.value_or("-") + " " + c.reason;
        EXPECT_EQ(o.events, 1) << label;
        EXPECT_EQ(o.response.success, c.success) << label;
        // A refusal or a wrong currency is still an answer: the terminal spoke, so the outcome of
        // the card is known to be in its reply.
        EXPECT_TRUE(o.response.answered) << label;
        // Both sides fall back to "(none)", so an absent message compares equal to an absent
        // expectation, and a mismatch prints readable text.
        EXPECT_EQ(o.response.errorMessage.value_or("(none)").toStdString(), c.error.value_or("(none)").toStdString())
            << label;
        EXPECT_DOUBLE_EQ(o.response.amount, 7) << label; // the terminal's amount all the same
    }
}

// The customer was charged what the terminal approved: that amount is the result, and the
// salesperson is told what is still to pay or to give back.
TEST_F(TpePaymentTest, AnApprovalForAnotherAmountRecordsTheApprovedAmountAndSaysWhatIsLeft)
{
    auto sim = TerminalSimulator::StartTcp();
    AddTcp("m", sim->Port());
    struct Case {
        double asked;
        int status;
        // The amount field of the reply, as the text of a number of cents.
        std::string approvedCents;
        bool success;
        double amount;
        std::optional<QString> warning;
        std::optional<QString> error;
    };
    // The difference is taken between absolute amounts. For 12.34 asked and 1 cent approved, 12.33
    // is still to pay; for 12340 cents, 123.40 - 12.34 = 111.06 must be given back. For a refund
    // of 12.30 answered with 500 cents, 7.30 is still to refund. An approval of 0 counts as a
    // success with everything left to pay, whereas -1 cent is an error even with status 10, and
    // its amount is still reported as -0.01.
    const std::vector<Case> cases = {
        {12.34, 10, "1", true, 0.01, "Le TPE a accepté 0,01 € au lieu de 12,34 €. Reste à payer : 12,33 €.", {}},
        {12.34,
         10,
         "12340",
         true,
         123.40,
         "Le TPE a accepté 123,40 € au lieu de 12,34 €. Trop-perçu à rendre au client : 111,06 €.",
         {}},
        {-12.30,
         10,
         "500",
         true,
         5.00,
         "Le TPE a remboursé 5,00 € au lieu de 12,30 €. Reste à rembourser : 7,30 €.",
         {}},
        {-5, 10, "550", true, 5.50, "Le TPE a remboursé 5,50 € au lieu de 5,00 €. Remboursé en trop : 0,50 €.", {}},
        {12.34, 10, "0", true, 0, "Le TPE a accepté 0,00 € au lieu de 12,34 €. Reste à payer : 12,34 €.", {}},
        // 0.29 is sent as 29 cents: the same amount, whatever its binary value.
        {0.29, 10, "29", true, 0.29, {}, {}},
        // A refusal for another amount is a refusal: nothing to tell beyond it.
        {12.34, 1, "1", false, 0.01, {}, "Le TPE a refusé le paiement."},
        {12.34,
         10,
         "-1",
         false,
         -0.01,
         {},
         "Le TPE a validé la demande avec un montant négatif (-0,01 €) au lieu de 12,34 €. Vérifiez le ticket du TPE."},
    };
    for (const Case& c : cases) {
        // A fresh script for each case, so that no status or amount carries over from the previous
        // one.
        TerminalScript script;
        script.status = c.status;
        script.amount = c.approvedCents;
        sim->SetScript(script);
        const Outcome o = Pay("m", c.asked);
        const std::string label = std::to_string(c.asked) + " / " + c.approvedCents;
        EXPECT_EQ(o.events, 1) << label;
        EXPECT_EQ(o.response.success, c.success) << label;
        EXPECT_DOUBLE_EQ(o.response.amount, c.amount) << label;
        EXPECT_EQ(o.response.warningMessage.value_or("(none)").toStdString(),
                  c.warning.value_or("(none)").toStdString())
            << label;
        EXPECT_EQ(o.response.errorMessage.value_or("(none)").toStdString(), c.error.value_or("(none)").toStdString())
            << label;
        // The action follows the sign of the amount asked, also when the request is refused or
        // answered with a negative amount.
        EXPECT_EQ(o.response.actionType, c.asked < 0 ? TpeActionTypes::Refund : TpeActionTypes::Payment) << label;
    }
}

TEST_F(TpePaymentTest, RepliesWithoutStatusOrAmountStillAnswer)
{
    auto sim = TerminalSimulator::StartTcp();
    AddTcp("m", sim->Port());
    TerminalScript noAmount;
    noAmount.includeAmount = false;
    TerminalScript noStatus;
    noStatus.status = std::nullopt;
    // The first script leaves out the amount and the second the status. Neither reply can be read
    // as an approval, so each must end in an error that names its missing tag.
    for (const TerminalScript& script : {noAmount, noStatus}) {
        sim->SetScript(script);
        const Outcome o = Pay("m", 4);
        EXPECT_EQ(o.events, 1);
        EXPECT_FALSE(o.response.success);
        ASSERT_TRUE(o.response.errorMessage.has_value());
        // The expected tag follows from the script: when the amount was included, the missing one
        // is the status, "AE"; otherwise it is the amount, "CB".
        EXPECT_EQ(*o.response.errorMessage,
                  QStringLiteral("La réponse du TPE ne contient pas la balise « %1 ».")
                      .arg(script.includeAmount ? "AE" : "CB"))
            << o.response.errorMessage->toStdString();
        // The action is set although the reply was unusable, because the request had been sent;
        // failures before the link opens leave it at None.
        EXPECT_EQ(o.response.actionType, TpeActionTypes::Payment);
    }
}

TEST_F(TpePaymentTest, LinkFailuresComeBackAsEvents)
{
    TerminalScript nak;
    // The terminal refuses the opening handshake: it answers ENQ with NAK (0x15) where the request
    // expects ACK (0x06), as the message below shows.
    nak.fault = Fault::NakOnEnq;
    auto serial = TerminalSimulator::StartSerial(nak);
    AddSerial("nak", serial->DevicePath());
    Outcome o = Pay("nak", 1);
    EXPECT_FALSE(o.response.success);
    EXPECT_EQ(o.response.errorMessage, "The response 0x15 does not match the expected response 0x06");

    TerminalScript close;
    // Here the TCP connection succeeds but ends before any reply, which must be told apart from a
    // connection that is refused.
    close.fault = Fault::CloseWithoutData;
    auto tcp = TerminalSimulator::StartTcp(close);
    AddTcp("closed", tcp->Port());
    o = Pay("closed", 1);
    EXPECT_EQ(o.response.errorMessage, "Le TPE a fermé la connexion sans répondre.");

    // A terminal that is off or on another port: the salesperson reads why, in French.
    QTcpServer closed; // a port on which nothing listens any more
    // Listening without a port number lets the system pick a free one. It has to be read before
    // close(), since a server that no longer listens reports port 0.
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    AddTcp("refused", port);
    o = Pay("refused", 1);
    EXPECT_EQ(o.response.errorMessage,
              "La connexion au TPE a échoué : connexion refusée (le TPE n'écoute pas sur ce port)");

    AddSerial("missing", "/dev/no-such-terminal");
    o = Pay("missing", 1);
    EXPECT_FALSE(o.response.success);
    EXPECT_EQ(o.response.errorMessage,
              "Impossible d'ouvrir le port série /dev/no-such-terminal : périphérique introuvable");
    // The device could not be opened, so no payment or refund was started.
    EXPECT_EQ(o.response.actionType, TpeActionTypes::None);
}

TEST_F(TpePaymentTest, ErrorsBeforeAnyLinkComeBackAsEvents)
{
    // A real module but not a terminal. It is the one case that reaches the choice of link with
    // readable settings and finds no link to build, and the one where hideWaitDialog must run.
    AddMethod("drawer", "CashDrawerSerial", R"({"portName":"/dev/ttyS0"})");
    AddMethod("none", "", "");
    AddMethod("badjson", "CaisseAP320TCP", "{host:");
    AddMethod("badport", "CaisseAP320TCP", R"({"host":"127.0.0.1","port":"99999"})");
    AddMethod("noport", "CaisseAP320TCP", R"({"host":"127.0.0.1"})");
    AddMethod("badhost", "CaisseAP320TCP", R"({"host":"evil host;x","port":"8888"})");
    AddMethod("windows", "CaisseAP320Serial", R"({"portName":"COM3"})");
    struct Case {
        QString id;
        QString message;
        bool hidden;
    };
    // The id "unknown" is deliberately not added above. "none" has neither module nor settings and
    // fails on its settings, so these are parsed before the module is judged. The remaining cases
    // have valid JSON whose port, host or device path is rejected before any connection is tried.
    const std::vector<Case> cases = {
        {"unknown", "Moyen de paiement introuvable : unknown", false},
        {"drawer", "Unhandle TPE connection module type", true},
        {"badjson", "Paramètres du module illisibles : texte JSON non valide (erreur à l'octet 2).", false},
        {"none", "Paramètres du module illisibles : texte JSON non valide (erreur à l'octet 1).", false},
        {"badport", "Le port du TPE « 99999 » doit être un nombre de 1 à 65535.", false},
        {"noport", "Le port du TPE n'est pas renseigné dans les paramètres du module.", false},
        {"badhost", "L'hôte du TPE « evil host;x » n'est ni un nom d'hôte ni une adresse.", false},
        {"windows", "Le port série du TPE « COM3 » n'est pas un chemin de périphérique sous /dev.", false},
    };
    for (const Case& c : cases) {
        const Outcome o = Pay(c.id, 5);
        EXPECT_EQ(o.events, 1) << c.id.toStdString();
        EXPECT_FALSE(o.response.success);
        ASSERT_TRUE(o.response.errorMessage.has_value()) << c.id.toStdString();
        // Compares the beginning alone, so a message may go on with further detail.
        EXPECT_TRUE(o.response.errorMessage->startsWith(c.message)) << o.response.errorMessage->toStdString();
        EXPECT_EQ(o.response.actionType, TpeActionTypes::None);
        // The ticket number is filled in even when the payment method is not found, so the caller
        // can still match the failure to its ticket.
        EXPECT_EQ(o.response.ticketno, "T0001");
        EXPECT_EQ(o.hidden, c.hidden) << c.id.toStdString();
    }
}

TEST_F(TpePaymentTest, CancelWhileTheTerminalIsSilentEndsTheRequestWithoutEvent)
{
    TerminalScript silence;
    silence.fault = Fault::Silence;
    auto tcp = TerminalSimulator::StartTcp(silence);
    auto serial = TerminalSimulator::StartSerial(silence);
    AddTcp("tcp", tcp->Port());
    AddSerial("serial", serial->DevicePath());
    for (TerminalSimulator* sim : {tcp.get(), serial.get()}) {
        // The pool is shared by the whole program, so the test waits for the count to return to
        // its earlier value rather than to zero.
        const int before = TpePayment::Pool().activeThreadCount();
        int events = 0;
        {
            TpePayment payment("T0002", sim == tcp.get() ? "tcp" : "serial", 9.99);
            QObject::connect(&payment, &TpePayment::OnTpeResponded, [&] { ++events; });
            payment.Start();
            // Waits until the terminal has received the request, so that Cancel() meets a worker
            // blocked on the reply and not one that has yet to connect.
            ASSERT_TRUE(sim->WaitForRequests(1, 5000));
            payment.Cancel();
            // The worker ends promptly once the link is closed.
            EXPECT_TRUE(WaitUntil([&] { return TpePayment::Pool().activeThreadCount() == before; }, 5000));
            // Runs whatever the worker queued while the payment still exists. The pass after the
            // inner block does the same once it is destroyed, so a late event would show up in
            // either state.
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(events, 0);
    }
}

// A request abandoned with CloseAfter stays open: a shop terminal that approves after the
// abandon still gives its approval, and one that stays silent ends the request once the wait
// is over, with no answer.
TEST_F(TpePaymentTest, ARequestClosedAfterAWaitKeepsTheTerminalsLateAnswer)
{
    struct Case {
        const char* name;
        int replyDelayMs; // -1: the terminal never answers
        bool answered;
        std::optional<QString> error;
    };
    // The approval comes after 600 ms, well inside the 5000 ms allowed, so the wait must not cut
    // it off. The silent terminal is given 300 ms, and that figure appears in the message.
    for (const Case& c :
         {Case{"LateApproval", 600, true, std::nullopt},
          Case{"Silent", -1, false, "Le TPE n'a pas répondu dans les 300 ms qui ont suivi l'annulation"}}) {
        SCOPED_TRACE(c.name);
        TerminalScript script = TerminalScript::ShopTerminal();
        if (c.replyDelayMs < 0) script.fault = Fault::Silence;
        else script.replyDelayMs = c.replyDelayMs;
        auto sim = TerminalSimulator::StartTcp(script);
        AddTcp("tcp", sim->Port());
        TpePayment payment("T0005", "tcp", 8);
        std::optional<TpePayment_Response> response;
        QObject::connect(&payment, &TpePayment::OnTpeResponded,
                         [&](TpePayment*, const TpeRespondedEventArgs& e) { response = e.response; });
        payment.Start();
        // The abandon must come after the request has reached the terminal, since from then on an
        // approval can mean a charged card.
        ASSERT_TRUE(sim->WaitForRequests(1, 5000));
        payment.CloseAfter(std::chrono::milliseconds(c.replyDelayMs < 0 ? 300 : 5000));
        // Longer than the larger wait of 5000 ms, so a missing event is a failure of the request
        // and not of the test's patience.
        ASSERT_TRUE(WaitUntil([&] { return response.has_value(); }, 8000));
        EXPECT_EQ(response->answered, c.answered);
        // In this table an answer is an approval, so one flag serves both checks; the silent case
        // must be neither.
        EXPECT_EQ(response->success, c.answered);
        EXPECT_EQ(response->errorMessage.value_or("(none)").toStdString(), c.error.value_or("(none)").toStdString());
        if (c.answered) {
            EXPECT_DOUBLE_EQ(response->amount, 8);
        }
    }
}

TEST_F(TpePaymentTest, CloseConnectionWithoutCancelGivesAnErrorEvent)
{
    TerminalScript silence;
    silence.fault = Fault::Silence;
    auto sim = TerminalSimulator::StartTcp(silence);
    AddTcp("tcp", sim->Port());
    TpePayment payment("T0003", "tcp", 1);
    std::optional<TpePayment_Response> response;
    QObject::connect(&payment, &TpePayment::OnTpeResponded,
                     [&](TpePayment*, const TpeRespondedEventArgs& e) { response = e.response; });
    // The closing is remembered although there is no link yet: the later Start() finds it and
    // stops. Unlike Cancel(), it does not suppress the event, so the caller still receives an
    // error.
    payment.CloseConnection(); // before the request: it never connects
    payment.Start();
    ASSERT_TRUE(WaitUntil([&] { return response.has_value(); }, 5000));
    EXPECT_FALSE(response->success);
    EXPECT_EQ(response->errorMessage, "La demande au TPE a été annulée.");
    // The terminal saw nothing, so a request stopped this early cannot have charged a card.
    EXPECT_TRUE(sim->Requests().empty());
}

TEST_F(TpePaymentTest, SendAmountToTPERunsOnTheCallingThread)
{
    auto sim = TerminalSimulator::StartTcp();
    AddTcp("m", sim->Port());
    TpePayment payment("T0004", "m", 3.5);
    int events = 0;
    QObject::connect(&payment, &TpePayment::OnTpeResponded, [&] { ++events; });
    // Called directly, the request blocks this thread and gives its outcome as the return value.
    // The event belongs to Start(), so the count must still be zero after the queue has been
    // processed.
    const TpePayment_Response r = payment.SendAmountToTPE();
    EXPECT_TRUE(r.success);
    EXPECT_DOUBLE_EQ(r.amount, 3.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(events, 0);
}
