#pragma once
// The finishing of a ticket at the payment screen: the gates that must pass before it is
// validated (closing required, terminal still answering, the rights PostPartiallyPaidReceipt and
// PostZeroValueReceipt, points paid without network, the contact's e-mail and salutation, items
// unknown to the store, the partly paid confirmation; an overpaid ticket gives its change and
// asks nothing), the contact's profile questionnaire, the print options, then the commit (one
// write transaction), the immediate posting with its undo when Business Central did not get the
// ticket, the chosen outputs with the printer's pause between two jobs, and what follows the sale
// (sign-out, the layout's after-sale trigger, or the ticket list).
//
// Its collaborators come by constructor: the print options (on the dialog host), the messages, the
// navigation, the posting, the store, the receipt printing, the timers, the network state and
// the questionnaire step. The screen it finishes for is an IFinishingScreen. The object may be
// freed while one of its coroutines waits (navigation frees the payment screen): each
// continuation checks that it is still there, and that the order screen is.

#include "CashRegisterReceiptHeader.h"
#include "PrintDialogVM.h"
#include "SalesPerson.h"
#include "ScreenServices.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class IDialogHost;
class INavigation;
class INetworkState;
class IOrderPage;
class ITicketReceipts;
class ITimerFactory;
class OrderAction;

// The messages and questions of the finishing (and of the payment screen).
class ISaleDialogs {
public:
    virtual ~ISaleDialogs() = default;
    // An error notification.
    virtual void Error(QString text) = 0;
    // The detailed error dialog with `text` and `title`; not awaited.
    virtual void DetailedError(QString text, QString title) = 0;
    // A question with "Oui" and "Non"; true only for "Oui".
    virtual QCoro::Task<bool> AskYesNo(QString question, QString title) = 0;
    // The progress dialog of a synchronisation, and its end (closing what may be closed with it).
    virtual void ShowSync() = 0;
    virtual void HideSync() = 0;
};
// The dialogs of the window.
std::shared_ptr<ISaleDialogs> WindowSaleDialogs();

// The print options dialog of a ticket.
class ITicketPrintOptions {
public:
    virtual ~ITicketPrintOptions() = default;
    // Shows the options for the ticket numbered `ticketNo` and completes when the dialog closes:
    // the options confirmed, none when it was closed without them or could not be shown.
    virtual QCoro::Task<std::optional<PrintDialogConfirmResultEventArgs>> Ask(QString ticketNo, bool syncRequired) = 0;
};
// The print options dialog (PrintDialogVM) shown by `host`; without a host nothing is shown and
// nothing is confirmed.
std::shared_ptr<ITicketPrintOptions> HostPrintOptions(std::shared_ptr<IDialogHost> host);

// What the selected register says about finishing a sale; all empty without one.
struct FinishingRegister {
    bool realTimeSynchronization = false;
    bool logoutAfterTransaction = false;
    QString receiptKeyLayout;
    QString profileQuestionnaireCode;
    QString defaultContactNo;
    QString cashPaymentMethodCode;
};

// What the finishing reads and writes in the store (the shared handle), and who is signed in.
class IFinishingStore {
public:
    virtual ~IFinishingStore() = default;
    // A register opened on an earlier day must be closed before any sale.
    virtual bool ClosingRequired() = 0;
    // Whether a salesperson is signed in, and their code (empty when nobody, or when their
    // record is not found).
    virtual bool AnyoneSignedIn() = 0;
    virtual QString SignedInCode() = 0;
    // Whether the salesperson signed in has `right` (false when nobody is).
    virtual bool HasRight(PermissionTypes right) = 0;
    // The points payment method when loyalty is on; empty otherwise.
    virtual QString LoyaltyPointsMethod() = 0;
    // Whether a payment (not a refund) with `methodCode` is linked to `ticket`.
    virtual bool HasPayment(const CashRegisterReceiptHeader& ticket, const QString& methodCode) = 0;
    virtual FinishingRegister Register() = 0;
    // TicketValidation::Commit, Undo and FindTicket (TicketValidation.h).
    virtual bool Commit(CashRegisterReceiptHeader& ticket, const QString& salespersonCode) = 0;
    virtual void Undo(CashRegisterReceiptHeader& ticket, bool statisticsCounted) = 0;
    virtual std::shared_ptr<CashRegisterReceiptHeader> FindTicket(const QString& id) = 0;
    // Records in the activity log that the ticket numbered `ticketNo` was printed.
    virtual void LogReceiptPrinted(const QString& ticketNo) = 0;
    // The action of the layout's after-sale trigger; null when it has none.
    virtual std::shared_ptr<OrderAction> AfterSaleAction(const QString& keyLayout) = 0;
};
// The installed store and the signed-in session.
std::shared_ptr<IFinishingStore> StoreFinishing();

