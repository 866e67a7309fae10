#pragma once
// The payment screen of an order screen's ticket: what is left to pay or to give back, the
// payments taken (journal entries of the ticket), one button per payment method of the ticket's
// register, the keypad that proposes the amount left, change, the cash drawer, the card terminal
// (a TerminalPayment of its own), loyalty points within their limits, and the "Valider" button,
// which a TicketFinishing of its own runs (the gates, the print options, the validation, the
// posting, the outputs and what follows the sale).
//
// Every value is read from the store when it is asked for (no getter writes); every change is a
// write transaction of the store handle it was given. A step that fails shows why and leaves the
// buttons usable. Its collaborators come by constructor (PaymentScreenParts).

#include "BaseViewModel.h"
#include "PaymentLists.h"
#include "PaymentPoints.h"
#include "PrintDialogVM.h"
#include "Selector.h"
#include "TerminalPayment.h"
#include "TicketFinishing.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Context;
class IOrderPage;
namespace Store {
class Database;
}
struct CashRegisterEntries;
struct CashRegisterReceiptHeader;
struct PaymentMethod;

// The collaborators of a payment screen.
struct PaymentScreenParts {
    FinishingParts finishing; // its dialogs and store also serve the screen's own messages and rights
    std::shared_ptr<ITerminalDialogs> terminalDialogs;
    std::shared_ptr<ITerminalLedger> terminalLedger;
    TerminalRequestFactory terminalRequests;
    std::shared_ptr<Store::Database> db;
};
// The program's parts: the window's dialogs, the installed store, the synchronisation and the
// card terminal, with what `ctx` holds (the dialog host, the navigation, the receipt printing,
// the timers, the network state, the questionnaire step). Throws when `ctx` lacks a required one.
PaymentScreenParts InstalledPaymentParts(Context& ctx);

class PaymentPageVM : public BaseViewModel,
                      public IFinishingScreen,
                      public std::enable_shared_from_this<PaymentPageVM> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the order screen through PaymentPageMaker")
    Q_PROPERTY(QString TicketId READ TicketId NOTIFY TicketIdChanged)
    Q_PROPERTY(QString txtAmount READ TxtAmount NOTIFY TxtAmountChanged)
    Q_PROPERTY(double leftToPay READ LeftToPay NOTIFY LeftToPayChanged)
    Q_PROPERTY(QString paymentAmountString READ PaymentAmountString NOTIFY PaymentAmountStringChanged)
    // What is left to pay or to give back, without its sign (the title tells which).
    Q_PROPERTY(QString amountLeftText READ AmountLeftText NOTIFY PaymentAmountStringChanged)
    Q_PROPERTY(QString leftToPayTitle READ LeftToPayTitle NOTIFY LeftToPayTitleChanged)
    Q_PROPERTY(bool enableButtons READ EnableButtons NOTIFY EnableButtonsChanged)
    Q_PROPERTY(bool rendreMonnaieEnabled READ RendreMonnaieEnabled NOTIFY RendreMonnaieEnabledChanged)
    Q_PROPERTY(bool btnRendreMonnaieVisibility READ BtnRendreMonnaieVisibility NOTIFY BtnRendreMonnaieVisibilityChanged)
    Q_PROPERTY(QString rendreMonnaieDescription READ RendreMonnaieDescription NOTIFY RendreMonnaieDescriptionChanged)
    Q_PROPERTY(
        bool btnOpenCashDrawerVisibility READ BtnOpenCashDrawerVisibility NOTIFY BtnOpenCashDrawerVisibilityChanged)
    Q_PROPERTY(bool validateTicketEnabled READ ValidateTicketEnabled NOTIFY ValidateTicketEnabledChanged)
    Q_PROPERTY(bool isValidatingEnabled READ IsValidatingEnabled NOTIFY IsValidatingEnabledChanged)
    Q_PROPERTY(PaymentEntryList* paymentsList READ PaymentsModel CONSTANT)
    Q_PROPERTY(PaymentMethodList* paymentMethodsList READ PaymentMethodsModel CONSTANT)
    Q_PROPERTY(Selector* selector READ selector CONSTANT)
