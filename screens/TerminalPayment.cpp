#include "TerminalPayment.h"

#include "ActivityLog.h"
#include "Async.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Formatting.h"
#include "MainPage.h"
#include "ORCRealmConfig.h"
#include "PaymentMethod.h"
#include "Query.h"
#include "SalesPerson.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>

using Store::Field;

namespace {

namespace Texts {
const QString ManualQuestion = QStringLiteral("Êtes-vous sûr de vouloir valider manuellement le paiement ?");
const QString ManualTitle = QStringLiteral("Validation manuelle du paiement par TPE");
const QString CancelQuestion = QStringLiteral("Êtes-vous sûr de vouloir annuler le paiement par TPE ?");
const QString CancelTitle = QStringLiteral("Annulation paiement par TPE");
const QString NullAnswer = QStringLiteral("Erreur inconnue, la réponse du TPE est null.");
const QString TerminalTitle = QStringLiteral("Paiement TPE");
const QString ApprovedAfterCancel = QStringLiteral(
    "Le TPE a accepté le paiement de {0} malgré l'annulation : le client a été débité, le paiement "
    "est enregistré sur le ticket.");
const QString NoAnswerAfterCancel = QStringLiteral(
    "La demande annulée s'est terminée sans réponse du TPE ({0}) : sa réponse ne peut plus arriver. Vérifiez "
    "sur le TPE que le client n'a pas été débité.");
const QString ApprovedAfterLeaving = QStringLiteral(
    "Le TPE a accepté le paiement de {0} après la sortie de l'écran de paiement : le client a été débité, le "
    "paiement est enregistré sur le ticket.");
const QString ManualActivity = QStringLiteral("Validation manuelle TPE");
const QString ManualActivityText = QStringLiteral("{0} ({1}) : {2} en {3}");
} // namespace Texts

QString Money(double amount)
{
    return Tools::FormatToMonetary(amount);
}

// The request ended without the terminal's answer (a time-out, a link that failed): whether the
// card was charged can no longer be known from the till.
bool NoAnswer(const TpePayment_Response& response)
{
    return !response.answered && response.actionType != TpeActionTypes::None && response.errorMessage;
}

// What the salesperson is told when a cancelled request ended without the terminal's answer.
QString NoAnswerText(const TpePayment_Response& response)
{
    QString reason = response.errorMessage.value_or(QString()).trimmed();
    if (reason.endsWith(u'.')) reason.chop(1);
    return Fmt::Format(Texts::NoAnswerAfterCancel, {reason});
}

double SignedAmount(const TpePayment_Response& response)
{
    return response.actionType == TpeActionTypes::Payment ? response.amount : -response.amount;
}

// The terminal charged the card after the payment screen had gone: the payment is recorded on
// the ticket for the salesperson who asked for it, and the salesperson is told (`text`).
void RecordApprovalAfterLeaving(ITerminalLedger& ledger, ITerminalDialogs& dialogs, const TpePayment_Response& response,
                                const QString& salesperson, const QString& text)
{
    ledger.AddPayment(response.ticketno, response.paymentMethodCode, response.paymentMethodLibelle,
                      SignedAmount(response), salesperson);
    dialogs.Tell(Fmt::Format(text, {Money(response.amount)}), Texts::TerminalTitle);
}

// A request whose payment screen has gone: it runs to its end (a cancelled one until the
// terminal answers or its wait is over), and its answer, when it is an approval, is recorded
// without the screen; a cancelled one that ends without an answer says so. The request is
// deleted with its answer; an answer meant for another store (the service was changed
// meanwhile) is dropped.
void ListenAfterLeaving(std::unique_ptr<ITerminalRequest> request, std::shared_ptr<ITerminalLedger> ledger,
                        std::shared_ptr<ITerminalDialogs> dialogs, const QString& salesperson, const QString& text)
{
    ITerminalRequest* orphan = request.release();
    const std::function<bool()> sameStore = ledger->StoreGuard();
    orphan->OnAnswer([orphan, ledger, dialogs, sameStore, salesperson, text](const TpePayment_Response& answer) {
        const TpePayment_Response response = answer; // the request goes now
        delete orphan;
        if (text == Texts::ApprovedAfterCancel && NoAnswer(response))
            dialogs->Tell(NoAnswerText(response), Texts::TerminalTitle);
        if (!response.success || response.amount == 0) return;
        try {
            if (!sameStore()) return;
            RecordApprovalAfterLeaving(*ledger, *dialogs, response, salesperson, text);
        } catch (const std::exception& failure) {
            dialogs->Error(QString::fromUtf8(failure.what()));
        }
    });
}

// ---- the card terminal's requests ----

class TpeRequest final : public ITerminalRequest {
public:
    TpeRequest(const QString& ticketNo, const QString& methodId, double amount)
        : tpe_(std::make_unique<TpePayment>(ticketNo, methodId, amount))
    {
        QObject::connect(tpe_.get(), &TpePayment::OnTpeResponded, tpe_.get(),
                         [this](TpePayment*, const TpeRespondedEventArgs& e) {
                             // A copy: the handler may destroy this request.
                             const auto handler = handler_;
                             if (handler) handler(e.response);
                         });
    }
    ~TpeRequest() override
    {
        QObject::disconnect(tpe_.get(), &TpePayment::OnTpeResponded, nullptr, nullptr);
        // Possibly inside its own answer: the request object goes once the event is over.
        tpe_.release()->deleteLater();
    }
    void OnAnswer(std::function<void(const TpePayment_Response&)> handler) override { handler_ = std::move(handler); }
    void Start(std::function<void()> hideWaitDialog) override { tpe_->Start(std::move(hideWaitDialog)); }
    void Cancel() override { tpe_->Cancel(); }
    void CloseAfterWait() override { tpe_->CloseAfter(TpePayment::AnswerWaitAfterCancel()); }

private:
    std::unique_ptr<TpePayment> tpe_;
    std::function<void(const TpePayment_Response&)> handler_;
};

// ---- the window's dialogs ----

QCoro::Task<void> ShowMessage(QString text, QString title)
{
    co_await Tools::Message(text, title);
}

class WindowDialogs final : public ITerminalDialogs {
public:
    std::shared_ptr<IDialogHost> Host() override { return Tools::DialogHost(); }
    QCoro::Task<bool> Ask(QString question, QString title) override { return Tools::CheckYesNo(question, title); }
    void Tell(QString text, QString title) override { Async::Start(ShowMessage(text, title)); }
    void Error(QString text) override { Tools::SimpleError(text); }
    void HideProgress() override { Tools::HideSync(); }
};

// ---- the store ----

std::shared_ptr<SalesPerson> SignedIn()
{
    try {
        return MainPage::ConnectedPerson();
    } catch (const std::exception&) {
        return nullptr;
    }
}

class StoreLedger final : public ITerminalLedger {
public:
    QString SignedInCode() override
    {
        const auto person = SignedIn();
        return person ? person->Code : QString();
    }
    std::pair<QString, QString> Method(const QString& methodId) override
    {
        const auto method = PaymentMethod::GetPaymentMethodFromId(methodId);
        return {method->Code, method->Libelle};
    }
    void LogManualValidation(const QString& ticketNo, double amount, const QString& methodLabel) override
    {
        const auto person = SignedIn();
        auto db = ORCRealmConfig::realm();
        auto entry = std::make_shared<ActivityLog>();
        entry->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry->ReceiptNo = ticketNo;
        entry->Timestamp = Time::Clock().Now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        entry->ActivityType = Texts::ManualActivity;
        entry->Description = Fmt::Format(
            Texts::ManualActivityText,
            {person ? person->Name : QString(), person ? person->Code : QString(), Money(amount), methodLabel});
        entry->toPost = false;
        db->Write([&] { db->Add(entry); });
    }
    void AddPayment(const QString& ticketNo, const QString& methodCode, const QString& label, double amount,
                    const QString& salesperson) override
    {
        using H = CashRegisterReceiptHeader;
        using E = CashRegisterEntries;
        const EntryTypeCodes type = amount < 0 ? EntryTypeCodes::Refund : EntryTypeCodes::Payment;
        const std::optional<QString> who = salesperson.isEmpty() ? std::nullopt : std::optional<QString>(salesperson);
        const auto entry = E::AddPaymentToCashRegister(ticketNo, amount, type, methodCode, who);
        auto db = ORCRealmConfig::realm();
        const auto ticket = db->All<H>().Where(Field(&H::No) == ticketNo).First();
        db->Write([&] {
            entry->Description = label;
            entry->postPaid = ticket && ticket->Validated;
        });
    }
    std::function<bool()> StoreGuard() override
    {
        const std::weak_ptr<Store::Database> store = ORCRealmConfig::realm();
        return [store] {
            const auto same = store.lock();
            return same && same == ORCRealmConfig::realm();
        };
    }
};

} // namespace

