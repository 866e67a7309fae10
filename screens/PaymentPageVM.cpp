#include "PaymentPageVM.h"

#include "ActionFactory.h"
#include "ActivityLog.h"
#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Config.h"
#include "Contact.h"
#include "DataSync.h"
#include "DialogHost.h"
#include "Formatting.h"
#include "InvoicePrinting.h"
#include "Item.h"
#include "Loyalty.h"
#include "MainPage.h"
#include "NetworkState.h"
#include "ORCRealmConfig.h"
#include "OrderAction.h"
#include "PaymentMethod.h"
#include "Query.h"
#include "Rounding.h"
#include "SalesPerson.h"
#include "ScreenServices.h"
#include "Selector.h"
#include "TerminalPayment.h"
#include "TicketValidation.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

#include <QLocale>

#include <cmath>

using Store::Field;

namespace {

using H = CashRegisterReceiptHeader;
using E = CashRegisterEntries;

namespace Texts {
const QString LeftToPay = QStringLiteral("Reste à payer");
const QString LeftToGiveBack = QStringLiteral("Reste à rendre");
const QString GiveChange = QStringLiteral("RENDRE MONNAIE");
const QString AlreadyValidated = QStringLiteral("Ce ticket a déjà été validé.");
const QString NoChangeLeft = QStringLiteral("Il n'y a plus de monnaie à rendre.");
const QString TerminalStillAnswering = QStringLiteral(
    "Le terminal de paiement n'a pas encore répondu : attendez sa réponse avant de valider le ticket.");
const QString AlreadyValidatedAndPaid = QStringLiteral("Ce ticket a déjà été validé et entièrement payé.");
const QString NoSalutation = QStringLiteral("Le contact sur ce ticket n'a pas de civilité renseigné.\nVeuillez "
                                            "modifier le contact pour lui sélectionner une civilité.");
const QString UnknownItem = QStringLiteral(
    "Veuillez contrôler les lignes, au moins un article n'est pas reconnu dans les lignes du ticket :\n\n");
const QString UnknownItemTitle = QStringLiteral("Erreur article non reconnu");
const QString PartlyPaid = QStringLiteral(
    "Le ticket n'est pas intégralement payé. Êtes-vous sûr de vouloir continuer ?");
const QString Confirmation = QStringLiteral("Confirmation");
} // namespace Texts

QString Money(double amount)
{
    return Tools::FormatToMonetary(amount);
}

QString CurrencySymbol()
{
    const auto symbol = CashRegister::GetSelectedCurrencySymbol();
    return symbol && !symbol->isEmpty() ? *symbol : QStringLiteral("€");
}

std::shared_ptr<SalesPerson> SignedIn()
{
    try {
        return MainPage::ConnectedPerson();
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool HasRight(PermissionTypes right)
{
    const auto person = SignedIn();
    return person && person->HasPermission(right);
}

void NoRight()
{
    Tools::DetailedError(Config::noPermissionAction, QString(), Config::noPermissionActionTitle);
}

// The stored entries of a ticket's payments, by its number or its key.
std::vector<std::shared_ptr<E>> PaymentsOf(const H& ticket)
{
    return E::TicketPaymentEntries(ticket.No, ticket.Id);
}

bool HasPointsPayment(const H& ticket, const QString& pointsCode)
{
    if (pointsCode.isEmpty()) return false;
    for (const auto& entry : PaymentsOf(ticket))
        if (entry->EntryType == GetEnumName(EntryTypeCodes::Payment) && entry->Payment_Method_Code == pointsCode)
            return true;
    return false;
}

// A number typed on the keypad, in the user's locale (or with a point).
std::optional<double> ReadAmount(const QString& text)
{
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok) value = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return RoundHalfAwayFromZero(value, 2);
}

bool IsTerminal(const PaymentMethod& method)
{
    return method.Module == PaymentMethod::ModuleCaisseAPSerial || method.Module == PaymentMethod::ModuleCaisseAPTcp;
}

// Work started from a button: a failure is shown, never lost.
void ShowFailure(const std::exception& e)
{
    Tools::SimpleError(QString::fromUtf8(e.what()));
}

} // namespace

// ---- construction ----

PaymentPageVM::PaymentPageVM(IOrderPage& orderPage, std::shared_ptr<H> ticket, QObject* parent)
    : BaseViewModel(parent),
      orderPage_(&orderPage),
      orderPageAlive_(dynamic_cast<QObject*>(&orderPage)),
      receipt_(std::move(ticket)),
      selector_(std::make_unique<Selector>()),
      ledger_(StoreTerminalLedger())
{
    if (!receipt_) throw std::invalid_argument("The payment screen needs a ticket");
    if (!orderPageAlive_) throw std::invalid_argument("The payment screen's order screen is a QObject");
    terminal_ = std::make_unique<TerminalPayment>(
        WindowTerminalDialogs(), ledger_, TpeRequests(),
        [this](const QString& ticketNo, const QString& methodCode, const QString& label, double amount) {
            SavePayment(ticketNo, methodCode, label, amount);
        });
    selector_->Init(SelectorHosts::Payment());
    CheckLoyalty();
    RefreshData();
}

PaymentPageVM::~PaymentPageVM()
{
    // First, while the screen is whole: a request still running is handed over to the store.
    terminal_.reset();
}

QString PaymentPageVM::TicketId() const
{
    return receipt_->No;
}

void PaymentPageVM::SetTicketId(const QString& value)
{
    const auto found = ORCRealmConfig::realm()->All<H>().Where(Field(&H::No) == value).First();
    if (!found) return;
    receipt_ = found;
    OnPropertyChanged(QStringLiteral("TicketId"));
}

// ---- computed ----

std::vector<std::shared_ptr<E>> PaymentPageVM::PaymentsList() const
{
    return PaymentsOf(*receipt_);
}

double PaymentPageVM::LeftToPay() const
{
    double paid = 0;
    for (const auto& entry : PaymentsList()) paid += entry->Amount;
    return RoundHalfAwayFromZero(receipt_->TotalAmountInclVAT - paid, 2);
}

QString PaymentPageVM::TxtAmount() const
{
    return Money(receipt_->TotalAmountInclVAT);
}

QString PaymentPageVM::PaymentAmountString() const
{
    return Money(LeftToPay());
}

QString PaymentPageVM::AmountLeftText() const
{
    return Money(std::fabs(LeftToPay()));
}

QString PaymentPageVM::LeftToPayTitle() const
{
    return LeftToPay() >= 0 ? Texts::LeftToPay : Texts::LeftToGiveBack;
}

bool PaymentPageVM::EnableButtons() const
{
    const double left = LeftToPay();
    return (isValidatingEnabled_ && left > 0) || (receipt_->TotalAmountInclVAT < 0 && left < 0);
}

bool PaymentPageVM::RendreMonnaieEnabled() const
{
    return !receipt_->Validated && isValidatingEnabled_ && LeftToPay() < 0 && receipt_->TotalAmountInclVAT > 0;
}

QString PaymentPageVM::RendreMonnaieDescription() const
{
    const double left = LeftToPay();
    return left >= 0 ? Texts::GiveChange : QStringLiteral("RENDRE ") + Money(std::fabs(left));
}

bool PaymentPageVM::BtnOpenCashDrawerVisibility() const
{
    return PaymentMethod::AnyCashDrawerModule() && !RendreMonnaieEnabled();
}

bool PaymentPageVM::ValidateTicketEnabled() const
{
    bool anyItem = false;
    for (const auto& line : receipt_->GetNonDeletedLines())
        if (line->Type == ReceiptLineTypeTexts::Item) anyItem = true;
    return anyItem && (receipt_->TotalAmountInclVAT != 0 || HasRight(PermissionTypes::PostZeroValueReceipt));
}

std::vector<std::shared_ptr<PaymentMethod>> PaymentPageVM::PaymentMethodsList()
{
    auto db = ORCRealmConfig::realm();
    auto methods = db->All<PaymentMethod>()
                       .Where(Field(&PaymentMethod::CashRegisterCode) == receipt_->CashRegisterCode)
                       .OrderBy(&PaymentMethod::Code)
                       .ToList();
    if (receipt_->Validated && LeftToPay() == 0) return methods;
    std::vector<std::shared_ptr<PaymentMethod>> shown;
    for (const auto& method : methods) {
        if (!pointsMethodCode_.isEmpty() && method->Code == pointsMethodCode_) {
            if (customerMaxInPoints_ <= 0 || receipt_->TotalAmountInclVAT <= 0 || payableInPoints_ <= 0) continue;
            const double max = std::min(payableInPoints_, customerMaxInPoints_);
            const QString label = method->Libelle + QStringLiteral("\n(Max: ") + Fmt::Number(max) + CurrencySymbol()
                + QStringLiteral(")");
            if (method->LibelleList != label) db->Write([&] { method->LibelleList = label; });
        }
        shown.push_back(method);
    }
    return shown;
}

QVariantList PaymentPageVM::PaymentsModel() const
{
    QVariantList list;
    for (const auto& entry : PaymentsList()) {
        QVariantMap row;
        row[QStringLiteral("id")] = entry->Id;
        row[QStringLiteral("description")] = entry->Description;
        row[QStringLiteral("method")] = entry->Payment_Method_Code;
        row[QStringLiteral("amount")] = Money(entry->Amount);
        row[QStringLiteral("type")] = entry->EntryTypeStr();
        row[QStringLiteral("deletable")] = !entry->validated && !(receipt_->Validated && !entry->postPaid);
        list.push_back(row);
    }
    return list;
}

QVariantList PaymentPageVM::PaymentMethodsModel()
{
    QVariantList list;
    const bool active = !(receipt_->Validated && LeftToPay() == 0);
    for (const auto& method : PaymentMethodsList()) {
        QVariantMap row;
        row[QStringLiteral("id")] = method->Id;
        row[QStringLiteral("code")] = method->Code;
        const bool points = !pointsMethodCode_.isEmpty() && method->Code == pointsMethodCode_;
        row[QStringLiteral("label")] = points && !method->LibelleList.isEmpty() ? method->LibelleList : method->Libelle;
        row[QStringLiteral("active")] = active;
        list.push_back(row);
    }
    return list;
}

// ---- refreshes ----

void PaymentPageVM::RefreshData()
{
    for (const char* name : {"RendreMonnaieDescription", "RendreMonnaieEnabled", "ValidateTicketEnabled", "LeftToPay",
                             "PaymentAmountString", "LeftToPayTitle", "TxtAmount", "PaymentsList", "EnableButtons",
                             "BtnOpenCashDrawerVisibility", "BtnRendreMonnaieVisibility", "PaymentMethodsList"})
        OnPropertyChanged(QString::fromLatin1(name));
    ZeroTotalWarning();
}

void PaymentPageVM::ZeroTotalWarning()
{
    // Only a ticket of total 0 is concerned: it may be validated with the right only.
    if (receipt_->TotalAmountInclVAT != 0) return;
    if (HasRight(PermissionTypes::PostZeroValueReceipt)) return;
    Tools::SimpleError(Fmt::Format(Config::PostZeroValueReceiptError, {CurrencySymbol()}));
}

void PaymentPageVM::RefreshSelectorValue()
{
    const QString text = Fmt::Format(u"{0:N2}", {std::fabs(LeftToPay())});
    selector_->SetInitialValue(text);
    selector_->SetSelectorValue(text);
}

void PaymentPageVM::CheckLoyalty()
{
    const LoyaltyLimits limits = LoyaltyLimits::Of(*receipt_);
    pointsMethodCode_ = limits.pointsMethodCode;
    payableInPoints_ = limits.payableAmountInclVAT;
    customerMaxInPoints_ = limits.customerMaxAmount;
    if (pointsMethodCode_.isEmpty()) return;
    // Lines taken off the ticket are not sold: points never pay for them.
    for (const auto& link : receipt_->Lines) {
        const auto* line = link.get();
        if (!line || !line->IsDeleted || line->Type != ReceiptLineTypeTexts::Item) continue;
        const auto* item = line->Item.get();
        if (item && item->PayableInPoints) payableInPoints_ -= line->AmountInclVAT();
    }
}

void PaymentPageVM::navigatedTo()
{
    RefreshSelectorValue();
    selector_->SetFocus();
    RefreshData();
}

void PaymentPageVM::SetValidating(bool enabled)
{
    isValidatingEnabled_ = enabled;
    OnPropertyChanged(QStringLiteral("IsValidatingEnabled"));
    OnPropertyChanged(QStringLiteral("EnableButtons"));
    OnPropertyChanged(QStringLiteral("RendreMonnaieEnabled"));
    OnPropertyChanged(QStringLiteral("BtnRendreMonnaieVisibility"));
}

// ---- payments ----

void PaymentPageVM::SavePayment(const QString& ticketNo, const QString& methodCode, const QString& label, double amount)
{
    AddPaymentLine(ticketNo, methodCode, label, amount);
    CheckLoyalty();
    RefreshSelectorValue();
    RefreshData();
    selector_->SetFocus();
}

void PaymentPageVM::AddPaymentLine(const QString& ticketNo, const QString& methodCode, const QString& label,
                                   double amount)
{
    ledger_->AddPayment(ticketNo, methodCode, label, amount, QString());
    OnPropertyChanged(QStringLiteral("PaymentsList"));
}

double PaymentPageVM::SignedAmount(double amount) const
{
    return receipt_->TotalAmount > 0 ? amount : -amount;
}

void PaymentPageVM::BtnPayment_OnClick(const std::shared_ptr<PaymentMethod>& method)
{
    if (!method) return;
    if (receipt_->Validated && LeftToPay() == 0) return; // the buttons do nothing then
    if (TerminalBusy()) return;                          // one terminal request at a time
    const QString text = selector_->SelectorValue().trimmed();
    if (text.isEmpty()) return;
    const auto typed = ReadAmount(text);
    if (!typed) {
        Tools::SimpleError(Selector::NotANumber);
        return;
    }
    const double amount = *typed;
    const QString ticketNo = receipt_->No;

    if (IsTerminal(*method)) {
        terminal_->Start(ticketNo, method->Id, SignedAmount(amount));
        return;
    }
    if (!pointsMethodCode_.isEmpty() && method->Code == pointsMethodCode_ && receipt_->TotalAmount != 0) {
        CheckLoyalty();
        const LoyaltyLimits limits = LoyaltyLimits::Of(*receipt_);
        LoyaltyLimits capped = limits;
        capped.payableAmountInclVAT = payableInPoints_;
        const auto payment = capped.PointsPayment(amount);
        switch (payment.refusal) {
        case LoyaltyLimits::Refusal::InsufficientPoints: {
            const auto* contact = receipt_->Contact.get();
            const auto customer = contact ? LoyaltyCustomer::GetLoyaltyCustomer(contact->CustomerNo) : nullptr;
            const double max = customer ? customer->loyaltyMaxPayableAmount : 0;
            Tools::SimpleError(Fmt::Format(Config::NotEnoughLoyaltyMessage, {Fmt::Number(max), CurrencySymbol()}));
            return;
        }
        case LoyaltyLimits::Refusal::NothingPayable: Tools::SimpleError(Config::NoItemAvailableLoyaltyMessage); return;
        case LoyaltyLimits::Refusal::None: break;
        }
        SavePayment(ticketNo, method->Code, method->Libelle, payment.amount);
        return;
    }
    method->TryOpenCashDrawer(false);
    SavePayment(ticketNo, method->Code, method->Libelle, SignedAmount(amount));
}

void PaymentPageVM::BtnDeletePayment_Click(const QString& entryId)
{
    if (entryId.isEmpty()) return;
    auto db = ORCRealmConfig::realm();
    const auto entry = db->Find<E>(entryId);
    if (!entry) return;
    // A payment of a validated ticket stays, except one taken afterwards and not validated yet.
    if (entry->validated || (receipt_->Validated && !entry->postPaid)) return;
    db->Write([&] { db->Remove(entry); });
    CheckLoyalty();
    RefreshSelectorValue();
    RefreshData();
    selector_->SetFocus();
}

void PaymentPageVM::RendreMonnaie()
{
    if (receipt_->Validated) {
        Tools::SimpleError(Texts::AlreadyValidated);
        return;
    }
    const double left = LeftToPay();
    if (left == 0) {
        Tools::SimpleError(Texts::NoChangeLeft);
        return;
    }
    GiveChange(left);
    selector_->SetFocus();
}

void PaymentPageVM::GiveChange(double left)
{
    const auto selected = CashRegister::GetCashRegisterSelected();
    const QString cashCode = selected ? selected->CashPaymentMethodCode : QString();
    bool covered = false;
    auto db = ORCRealmConfig::realm();
    for (const auto& entry : PaymentsList()) {
        if (entry->Payment_Method_Code == cashCode && entry->Amount >= std::fabs(left)) {
            db->Write([&] { entry->Amount = RoundHalfAwayFromZero(entry->Amount + left, 2); });
            covered = true;
            break;
        }
    }
    if (!covered) AddPaymentLine(receipt_->No, cashCode, Remboursement, left);
    RefreshSelectorValue();
    RefreshData();
}

void PaymentPageVM::BtnOpenCashDrawerClicked()
{
    PaymentMethod::GetPaymentWithCashDrawer()->TryOpenCashDrawer(true);
}

// ---- validation ----

void PaymentPageVM::pay(const QString& methodId)
{
    try {
        const auto method = ORCRealmConfig::realm()->Find<PaymentMethod>(methodId);
        BtnPayment_OnClick(method);
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

void PaymentPageVM::deletePayment(const QString& entryId)
{
    try {
        BtnDeletePayment_Click(entryId);
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

void PaymentPageVM::rendreMonnaie()
{
    try {
        RendreMonnaie();
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

void PaymentPageVM::openCashDrawer()
{
    try {
        BtnOpenCashDrawerClicked();
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

void PaymentPageVM::validateTicket()
{
    Async::Start(ValidateTicket());
}

QCoro::Task<void> PaymentPageVM::ValidateTicket()
{
    auto keep = weak_from_this().lock();
    QPointer<PaymentPageVM> self(this);
    if (!isValidatingEnabled_) co_return;
    bool disabled = false;
    try {
        if (E::ClosingRequired()) {
            Tools::SimpleError(Config::ClosingMandatory);
            co_return;
        }
        // A cancelled card request may still be approved (the card charged): its payment comes
        // before the ticket is validated.
        if (TerminalBusy()) {
            Tools::SimpleError(Texts::TerminalStillAnswering);
            co_return;
        }
        // An overpaid ticket is paid: its change is given before it is validated (as the change
        // button gives it), so that the entries hold what the drawer keeps.
        const bool changeDue = RendreMonnaieEnabled();
        const double left = changeDue ? 0 : LeftToPay();
        if (left != 0 && !HasRight(PermissionTypes::PostPartiallyPaidReceipt)) {
            NoRight();
            co_return;
        }
        if (receipt_->TotalAmountInclVAT == 0 && !HasRight(PermissionTypes::PostZeroValueReceipt)) {
            NoRight();
            co_return;
        }
        syncRequired_ = false;
        const auto pointsCode = LoyaltySetup::GetPaymentMethodCodePoints();
        if (LoyaltySetup::IsLoyaltyEnabled() && pointsCode && HasPointsPayment(*receipt_, *pointsCode)) {
            syncRequired_ = true;
            if (!Platform::Network().InternetAvailable()) {
                Tools::SimpleError(Config::noNetworkConnection);
                co_return;
            }
        }
        const std::shared_ptr<::Contact> contact = receipt_->Contact.Shared();
        if (contact && !Tools::CheckEmail(contact->EMail)) {
            Tools::SimpleError(Fmt::Format(Config::ContactEmailIncorrect, {contact->EMail}));
            co_return;
        }
        if (receipt_->Validated && receipt_->fullyPaid) {
            Tools::SimpleError(Texts::AlreadyValidatedAndPaid);
            co_return;
        }
        if (contact && contact->SalutationCode.isEmpty() && (contact->No.isEmpty() || contact->CustomerNo.isEmpty())) {
            Tools::SimpleError(Texts::NoSalutation);
            co_return;
        }
        for (const auto& line : receipt_->GetNonDeletedLines()) {
            if (line->Type == ReceiptLineTypeTexts::Item && !line->Item.get()) {
                Tools::DetailedError(Texts::UnknownItem + line->Description + QStringLiteral("\n") + line->LineDesc(),
                                     QString(), Texts::UnknownItemTitle);
                co_return;
            }
        }
        SetValidating(false);
        disabled = true;
        if (changeDue) GiveChange(LeftToPay());
        if (left != 0) {
            const bool yes = co_await Tools::CheckYesNo(Texts::PartlyPaid, Texts::Confirmation);
            // The order screen left meanwhile: the sale is left open, nothing validated.
            if (!self || !OrderPage()) co_return;
            if (!yes) {
                SetValidating(true);
                co_return;
            }
        }
        const auto selected = CashRegister::GetCashRegisterSelected();
        if (selected && !selected->profileQuestionnaireCode.isEmpty() && contact
            && contact->No != selected->defaultContactNo) {
            const QString code = selected->profileQuestionnaireCode;
            const QString contactId = contact->Id;
            const ProfileQuestionnaireStep step = Services::Get<ProfileQuestionnaireStep>();
            std::function<bool()> wanted = [self] { return self && self->OrderPage(); };
            co_await step(code, contactId, wanted);
            if (!self || !OrderPage()) co_return;
        }
        const bool sync = syncRequired_;
        co_await PrintTicket(sync);
    } catch (const std::exception& e) {
        if (self) {
            Tools::HideSync();
            ShowFailure(e);
            if (disabled) SetValidating(true);
        }
    }
}

QCoro::Task<void> PaymentPageVM::PrintTicket(bool syncRequired)
{
    QPointer<PaymentPageVM> self(this);
    const auto host = Tools::DialogHost();
    std::optional<PrintDialogConfirmResultEventArgs> confirmed;
    if (host) {
        auto vm = std::make_shared<PrintDialogVM>(receipt_->No, PrintDialogVM::DocumentKind::Ticket, syncRequired);
        connect(vm.get(), &PrintDialogVM::printDialogConfirmResult, this,
                [&confirmed](const PrintDialogConfirmResultEventArgs& args) { confirmed = args; });
        ContentDialogRequest request{PrintDialogVM::Source(), ContentDialogTypes::printing, vm};
        co_await host->ShowContentDialog(request);
        if (!self) co_return;
        disconnect(vm.get(), nullptr, this, nullptr);
        // The order screen left while the options were up: nothing is validated.
        if (!OrderPage()) co_return;
    }
    if (!confirmed) {
        SetValidating(true);
        co_return;
    }
    co_await PrintDialog_printDialogConfirmResult(std::move(*confirmed));
}

QCoro::Task<void> PaymentPageVM::PrintDialog_printDialogConfirmResult(PrintDialogConfirmResultEventArgs args)
{
    QPointer<PaymentPageVM> self(this);
    bool leaving = false;
    try {
        co_await Finish(std::move(args));
        leaving = true;
    } catch (const std::exception& e) {
        if (self) {
            Tools::HideSync();
            ShowFailure(e);
        }
    }
    // A step that stopped the finishing leaves the screen usable.
    if (self && !leaving) SetValidating(true);
}

QCoro::Task<bool> PaymentPageVM::UpdateDataToPost()
{
    Tools::DisplaySync(Tools::Syncing, QString());
    bool ok = false;
    try {
        ok = co_await DataSync::UpdateOnlyDataToPost();
    } catch (const std::exception&) {
        ok = false;
    }
    Tools::HideSync();
    co_return ok;
}

namespace {
// Thrown to stop the finishing where it stands; its message has been shown.
struct FinishingStopped : std::runtime_error {
    FinishingStopped() : std::runtime_error("stopped") {}
};
} // namespace

QCoro::Task<void> PaymentPageVM::Finish(PrintDialogConfirmResultEventArgs args)
{
    auto keep = weak_from_this().lock();
    QPointer<PaymentPageVM> self(this);
    try {
        if (E::ClosingRequired()) {
            Tools::SimpleError(Config::ClosingMandatory);
            throw FinishingStopped();
        }
        const bool wasValidated = receipt_->Validated;
        const auto person = SignedIn();
        const bool counted = TicketValidation::Commit(*receipt_, person ? person->Code : QString());
        const QString id = receipt_->Id;
        QString no = receipt_->No;

        const auto selected = CashRegister::GetCashRegisterSelected();
        const bool realTime = selected && selected->realTimeSynchronization;
        if (args.syncRequired || realTime) {
            const bool posted = co_await UpdateDataToPost();
            if (!self) co_return;
            if (!posted) {
                const bool stored = co_await TicketValidation::StoredByServer(id);
                if (!self) co_return;
                // A ticket validated before keeps its number and waits for the next run: only
                // this validation is undone, never an earlier one.
                if (!stored && wasValidated) {
                    Tools::SimpleError(Config::TicketSyncNotOK);
                    throw FinishingStopped();
                }
                if (!stored) {
                    if (auto ticket = TicketValidation::FindTicket(id)) {
                        TicketValidation::Undo(*ticket, counted);
                        receipt_ = ticket;
                    }
                    RefreshData();
                    Tools::SimpleError(Config::TicketSyncNotOK);
                    throw FinishingStopped();
                }
            }
            // The posting may have renumbered the ticket or given it the server's key.
            if (auto ticket = TicketValidation::FindTicket(id)) receipt_ = ticket;
            no = receipt_->No;
        }

        for (const PrintingOptions option : args.printingOptions) {
            switch (option) {
            case PrintingOptions::DoNotPrint: break;
            case PrintingOptions::PrintTicket: {
                auto lines = co_await H::CreateReceipt(no);
                if (!self) co_return;
                H::PrintReceipt(std::move(lines));
                ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, no);
                break;
            }
            case PrintingOptions::PrintInvoice: {
                const bool posted = co_await UpdateDataToPost();
                if (!self) co_return;
                if (!posted) {
                    Tools::SimpleError(Config::TicketSyncNotOK);
                    throw FinishingStopped();
                }
                if (auto ticket = TicketValidation::FindTicket(id)) receipt_ = ticket;
                no = receipt_->No;
                // The invoice Business Central made of the ticket, fetched and opened.
                const QString postedId = receipt_->Id;
                const bool opened = co_await InvoicePrinting::PrintTicketInvoice(postedId, no, true);
                static_cast<void>(opened);
                if (!self) co_return;
                break;
            }
            case PrintingOptions::SendByEmailReceipt:
            case PrintingOptions::SendByEmailInvoice: {
                const auto code = option == PrintingOptions::SendByEmailReceipt ? SendByEmailCodes::receipt
                                                                                : SendByEmailCodes::invoice;
                if (auto ticket = TicketValidation::FindTicket(id)) receipt_ = ticket;
                TicketValidation::RequestEmail(*receipt_, code);
                break;
            }
            }
            // The printer needs a pause between two jobs; the event loop goes on meanwhile.
            co_await Time::Timers().Delay(Config::printCooldownTime);
            if (!self) co_return;
        }
        co_await RunWhatFollows(wasValidated);
    } catch (const FinishingStopped&) {
        if (self) SetValidating(true);
        co_return;
    }
}

QCoro::Task<void> PaymentPageVM::RunWhatFollows(bool wasValidated)
{
    const auto selected = CashRegister::GetCashRegisterSelected();
    if (selected && selected->logoutAfterTransaction) {
        // Nobody stays signed in after a sale; one who signed out meanwhile is not signed out again.
        if (!MainPage::ConnectedPersonId().isEmpty()) MainPage::Disconect();
        co_return;
    }
    // Left during the finishing (another page chosen, or signed out): that page stays.
    IOrderPage* page = OrderPage();
    if (!page) co_return;
    if (!wasValidated && selected) {
        const QString layout = selected->receiptKeyLayout;
        if (auto action = CashRegisterActions::GetTriggerAction(layout, LayoutTriggers::onAfterPostReceipt, true)) {
            IReceiptPage* pane = page->receiptPage();
            co_await action->Execute(page, pane);
            co_return;
        }
    }
    MainPage::DisplayReceiptsList();
}

// ---- the composition root's maker ----

void ProvidePaymentPage(Context& ctx)
{
    ctx.Provide(std::make_shared<PaymentPageMaker>([](IOrderPage& orderPage) -> std::shared_ptr<QObject> {
        IReceiptPage* pane = orderPage.receiptPage();
        auto ticket = std::dynamic_pointer_cast<H>(pane ? pane->receipt() : nullptr);
        if (!ticket) throw std::invalid_argument("The payment screen takes the order screen's ticket");
        return std::make_shared<PaymentPageVM>(orderPage, ticket);
    }));
}
