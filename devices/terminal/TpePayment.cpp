#include "TpePayment.h"

#include "CaisseAP_320_Serial.h"
#include "CaisseAP_320_TCP.h"
#include "Config.h"
#include "Context.h"
#include "Formatting.h"
#include "PaymentModules.h"
#include "Telemetry.h"
#include "TerminalPaymentMethod.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <mutex>

using namespace Kestrani::CaisseAP;

struct TpePayment::State {
    QString ticketNo;
    QString paymentMethodId;
    double amount = 0;

    std::mutex mutex;
    std::shared_ptr<CaisseAP_320> caisse;
    bool closed = false;
    bool answered = false;             // the terminal's reply has come: a late close must not fail it
    bool expired = false;              // closed because the terminal did not answer in time after a cancel
    std::chrono::milliseconds wait{0}; // how long a cancelled request waited for its answer
    std::atomic<bool> cancelled = false;

    // Keeps the link where CloseConnection can reach it; fails when the request was closed.
    void StoreLink(std::shared_ptr<CaisseAP_320> link)
    {
        std::lock_guard lock(mutex);
        if (closed) throw LinkClosedException("La demande au TPE a été annulée.");
        caisse = std::move(link);
    }

    void Answered()
    {
        std::lock_guard lock(mutex);
        answered = true;
    }

    bool Expired()
    {
        std::lock_guard lock(mutex);
        return expired;
    }

    // `expiring`: the wait after a cancel is over; a request already answered is left alone.
    void Close(bool expiring = false)
    {
        std::shared_ptr<CaisseAP_320> link;
        {
            std::lock_guard lock(mutex);
            if (expiring) {
                if (answered) return;
                expired = true;
            }
            closed = true;
            link = caisse;
        }
        if (!link) return;
        try {
            link->CloseConnection();
        } catch (...) {
        }
    }
};