TerminalRequestFactory TpeRequests()
{
    return [](const QString& ticketNo, const QString& methodId, double amount) -> std::unique_ptr<ITerminalRequest> {
        return std::make_unique<TpeRequest>(ticketNo, methodId, amount);
    };
}

std::shared_ptr<ITerminalDialogs> WindowTerminalDialogs()
{
    return std::make_shared<WindowDialogs>();
}

std::shared_ptr<ITerminalLedger> StoreTerminalLedger()
{
    return std::make_shared<StoreLedger>();
}

// ---- the terminal wait dialog ----

void TpeWaitDialogVM::Set(QString title, QString text, bool busy)
{
    title_ = std::move(title);
    text_ = std::move(text);
    busy_ = busy;
    Q_EMIT changed();
}

QUrl TpeWaitDialogVM::Source()
{
    return QUrl(QStringLiteral("qrc:/Till/Screens/TpeWaitDialog.qml"));
}

// ---- the terminal payment ----

TerminalPayment::TerminalPayment(std::shared_ptr<ITerminalDialogs> dialogs, std::shared_ptr<ITerminalLedger> ledger,
                                 TerminalRequestFactory requests, RecordOnScreen record, QObject* parent)
    : QObject(parent),
      dialogs_(std::move(dialogs)),
      ledger_(std::move(ledger)),
      requests_(std::move(requests)),
      record_(std::move(record)),
      waitVm_(std::make_shared<TpeWaitDialogVM>())
{
    if (!dialogs_ || !ledger_ || !requests_ || !record_)
        throw std::invalid_argument("The terminal payment needs its dialogs, ledger, requests and screen");
}