// The synchronisation as the finishing uses it.
class ITicketPosting {
public:
    virtual ~ITicketPosting() = default;
    // Posts what waits to be posted; false when the run failed.
    virtual QCoro::Task<bool> PostWaiting() = 0;
    // TicketValidation::StoredByServer (TicketValidation.h).
    virtual QCoro::Task<bool> StoredByServer(QString ticketId) = 0;
    // TicketValidation::RequestEmail (TicketValidation.h).
    virtual void RequestEmail(CashRegisterReceiptHeader& ticket, SendByEmailCodes code) = 0;
    // The invoice Business Central made of the posted ticket, fetched and opened
    // (InvoicePrinting::PrintTicketInvoice); false when none was opened.
    virtual QCoro::Task<bool> PrintInvoice(QString ticketId, QString ticketNo) = 0;
};
// The posting run of the synchronisation (DataSync) and the ticket's requests.
std::shared_ptr<ITicketPosting> SyncTicketPosting();

// What the finishing sees of the payment screen.
class IFinishingScreen {
public:
    virtual ~IFinishingScreen() = default;
    virtual std::shared_ptr<CashRegisterReceiptHeader> Ticket() const = 0;
    // The stored ticket that took the screen's ticket's place (after a posting or an undo).
    virtual void SetTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket) = 0;
    // The order screen that shows the payment screen; null once navigation or sign-out freed it.
    virtual IOrderPage* OrderPage() const = 0;
    virtual bool TerminalBusy() const = 0;
    virtual double LeftToPay() const = 0;
    // Whether change is to be given (the ticket is overpaid), and giving it.
    virtual bool ChangeDue() const = 0;
    virtual void GiveChange() = 0;
    // The validate and payment buttons usable or not.
    virtual void SetValidating(bool enabled) = 0;
    virtual void RefreshData() = 0;
};

// The collaborators of a finishing, each required.
struct FinishingParts {
    std::shared_ptr<ITicketPrintOptions> printOptions;
    std::shared_ptr<ISaleDialogs> dialogs;
    INavigation* navigation = nullptr;
    std::shared_ptr<ITicketPosting> posting;
    std::shared_ptr<IFinishingStore> store;
    std::shared_ptr<ITicketReceipts> receipts;
    std::shared_ptr<ITimerFactory> timers;
    std::shared_ptr<INetworkState> network;
    std::shared_ptr<ProfileQuestionnaireStep> questionnaire;
};

class TicketFinishing : public QObject {
    Q_OBJECT
public:
    static inline const QString TerminalStillAnswering = QStringLiteral(
        "Le terminal de paiement n'a pas encore répondu : attendez sa réponse avant de valider le ticket.");
    static inline const QString AlreadyValidatedAndPaid = QStringLiteral("Ce ticket a déjà été validé et entièrement payé.");
    static inline const QString NoSalutation = QStringLiteral(
        "Le contact sur ce ticket n'a pas de civilité renseigné.\nVeuillez modifier le contact pour lui sélectionner "
        "une civilité.");
    static inline const QString UnknownItem = QStringLiteral(
        "Veuillez contrôler les lignes, au moins un article n'est pas reconnu dans les lignes du ticket :\n\n");
    static inline const QString UnknownItemTitle = QStringLiteral("Erreur article non reconnu");
    static inline const QString PartlyPaid = QStringLiteral(
        "Le ticket n'est pas intégralement payé. Êtes-vous sûr de vouloir continuer ?");

    // Throws std::invalid_argument when a required collaborator is missing.
    TicketFinishing(IFinishingScreen& screen, FinishingParts parts, QObject* parent = nullptr);

    // The "Valider" button: the gates in order (the first that fails says why and changes
    // nothing), the questionnaire, then PrintTicket.
    QCoro::Task<void> ValidateTicket();
    // The print options dialog; its answer goes to PrintDialog_printDialogConfirmResult, a
    // cancel gives the buttons back.
    QCoro::Task<void> PrintTicket(bool syncRequired);
    // Validates, posts, prints and hands the till over to what follows; a step that stops it
    // leaves the screen usable.
    QCoro::Task<void> PrintDialog_printDialogConfirmResult(PrintDialogConfirmResultEventArgs args);

    // Whether the last validation asked for an immediate posting (points were paid).
    bool SyncRequired() const { return syncRequired_; }
    const FinishingParts& Parts() const { return parts_; }

private:
    bool HasRight(PermissionTypes right);
    QCoro::Task<bool> UpdateDataToPost();
    QCoro::Task<void> Finish(PrintDialogConfirmResultEventArgs args);
    QCoro::Task<void> RunWhatFollows(bool wasValidated);
    void Refetch(const QString& id);

    IFinishingScreen& screen_;
    FinishingParts parts_;
    bool syncRequired_ = false;
};