namespace {

QString DurationText(std::chrono::milliseconds wait)
{
    const long long ms = wait.count();
    return ms % 1000 == 0 ? QString::number(ms / 1000) + QStringLiteral(" s")
                          : QString::number(ms) + QStringLiteral(" ms");
}

class TpePaymentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void TrackFeature(AIFeatureUsages feature)
{
    // Telemetry never stands in the way of a payment.
    try {
        AppInsightsHelper::AITrackEvent(AIEvents::FeatureUsage, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, feature);
    } catch (...) {
    }
}

uint16_t ParsePort(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        throw TpePaymentError("Le port du TPE n'est pas renseigné dans les paramètres du module.");
    bool ok = false;
    const uint value = text ? text->trimmed().toUInt(&ok) : 0;
    if (!ok || value < 1 || value > 65535)
        throw TpePaymentError("Le port du TPE « " + text.value_or(QString()).toStdString()
                              + " » doit être un nombre de 1 à 65535.");
    return static_cast<uint16_t>(value);
}

// An amount of cents as the salesperson reads it: "12,34 €" (the terminal works in euros).
QString Euros(int64_t cents)
{
    return Fmt::Format(u"{0:N2} €", {static_cast<double>(cents) / 100.0});
}

// What the salesperson must be told when the terminal approved `approved` cents for a request
// of `asked` cents: nothing when they agree. The amounts are compared in cents, as the request
// carried them, so that an amount such as 0.29 matches its own 29 cents.
std::optional<QString> AmountWarning(bool refund, int64_t asked, int64_t approved)
{
    if (approved == asked) return std::nullopt;
    const char16_t* pattern = nullptr;
    if (approved < asked)
        pattern = refund ? u"Le TPE a remboursé {0} au lieu de {1}. Reste à rembourser : {2}."
                         : u"Le TPE a accepté {0} au lieu de {1}. Reste à payer : {2}.";
    else
        pattern = refund ? u"Le TPE a remboursé {0} au lieu de {1}. Remboursé en trop : {2}."
                         : u"Le TPE a accepté {0} au lieu de {1}. Trop-perçu à rendre au client : {2}.";
    return Fmt::Format(pattern,
                       {Euros(approved), Euros(asked), Euros(approved > asked ? approved - asked : asked - approved)});
}

// The value of a reply's tag, absent when the reply does not hold it.
std::optional<std::string> TagValue(const Frame& frame, const char* name)
{
    for (const Tag& tag : frame)
        if (tag.TagName == name) return tag.Value;
    return std::nullopt;
}

// What a refused request tells the salesperson: the terminal's reason ("AF") when it gives one.
QString RefusalMessage(bool refund, const Frame& reply)
{
    const QString what = refund ? QStringLiteral("Le TPE a refusé le remboursement")
                                : QStringLiteral("Le TPE a refusé le paiement");
    const std::optional<std::string> reason = TagValue(reply, "AF");
    const QString text = reason ? QString::fromStdString(*reason).trimmed() : QString();
    if (text.isEmpty()) return what + QStringLiteral(".");
    return what + QStringLiteral(" : ") + text + QStringLiteral(".");
}

// An approval in another currency than the request's ("CE") is not the payment asked for.
// A reply without the tag is taken in the request's currency.
std::optional<QString> CurrencyMismatch(const Frame& reply, int asked)
{
    const std::optional<std::string> currency = TagValue(reply, "CE");
    if (!currency) return std::nullopt;
    bool ok = false;
    const int code = QString::fromStdString(*currency).toInt(&ok);
    if (ok && code == asked) return std::nullopt;
    return Fmt::Format(u"Le TPE a répondu dans la devise {0} au lieu de {1} : la demande n'est pas validée. "
                       u"Vérifiez le ticket du TPE.",
                       {QString::fromStdString(*currency), QString::number(asked).rightJustified(3, u'0')});
}

std::shared_ptr<CaisseAP_320> BuildLink(const TerminalPaymentMethod& method, const ModuleSetting& settings,
                                        const std::function<void()>& hideWaitDialog)
{
    if (method.Module == GetDescription(PaymentModules::SERIAL)) {
        TrackFeature(AIFeatureUsages::PaymentModuleApCaisseRs232);
        const std::string portName = settings.PortName.value_or(QString()).toStdString();
        if (portName.empty())
            throw TpePaymentError("Le port série du TPE n'est pas renseigné dans les paramètres du module.");
        try {
            CheckSerialDeviceName(portName);
        } catch (const std::invalid_argument&) {
            throw TpePaymentError("Le port série du TPE « " + portName
                                  + " » n'est pas un chemin de périphérique sous /dev.");
        }
        return std::make_shared<CaisseAP_320_Serial>(portName);
    }
    if (method.Module == GetDescription(PaymentModules::TCPIP)) {
        TrackFeature(AIFeatureUsages::PaymentModuleApCaisseTcpIp);
        const std::string host = settings.Host.value_or(QString()).toStdString();
        if (host.empty()) throw TpePaymentError("L'hôte du TPE n'est pas renseigné dans les paramètres du module.");
        try {
            CheckHostName(host);
        } catch (const std::invalid_argument&) {
            throw TpePaymentError("L'hôte du TPE « " + host + " » n'est ni un nom d'hôte ni une adresse.");
        }
        return std::make_shared<CaisseAP_320_TCP>(host, ParsePort(settings.Port));
    }
    if (hideWaitDialog) hideWaitDialog();
    throw TpePaymentError("Unhandle TPE connection module type");
}

TpePayment_Response RunRequest(TpePayment::State& state, const std::function<void()>& hideWaitDialog)
{
    TpePayment_Response response;
    response.ticketno = state.ticketNo;
    std::optional<PaymentResponse> reply;
    try {
        const auto method = TerminalPaymentMethods::Find(state.paymentMethodId);
        if (!method) throw TpePaymentError("Moyen de paiement introuvable : " + state.paymentMethodId.toStdString());
        response.paymentMethodCode = method->Code;
        response.paymentMethodLibelle = method->Libelle;
        const ModuleSetting settings = ModuleSetting::Parse(method->ModuleSettings);
        std::shared_ptr<CaisseAP_320> link = BuildLink(*method, settings, hideWaitDialog);
        state.StoreLink(link);

        try {
            link->OpenConnection();
            if (state.amount >= 0) {
                response.actionType = TpeActionTypes::Payment;
                reply = link->SubmitPayment(state.amount, CaisseAP_320::DEFAULT_CURRENCY);
            } else {
                response.actionType = TpeActionTypes::Refund;
                reply = link->SubmitRefund(std::fabs(state.amount), CaisseAP_320::DEFAULT_CURRENCY);
            }
            state.Answered();
            link->CloseConnection();
        } catch (...) {
            // The link never stays open after a failed exchange; a cancel has closed it already.
            try {
                link->CloseConnection();
            } catch (...) {
            }
            throw;
        }
    } catch (const std::exception&) {
        response.errorMessage = Config::MessageOf(std::current_exception());
    } catch (...) {
        response.errorMessage = QStringLiteral("Erreur inconnue.");
    }
    if (!reply && state.Expired())
        response.errorMessage = Fmt::Format(u"Le TPE n'a pas répondu dans les {0} qui ont suivi l'annulation",
                                            {DurationText(state.wait)});

    response.answered = reply.has_value();
    if (reply) {
        // A reply lacking its status or amount still ends the request with an answer, so that
        // the payment is neither left waiting nor recorded blindly.
        try {
            const int32_t status = reply->Status();
            response.amount = reply->Amount();
            response.success = status == static_cast<int32_t>(ActionStatus::Succeeded) && !response.errorMessage;
            const bool refund = response.actionType == TpeActionTypes::Refund;
            if (status != static_cast<int32_t>(ActionStatus::Succeeded) && !response.errorMessage)
                response.errorMessage = RefusalMessage(refund, reply->GetFrame());
            if (response.success) {
                if (auto mismatch = CurrencyMismatch(reply->GetFrame(), CaisseAP_320::DEFAULT_CURRENCY)) {
                    response.success = false;
                    response.errorMessage = mismatch;
                }
            }
            if (response.success) {
                // The customer was charged what the terminal approved, whatever was asked: that
                // amount is the result, and the salesperson learns what is left to settle.
                const int64_t approved = reply->GetFrame().GetTagValueAsInteger("CB");
                const int64_t asked = AmountInCents(std::fabs(state.amount));
                if (approved < 0) {
                    response.success = false;
                    response.errorMessage = Fmt::Format(
                        u"Le TPE a validé la demande avec un montant négatif ({0}) au lieu de {1}. Vérifiez le ticket du TPE.",
                        {Euros(approved), Euros(asked)});
                } else {
                    response.warningMessage = AmountWarning(refund, asked, approved);
                }
            }
        } catch (const std::exception&) {
            response.success = false;
            if (!response.errorMessage) response.errorMessage = Config::MessageOf(std::current_exception());
        }
    }
    return response;
}

} // namespace