TerminalPayment::~TerminalPayment()
{
    // Left (navigation, sign-out) while a card request runs or after it was cancelled: an
    // approval that still comes means the card was charged, and it is recorded all the same.
    try {
        // Hidden once this object has gone: the dialog's end resumes its waiting handler, which
        // must find it gone, not half destroyed.
        if (auto handle = std::exchange(waitHandle_, nullptr))
            QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle->Hide(); });
        if (!request_) return;
        request_->OnAnswer({});
        const QString text = state_ == State::Cancelled ? Texts::ApprovedAfterCancel : Texts::ApprovedAfterLeaving;
        const std::optional<TpePayment_Response> held = std::exchange(heldAnswer_, std::nullopt);
        if (held) {
            // The request answered while a question about it was up.
            request_.reset();
            if (held->success && held->amount != 0)
                RecordApprovalAfterLeaving(*ledger_, *dialogs_, *held, salesperson_, text);
            return;
        }
        if (finished_) {
            request_.reset();
            return;
        }
        ListenAfterLeaving(std::move(request_), ledger_, dialogs_, salesperson_, text);
    } catch (const std::exception& e) {
        dialogs_->Error(QString::fromUtf8(e.what()));
    }
}

void TerminalPayment::Start(const QString& ticketNo, const QString& methodId, double amount)
{
    dialogs_->HideProgress();
    waitVm_->Set(TpeWaitDialogVM::WaitTitle, QString(), true);
    heldAnswer_.reset();
    finished_ = false;
    DropRequest();
    ticketNo_ = ticketNo;
    methodId_ = methodId;
    amount_ = amount;
    request_ = requests_(ticketNo, methodId, amount);
    salesperson_ = ledger_->SignedInCode();
    QPointer<TerminalPayment> self(this);
    ITerminalRequest* sender = request_.get();
    request_->OnAnswer([self, sender](const TpePayment_Response& response) {
        if (self) self->OnAnswer(sender, response);
    });
    state_ = State::Waiting;
    Async::Start(ShowWaitDialog());
    request_->Start([self] {
        if (self) self->HideWaitDialog();
    });
}

QCoro::Task<void> TerminalPayment::ShowWaitDialog()
{
    QPointer<TerminalPayment> self(this);
    const auto host = dialogs_->Host();
    if (!host) co_return;
    const size_t before = host->OpenDialogs().size();
    ContentDialogRequest request{TpeWaitDialogVM::Source(), ContentDialogTypes::synchronization, waitVm_};
    auto shown = host->ShowContentDialog(request);
    const auto open = host->OpenDialogs();
    waitHandle_ = open.size() > before ? open.back() : nullptr;
    const ContentDialogResult result = co_await std::move(shown);
    if (!self) co_return;
    waitHandle_.reset();
    const std::shared_ptr<ITerminalDialogs> dialogs = dialogs_;
    try {
        if (result == ContentDialogResult::Primary) co_await ManualValidation();
        else if (result == ContentDialogResult::Secondary) co_await CancelRequest();
    } catch (const std::exception& e) {
        if (self) dialogs->Error(QString::fromUtf8(e.what()));
    }
}

void TerminalPayment::HideWaitDialog()
{
    if (auto handle = std::exchange(waitHandle_, nullptr)) handle->Hide();
}

void TerminalPayment::OnAnswer(ITerminalRequest* sender, const TpePayment_Response& response)
{
    // Raised by the request's answer: nothing may escape into the event loop.
    try {
        Answer(sender, response);
    } catch (const std::exception& e) {
        dialogs_->Error(QString::fromUtf8(e.what()));
    }
}

