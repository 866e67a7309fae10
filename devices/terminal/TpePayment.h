#pragma once
// A payment or refund on the card terminal: finds the payment method, builds the serial or TCP
// Caisse-AP link its module settings describe, sends one request on a worker thread and hands
// the outcome to the user-interface thread as one OnTpeResponded event. Every outcome, success
// or failure, gives exactly one event, unless the request was cancelled.

#include <QMetaType>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

enum class TpeActionTypes {
    None = 0,
    Payment = 1,
    Refund = 2,
    Cancellation = 3,
};

struct TpePayment_Response {
    QString paymentMethodCode;
    QString paymentMethodLibelle;
    bool success = false;                // the terminal answered status 10 with an amount of 0 or more
    std::optional<QString> errorMessage; // what ended the request; absent when nothing failed
    QString ticketno;
    TpeActionTypes actionType = TpeActionTypes::None;
    // The terminal's amount ("CB" / 100), 0 without a reply. On success it is what the customer
    // was charged (or refunded), even when the terminal approved another amount than asked.
    double amount = 0;
    // On success, what the salesperson must be told: the terminal approved another amount than
    // asked, and how much is still to pay (or to give back). Absent when the amounts agree.
    std::optional<QString> warningMessage;
    // The terminal's reply came (an approval, a refusal or a reply that could not be read).
    // Without it after a sent request, whether the card was charged is not known.
    bool answered = false;
};

struct TpeRespondedEventArgs {
    TpePayment_Response response;
};
Q_DECLARE_METATYPE(TpeRespondedEventArgs)

// The waits of terminal requests, when a context gives them (tests shorten them).
struct TerminalTiming {
    std::chrono::milliseconds answerWaitAfterCancel{3 * 60 * 1000};
};

class TpePayment : public QObject {
    Q_OBJECT
public:
    // amount in euros: zero or positive asks a payment, negative a refund of its absolute value.
    TpePayment(QString ticketNo, QString paymentMethodId, double amount, QObject* parent = nullptr);
    ~TpePayment() override;

    const QString ticketNo;
    const QString paymentMethodId;
    const double amount;

    // Starts the request on a worker of Pool() and returns at once. The answer arrives as
    // OnTpeResponded on the user-interface thread. hideWaitDialog runs there too, when the
    // payment method has no terminal module.
    void Start(std::function<void()> hideWaitDialog = {});

    // The whole request on the calling thread, blocking until the terminal has answered or the
    // link is closed; never throws. Start() runs it on a worker.
    TpePayment_Response SendAmountToTPE(const std::function<void()>& hideWaitDialog = {});

    // Closes the link of the request under way, if any; never fails. Any thread. A request not
    // yet connected stops before it sends anything.
    void CloseConnection();

    // Abandons the request: no event will be raised for it, and the link is closed on a
    // worker, so that the blocked request ends.
    void Cancel();

    // Abandons the request without losing its answer: the request stays open until the
    // terminal answers or `wait` has passed, and only then is the link closed. The event comes
    // either way: an approval that the terminal still gives means the card was charged. Call it
    // on the user-interface thread.
    void CloseAfter(std::chrono::milliseconds wait);
    // How long a cancelled request waits for the terminal's answer: the context's TerminalTiming,
    // else three minutes (longer than a terminal lets a customer take over a card).
    static std::chrono::milliseconds AnswerWaitAfterCancel();

    // The workers of terminal requests. Never destroyed, so that leaving the program does not
    // wait for a request blocked on a silent terminal.
    static QThreadPool& Pool();

    struct State;

Q_SIGNALS:
    void OnTpeResponded(TpePayment* sender, const TpeRespondedEventArgs& e);

private:
    std::shared_ptr<State> state_;
};