public:
    static inline const QString Remboursement = QStringLiteral("Remboursement");

    // The screen for `ticket` (the order screen's), shown in `orderPage`'s key frame. The order
    // screen is a QObject: navigation and sign-out free it, and the screen then sees it gone.
    PaymentPageVM(IOrderPage& orderPage, std::shared_ptr<CashRegisterReceiptHeader> ticket, PaymentScreenParts parts,
                  QObject* parent = nullptr);
    ~PaymentPageVM() override;

    // The order screen that shows this screen; null once navigation or sign-out has freed it.
    // Every continuation after an await that reaches it asks for it again here.
    IOrderPage* OrderPage() const override { return orderPageAlive_ ? orderPage_ : nullptr; }

    // ---- the ticket ----
    const std::shared_ptr<CashRegisterReceiptHeader>& Receipt() const { return receipt_; }
    QString TicketId() const { return receipt_->No; }
    // The first stored ticket numbered `value` becomes the ticket; a number no ticket has
    // changes nothing (no ticket is ever made here).
    void SetTicketId(const QString& value);

    // ---- computed, read from the store ----
    std::vector<std::shared_ptr<CashRegisterEntries>> PaymentsList() const;
    double LeftToPay() const override;
    QString TxtAmount() const;
    QString PaymentAmountString() const;
    QString AmountLeftText() const;
    QString LeftToPayTitle() const;
    bool EnableButtons() const;
    bool RendreMonnaieEnabled() const;
    bool BtnRendreMonnaieVisibility() const { return RendreMonnaieEnabled(); }
    QString RendreMonnaieDescription() const;
    bool BtnOpenCashDrawerVisibility() const;
    bool ValidateTicketEnabled() const;
    bool IsValidatingEnabled() const { return isValidatingEnabled_; }
    // The register's methods for the ticket, the points method within its limits.
    std::vector<std::shared_ptr<PaymentMethod>> PaymentMethodsList() const;
    // The two lists as the page shows them, set again by RefreshData.
    PaymentEntryList* PaymentsModel() const { return payments_.get(); }
    PaymentMethodList* PaymentMethodsModel() const { return methods_.get(); }
    Selector* selector() const { return selector_.get(); }

    QString LoyaltySetupPaymentMethodCodePoints() const { return points_.MethodCode(); }
    double CurrentPayableInPointsAmountInclVAT() const { return points_.PayableAmountInclVAT(); }
    double LoyaltyMaxCustomerAmount() const { return points_.CustomerMaxAmount(); }
    bool SyncRequired() const { return finishing_->SyncRequired(); }

    // ---- operations ----
    void SavePayment(const QString& ticketNo, const QString& methodCode, const QString& label, double amount);
    void AddPaymentLine(const QString& ticketNo, const QString& methodCode, const QString& label, double amount);
    void RefreshSelectorValue();
    void CheckLoyalty() { points_.Check(*receipt_); }

    // The handlers of the buttons.
    void BtnPayment_OnClick(const std::shared_ptr<PaymentMethod>& method);
    void BtnDeletePayment_Click(const QString& entryId);
    void RendreMonnaie();
    void BtnOpenCashDrawerClicked();

    // ---- terminal ----
    // Whether a terminal request is under way (its wait dialog or one of its questions is up).
    bool TerminalBusy() const override { return terminal_->Busy(); }
    const TpeWaitDialogVM& WaitDialog() const { return terminal_->WaitDialog(); }
    // Whether the terminal answered while a question about its request is up (the answer then
    // waits for the question's outcome).
    bool TerminalAnswerHeld() const { return terminal_->AnswerHeld(); }
    QCoro::Task<void> ManualTPEValidation() { return terminal_->ManualValidation(); }
    QCoro::Task<void> CancelTPERequest() { return terminal_->CancelRequest(); }

    // ---- validation (TicketFinishing) ----
    // Each keeps the screen while it runs (a validated ticket is printed even when the till has
    // moved on meanwhile); the finishing checks the order screen.
    QCoro::Task<void> ValidateTicket();
    QCoro::Task<void> PrintTicket(bool syncRequired);
    QCoro::Task<void> PrintDialog_printDialogConfirmResult(PrintDialogConfirmResultEventArgs args);

    // ---- IFinishingScreen ----
    std::shared_ptr<CashRegisterReceiptHeader> Ticket() const override { return receipt_; }
    void SetTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket) override
    {
        if (ticket) receipt_ = std::move(ticket);
    }
    bool ChangeDue() const override { return RendreMonnaieEnabled(); }
    void GiveChange() override { GiveChange(LeftToPay()); }
    void SetValidating(bool enabled) override;
    void RefreshData() override;

    // QML entries: each catches and shows what fails.
    Q_INVOKABLE void pay(const QString& methodId);
    Q_INVOKABLE void deletePayment(const QString& entryId);
    Q_INVOKABLE void rendreMonnaie();
    Q_INVOKABLE void openCashDrawer();
    Q_INVOKABLE void validateTicket();
    // The page was shown: the keypad proposes what is left.
    Q_INVOKABLE void navigatedTo();

Q_SIGNALS:
    void TicketIdChanged();
    void TxtAmountChanged();
    void LeftToPayChanged();
    void PaymentAmountStringChanged();
    void LeftToPayTitleChanged();
    void EnableButtonsChanged();
    void RendreMonnaieEnabledChanged();
    void BtnRendreMonnaieVisibilityChanged();
    void RendreMonnaieDescriptionChanged();
    void BtnOpenCashDrawerVisibilityChanged();
    void ValidateTicketEnabledChanged();
    void IsValidatingEnabledChanged();

private:
    bool HasRight(PermissionTypes right) const { return parts_.finishing.store->HasRight(right); }
    // Runs the work of a QML entry; what fails is shown.
    void Guarded(const std::function<void()>& work);
    void Error(const QString& text) const { parts_.finishing.dialogs->Error(text); }
    // Gives back `left` (below 0): the first cash payment that covers it is reduced, else a cash
    // refund line is added.
    void GiveChange(double left);
    // A typed amount pays a sale and refunds a return.
    double SignedAmount(double amount) const { return receipt_->TotalAmount > 0 ? amount : -amount; }
    void ZeroTotalWarning();
    void RefreshLists();

    IOrderPage* orderPage_;
    QPointer<QObject> orderPageAlive_;
    std::shared_ptr<CashRegisterReceiptHeader> receipt_;
    std::unique_ptr<Selector> selector_;
    PaymentScreenParts parts_;
    bool isValidatingEnabled_ = true;
    PaymentPoints points_;
    std::unique_ptr<PaymentEntryList> payments_ = std::make_unique<PaymentEntryList>();
    std::unique_ptr<PaymentMethodList> methods_ = std::make_unique<PaymentMethodList>();

    std::unique_ptr<TerminalPayment> terminal_;
    std::unique_ptr<TicketFinishing> finishing_;
};

// The payment screen for the composition root: provides PaymentPageMaker, which makes the view
// model for an order screen and its ticket (orderPage.receiptPage()->receipt()) with the
// program's parts (InstalledPaymentParts).
void ProvidePaymentPage(Context& ctx);
