// The program's collaborators of the payment screen and its ticket finishing: the window's
// dialogs, the installed store with the signed-in session, the synchronisation's posting run, the
// card terminal, and the composition root's maker of the screen.
#include "PaymentPageVM.h"
#include "TicketFinishing.h"

#include "ActionFactory.h"
#include "ActivityLog.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Clock.h"
#include "Context.h"
#include "DataSync.h"
#include "DialogHost.h"
#include "InvoicePrinting.h"
#include "Loyalty.h"
#include "MainPage.h"
#include "Navigation.h"
#include "NetworkState.h"
#include "ORCRealmConfig.h"
#include "OrderAction.h"
#include "ScreenServices.h"
#include "TicketServices.h"
#include "TicketValidation.h"
#include "ToolsDialogs.h"

namespace {

using H = CashRegisterReceiptHeader;

// Passes the sale's messages on to Tools and holds no state of its own. The yes/no question is
// awaited, so its caller resumes only with an answer; the other calls return as soon as the Tools
// function does.
class WindowDialogs final : public ISaleDialogs {
public:
    void Error(QString text) override { Tools::SimpleError(text); }
    void DetailedError(QString text, QString title) override { Tools::DetailedError(text, QString(), title); }
    QCoro::Task<bool> AskYesNo(QString question, QString title) override
    {
        const bool yes = co_await Tools::CheckYesNo(question, title);
        co_return yes;
    }
    void ShowSync() override { Tools::DisplaySync(Tools::Syncing, QString()); }
    void HideSync() override { Tools::HideSync(); }
};

// Turns a failed session lookup into null, so that callers test one pointer instead of catching.
// Exceptions not derived from std::exception still pass through.
std::shared_ptr<SalesPerson> SignedIn()
{
    try {
        return MainPage::ConnectedPerson();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Answers the finishing's questions by forwarding them to the store, session, register and loyalty
// code. It caches nothing, so two calls during one sale can differ, for instance when the user
// signs out in between.
class InstalledStore final : public IFinishingStore {
public:
    bool ClosingRequired() override { return CashRegisterEntries::ClosingRequired(); }
    bool AnyoneSignedIn() override { return !MainPage::ConnectedPersonId().isEmpty(); }
    QString SignedInCode() override
    {
        const auto person = SignedIn();
        return person ? person->Code : QString();
    }
    bool HasRight(PermissionTypes right) override
    {
        const auto person = SignedIn();
        // With nobody signed in every right is refused, because the null person ends the test
        // first.
        return person && person->HasPermission(right);
    }
    QString LoyaltyPointsMethod() override
    {
        // An empty code stands both for loyalty switched off and for a setup without a points
        // method; the caller cannot tell them apart.
        if (!LoyaltySetup::IsLoyaltyEnabled()) return {};
        return LoyaltySetup::GetPaymentMethodCodePoints().value_or(QString());
    }
    bool HasPayment(const CashRegisterReceiptHeader& ticket, const QString& methodCode) override
    {
        // Both tests are needed: an entry of another type can carry the same method code and must
        // not count as a payment.
        for (const auto& entry : CashRegisterEntries::TicketPaymentEntries(ticket.No, ticket.Id))
            if (entry->EntryType == GetEnumName(EntryTypeCodes::Payment) && entry->Payment_Method_Code == methodCode)
                return true;
        return false;
    }
    FinishingRegister Register() override
    {
        // Without a selected register the caller gets the default values of FinishingRegister and
        // no error.
        FinishingRegister rules;
        if (const auto selected = CashRegister::GetCashRegisterSelected()) {
            rules.realTimeSynchronization = selected->realTimeSynchronization;
            rules.logoutAfterTransaction = selected->logoutAfterTransaction;
            rules.receiptKeyLayout = selected->receiptKeyLayout;
            rules.profileQuestionnaireCode = selected->profileQuestionnaireCode;
            rules.defaultContactNo = selected->defaultContactNo;
            rules.cashPaymentMethodCode = selected->CashPaymentMethodCode;
        }
        return rules;
    }
    bool Commit(CashRegisterReceiptHeader& ticket, const QString& salespersonCode) override
    {
        return TicketValidation::Commit(ticket, salespersonCode);
    }
    void Undo(CashRegisterReceiptHeader& ticket, bool statisticsCounted) override
    {
        TicketValidation::Undo(ticket, statisticsCounted);
    }
    std::shared_ptr<CashRegisterReceiptHeader> FindTicket(const QString& id) override
    {
        return TicketValidation::FindTicket(id);
    }
    void LogReceiptPrinted(const QString& ticketNo) override
    {
        ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, ticketNo);
    }
    std::shared_ptr<OrderAction> AfterSaleAction(const QString& keyLayout) override
    {
        return CashRegisterActions::GetTriggerAction(keyLayout, LayoutTriggers::onAfterPostReceipt, true);
    }
};

// Shows the print dialog through the dialog host and turns its confirm signal into an awaited
// answer. A missing host and a dialog closed without confirming both give nullopt.
class HostOptions final : public ITicketPrintOptions {
public:
    explicit HostOptions(std::shared_ptr<IDialogHost> host) : host_(std::move(host)) {}
    QCoro::Task<std::optional<PrintDialogConfirmResultEventArgs>> Ask(QString ticketNo, bool syncRequired) override
    {
        // The coroutine keeps its own reference to the host, so the host outlives the wait even if
        // this object is destroyed meanwhile.
        const auto host = host_;
        if (!host) co_return std::nullopt;
        auto vm = std::make_shared<PrintDialogVM>(ticketNo, PrintDialogVM::DocumentKind::Ticket, syncRequired);
        // The answer lives in shared storage that the signal handler also owns, so a late signal
        // never writes into a finished coroutine frame. If the dialog confirms more than once, the
        // last answer before the wait ends is used.
        auto confirmed = std::make_shared<std::optional<PrintDialogConfirmResultEventArgs>>();
        QObject::connect(vm.get(), &PrintDialogVM::printDialogConfirmResult, vm.get(),
                         [confirmed](const PrintDialogConfirmResultEventArgs& args) { *confirmed = args; });
        ContentDialogRequest request{PrintDialogVM::Source(), ContentDialogTypes::printing, vm};
        co_await host->ShowContentDialog(request);
        // Read only after the wait: before it, the optional is still empty.
        std::optional<PrintDialogConfirmResultEventArgs> answer = *confirmed;
        co_return answer;
    }

private:
    std::shared_ptr<IDialogHost> host_;
};

// Joins the finishing to the synchronisation, the ticket validation and the invoice printing. The
// three awaited calls hand back the bool of the function they wait for; RequestEmail returns at
// once without a result.
class SyncPosting final : public ITicketPosting {
public:
    QCoro::Task<bool> PostWaiting() override
    {
        const bool ok = co_await DataSync::UpdateOnlyDataToPost();
        co_return ok;
    }
    QCoro::Task<bool> StoredByServer(QString ticketId) override
    {
        const bool stored = co_await TicketValidation::StoredByServer(ticketId);
        co_return stored;
    }
    void RequestEmail(CashRegisterReceiptHeader& ticket, SendByEmailCodes code) override
    {
        TicketValidation::RequestEmail(ticket, code);
    }
    QCoro::Task<bool> PrintInvoice(QString ticketId, QString ticketNo) override
    {
        const bool opened = co_await InvoicePrinting::PrintTicketInvoice(ticketId, ticketNo, true);
        co_return opened;
    }
};

} // namespace

std::shared_ptr<ISaleDialogs> WindowSaleDialogs()
{
    return std::make_shared<WindowDialogs>();
}

std::shared_ptr<IFinishingStore> StoreFinishing()
{
    return std::make_shared<InstalledStore>();
}

std::shared_ptr<ITicketPrintOptions> HostPrintOptions(std::shared_ptr<IDialogHost> host)
{
    return std::make_shared<HostOptions>(std::move(host));
}

std::shared_ptr<ITicketPosting> SyncTicketPosting()
{
    return std::make_shared<SyncPosting>();
}

PaymentScreenParts InstalledPaymentParts(Context& ctx)
{
    PaymentScreenParts parts;
    // A reference into parts, so the assignments below fill the struct that is returned.
    FinishingParts& finishing = parts.finishing;
    // The host may be null here; HostOptions then answers nullopt instead of failing.
    finishing.printOptions = HostPrintOptions(ctx.Find<IDialogHost>());
    finishing.dialogs = WindowSaleDialogs();
    // A plain pointer to the context's navigation: the context must outlive every screen made with
    // these parts.
    finishing.navigation = &ctx.Get<INavigation>();
    finishing.posting = SyncTicketPosting();
    finishing.store = StoreFinishing();
    finishing.receipts = ctx.Shared<ITicketReceipts>();
    finishing.timers = ctx.Find<ITimerFactory>();
    // Timers and network state have a system fallback, so a context without them still gives
    // usable parts. The navigation, the receipts and the questionnaire step have none here.
    if (!finishing.timers) finishing.timers = Time::SystemTimers();
    finishing.network = ctx.Find<INetworkState>();
    if (!finishing.network) finishing.network = Platform::SystemNetworkState();
    finishing.questionnaire = ctx.Shared<ProfileQuestionnaireStep>();
    parts.terminalDialogs = WindowTerminalDialogs();
    parts.terminalLedger = StoreTerminalLedger();
    parts.terminalRequests = TpeRequests();
    parts.db = ORCRealmConfig::realm();
    return parts;
}

void ProvidePaymentPage(Context& ctx)
{
    // The maker captures the context by reference and looks the parts up at each call, so a
    // service provided after this registration but before a screen is made is still found. The
    // context must outlive the maker.
    ctx.Provide(std::make_shared<PaymentPageMaker>([&ctx](IOrderPage& orderPage) -> std::shared_ptr<QObject> {
        IReceiptPage* pane = orderPage.receiptPage();
        // A missing pane, an empty pane and a document that is not a ticket all end as null here
        // and are refused by the throw below.
        auto ticket = std::dynamic_pointer_cast<H>(pane ? pane->receipt() : nullptr);
        if (!ticket) throw std::invalid_argument("The payment screen takes the order screen's ticket");
        // The screen must be owned by a shared_ptr, since it hands out references to itself
        // through enable_shared_from_this.
        return std::make_shared<PaymentPageVM>(orderPage, ticket, InstalledPaymentParts(ctx));
    }));
}
