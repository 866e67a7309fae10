#pragma once
// A card payment or refund on the terminal, as the payment screen runs it: one request at a
// time with its wait dialog; the manual validation and the cancel, each with its question (an
// answer that arrives while a question is up is held, and the question's outcome decides what it
// becomes); a cancelled request stays open for the terminal's late answer, because an approval
// means the card was charged; an approval is recorded on the screen, or on the ticket in the
// store once the screen has gone (for the salesperson who asked for it). A refusal or a failed
// request shows the terminal's reason in the wait dialog.
//
// Its collaborators come by constructor: the dialogs, the store-level ledger (which outlives the
// screen), the request factory and what records a payment on the screen. The object may be freed
// while one of its coroutines waits: each continuation checks that it is still there.

#include "DialogHost.h"
#include "TpePayment.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

// The terminal wait dialog's page: a title, a text and the busy indicator.
class TpeWaitDialogVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the payment screen")
    Q_PROPERTY(QString title READ Title NOTIFY changed)
    Q_PROPERTY(QString text READ Text NOTIFY changed)
    Q_PROPERTY(bool busy READ Busy NOTIFY changed)
public:
    static inline const QString WaitTitle = QStringLiteral("Attente TPE...");
    static inline const QString ErrorTitle = QStringLiteral("Erreur de communication avec le TPE");

    QString Title() const { return title_; }
    QString Text() const { return text_; }
    bool Busy() const { return busy_; }
    void Set(QString title, QString text, bool busy);
    static QUrl Source();

Q_SIGNALS:
    void changed();

private:
    QString title_ = WaitTitle;
    QString text_;
    bool busy_ = true;
};

// One request sent to the terminal. Its one answer goes to the handler last given; the handler
// may destroy the request.
class ITerminalRequest {
public:
    virtual ~ITerminalRequest() = default;
    virtual void OnAnswer(std::function<void(const TpePayment_Response&)> handler) = 0;
    // Sends it; `hideWaitDialog` runs when the method has no terminal module.
    virtual void Start(std::function<void()> hideWaitDialog) = 0;
    // Abandons it: no answer comes.
    virtual void Cancel() = 0;
    // Abandons it without losing its answer: it stays open for the terminal's answer until the
    // wait after a cancel has passed, and the answer comes either way.
    virtual void CloseAfterWait() = 0;
};

// Makes the request for `amount` (below 0: a refund) of ticket `ticketNo` with the method `methodId`.
using TerminalRequestFactory = std::function<std::unique_ptr<ITerminalRequest>(const QString& ticketNo,
                                                                               const QString& methodId, double amount)>;
// The requests of the card terminal (TpePayment).
TerminalRequestFactory TpeRequests();

// The dialogs a terminal payment shows.
class ITerminalDialogs {
public:
    virtual ~ITerminalDialogs() = default;
    // Where the wait dialog goes; null: none is shown.
    virtual std::shared_ptr<IDialogHost> Host() = 0;
    // A question with "Oui" and "Non"; true only for "Oui".
    virtual QCoro::Task<bool> Ask(QString question, QString title) = 0;
    // A message the salesperson reads; not awaited.
    virtual void Tell(QString text, QString title) = 0;
    virtual void Error(QString text) = 0;
    // Closes the progress dialog (and what may be closed with it).
    virtual void HideProgress() = 0;
};
// The dialogs of the window (Tools).
std::shared_ptr<ITerminalDialogs> WindowTerminalDialogs();

// What a terminal payment reads and writes in the store; it outlives the payment screen.
class ITerminalLedger {
public:
    virtual ~ITerminalLedger() = default;
    // The code of the salesperson signed in; empty when nobody.
    virtual QString SignedInCode() = 0;
    // The code and label of the payment method `methodId`; throws when there is none.
    virtual std::pair<QString, QString> Method(const QString& methodId) = 0;
    // Who vouched for a manual validation of `amount` with `methodLabel`, kept with the ticket.
    virtual void LogManualValidation(const QString& ticketNo, double amount, const QString& methodLabel) = 0;
    // A payment line of `amount` (below 0: a refund) on the stored ticket `ticketNo`, by
    // `salesperson` (empty: the one signed in).
    virtual void AddPayment(const QString& ticketNo, const QString& methodCode, const QString& label, double amount,
                            const QString& salesperson) = 0;
    // Whether the store of now is still the store of when it was asked (the service may be
    // changed meanwhile).
    virtual std::function<bool()> StoreGuard() = 0;
};
// The ledger over the installed store.
std::shared_ptr<ITerminalLedger> StoreTerminalLedger();

class TerminalPayment : public QObject {
    Q_OBJECT
public:
    // Records an approved payment on the screen (refreshing what it shows).
    using RecordOnScreen = std::function<void(const QString& ticketNo, const QString& methodCode, const QString& label,
                                              double amount)>;

    TerminalPayment(std::shared_ptr<ITerminalDialogs> dialogs, std::shared_ptr<ITerminalLedger> ledger,
                    TerminalRequestFactory requests, RecordOnScreen record, QObject* parent = nullptr);
    // The screen has gone: a request still running (or cancelled and waiting) is listened to
    // until it ends, and an approval is recorded on the ticket; the wait dialog is hidden.
    ~TerminalPayment() override;

    // Sends `amount` (below 0: a refund) of ticket `ticketNo` with the method `methodId`, with
    // its wait dialog.
    void Start(const QString& ticketNo, const QString& methodId, double amount);
    // Whether a request is under way (its wait dialog or one of its questions is up, or it was
    // cancelled and may still be approved).
    bool Busy() const { return state_ != State::Idle; }
    const TpeWaitDialogVM& WaitDialog() const { return *waitVm_; }
    // Whether the terminal answered while a question about its request is up.
    bool AnswerHeld() const { return heldAnswer_.has_value(); }
    // The wait dialog's two buttons.
    QCoro::Task<void> ManualValidation();
    QCoro::Task<void> CancelRequest();

private:
    enum class State {
        Idle,
        Waiting,   // the request runs, its wait dialog is up
        Asking,    // a question about it is up: its answer is held, not recorded
        Cancelled, // cancelled by the salesperson: an approval still arriving is recorded
    };

    QCoro::Task<void> ShowWaitDialog();
    void HideWaitDialog();
    void OnAnswer(ITerminalRequest* sender, const TpePayment_Response& response);
    void Answer(ITerminalRequest* sender, const TpePayment_Response& response);
    void HandleAnswer(const TpePayment_Response& response);
    void Record(const TpePayment_Response& response);
    void Close(bool keepListening);
    void DropRequest();

    std::shared_ptr<ITerminalDialogs> dialogs_;
    std::shared_ptr<ITerminalLedger> ledger_;
    TerminalRequestFactory requests_;
    RecordOnScreen record_;

    State state_ = State::Idle;
    std::unique_ptr<ITerminalRequest> request_;
    QString ticketNo_;
    QString methodId_;
    double amount_ = 0;
    std::optional<TpePayment_Response> heldAnswer_;
    bool finished_ = false; // the request has answered (a failure): nothing more will come
    QString salesperson_;   // who asked for it: an approval recorded after a sign-out is theirs
    std::shared_ptr<TpeWaitDialogVM> waitVm_;
    std::shared_ptr<IDialogHandle> waitHandle_;
};