void TerminalPayment::Answer(ITerminalRequest* sender, const TpePayment_Response& response)
{
    if (!request_ || sender != request_.get()) return; // an earlier request
    switch (state_) {
    case State::Waiting: HandleAnswer(response); return;
    case State::Asking:
        // The recording handler is off while the salesperson answers a question about this
        // request: the answer waits, and the question's outcome decides what it becomes.
        heldAnswer_ = response;
        return;
    case State::Cancelled:
        // The salesperson cancelled, but the terminal charged the card: it is a payment.
        state_ = State::Idle;
        DropRequest();
        if (response.success && response.amount != 0) {
            Record(response);
            dialogs_->Tell(Fmt::Format(Texts::ApprovedAfterCancel, {Money(response.amount)}), Texts::TerminalTitle);
        } else if (NoAnswer(response)) {
            dialogs_->Tell(NoAnswerText(response), Texts::TerminalTitle);
        }
        return;
    case State::Idle: return;
    }
}

void TerminalPayment::HandleAnswer(const TpePayment_Response& response)
{
    if (response.success) {
        HideWaitDialog();
        state_ = State::Idle;
        DropRequest();
        if (response.amount != 0) Record(response);
        if (response.warningMessage) dialogs_->Tell(*response.warningMessage, Texts::TerminalTitle);
        return;
    }
    // The request is over; the dialog stays with the error until a manual validation or a cancel.
    finished_ = true;
    const QString text = response.errorMessage && !response.errorMessage->isEmpty() ? *response.errorMessage
                                                                                    : Texts::NullAnswer;
    waitVm_->Set(TpeWaitDialogVM::ErrorTitle, text, false);
}

void TerminalPayment::Record(const TpePayment_Response& response)
{
    record_(response.ticketno, response.paymentMethodCode, response.paymentMethodLibelle, SignedAmount(response));
}

void TerminalPayment::DropRequest()
{
    // Possibly inside its own answer: the request takes care of that.
    request_.reset();
}

void TerminalPayment::Close(bool keepListening)
{
    if (!request_) {
        state_ = State::Idle;
        return;
    }
    if (keepListening) {
        // The terminal may still charge the card: the request stays open for its answer (an
        // approval is a payment all the same), and is closed only after a long wait.
        state_ = State::Cancelled;
        request_->CloseAfterWait();
        return;
    }
    state_ = State::Idle;
    request_->OnAnswer({});
    request_->Cancel();
    DropRequest();
}

QCoro::Task<void> TerminalPayment::ManualValidation()
{
    QPointer<TerminalPayment> self(this);
    if (!request_ || state_ != State::Waiting) co_return;
    state_ = State::Asking; // an answer now is held
    HideWaitDialog();
    const QString question = Texts::ManualQuestion;
    const QString title = Texts::ManualTitle;
    const bool yes = co_await dialogs_->Ask(question, title);
    if (!self || !request_) co_return;
    std::optional<TpePayment_Response> held = std::exchange(heldAnswer_, std::nullopt);
    if (held && held->success) {
        // The terminal approved while the question was up: its payment, and only that one.
        state_ = State::Waiting;
        HandleAnswer(*held);
        co_return;
    }
    if (!yes) {
        state_ = State::Waiting;
        if (held) HandleAnswer(*held);
        Async::Start(ShowWaitDialog());
        co_return;
    }
    const QString methodId = methodId_;
    const QString ticketNo = ticketNo_;
    const double amount = amount_;
    // The request is closed first: a method that cannot be found leaves the screen usable.
    Close(false);
    const auto [code, label] = ledger_->Method(methodId);
    record_(ticketNo, code, label, amount);
    // Who vouched for the payment, kept with the ticket (a local record, never sent).
    ledger_->LogManualValidation(ticketNo, amount, label);
}

QCoro::Task<void> TerminalPayment::CancelRequest()
{
    QPointer<TerminalPayment> self(this);
    if (!request_ || state_ != State::Waiting) co_return;
    state_ = State::Asking;
    HideWaitDialog();
    const QString question = Texts::CancelQuestion;
    const QString title = Texts::CancelTitle;
    const bool yes = co_await dialogs_->Ask(question, title);
    if (!self || !request_) co_return;
    std::optional<TpePayment_Response> held = std::exchange(heldAnswer_, std::nullopt);
    if (!yes) {
        state_ = State::Waiting;
        if (held) HandleAnswer(*held);
        if (!held || !held->success) Async::Start(ShowWaitDialog());
        co_return;
    }
    if (held) {
        // The request ended while the question was up: an approval is a payment all the same.
        state_ = State::Cancelled;
        Answer(request_.get(), *held);
        co_return;
    }
    // A request still running may yet be approved: its answer is awaited after the close.
    Close(!finished_);
}