TpePayment::TpePayment(QString ticketNo_, QString paymentMethodId_, double amount_, QObject* parent)
    : QObject(parent),
      ticketNo(std::move(ticketNo_)),
      paymentMethodId(std::move(paymentMethodId_)),
      amount(amount_),
      state_(std::make_shared<State>())
{
    qRegisterMetaType<TpeRespondedEventArgs>();
    state_->ticketNo = ticketNo;
    state_->paymentMethodId = paymentMethodId;
    state_->amount = amount;
}

TpePayment::~TpePayment() = default;

QThreadPool& TpePayment::Pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(16);
        return p;
    }();
    return *pool;
}

TpePayment_Response TpePayment::SendAmountToTPE(const std::function<void()>& hideWaitDialog)
{
    return RunRequest(*state_, hideWaitDialog);
}

void TpePayment::Start(std::function<void()> hideWaitDialog)
{
    QPointer<TpePayment> self(this);
    std::shared_ptr<State> state = state_;
    Pool().start([self, state, hide = std::move(hideWaitDialog)] {
        std::function<void()> queuedHide;
        if (hide)
            queuedHide = [hide] {
                if (QCoreApplication* app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(app, hide, Qt::QueuedConnection);
            };
        TpePayment_Response response = RunRequest(*state, queuedHide);
        // The event is raised on the user-interface thread, only for a request still wanted.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return; // the program is ending
        QMetaObject::invokeMethod(
            app,
            [self, state, response = std::move(response)] {
                if (!self || state->cancelled) return;
                Q_EMIT self->OnTpeResponded(self.data(), TpeRespondedEventArgs{response});
            },
            Qt::QueuedConnection);
    });
}

void TpePayment::CloseConnection()
{
    state_->Close();
}

void TpePayment::Cancel()
{
    state_->cancelled = true;
    std::shared_ptr<State> state = state_;
    Pool().start([state] { state->Close(); });
}

void TpePayment::CloseAfter(std::chrono::milliseconds wait)
{
    std::shared_ptr<State> state = state_;
    {
        std::lock_guard lock(state->mutex);
        state->wait = wait;
    }
    QTimer::singleShot(wait, QCoreApplication::instance(), [state] { state->Close(true); });
}

std::chrono::milliseconds TpePayment::AnswerWaitAfterCancel()
{
    const auto timing = Services::Find<TerminalTiming>();
    return timing ? timing->answerWaitAfterCancel : TerminalTiming{}.answerWaitAfterCancel;
}
