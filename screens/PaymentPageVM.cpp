/*
 * Takes the payments of one ticket: it works out what is left to pay or give back, records
 * payments and change, and passes the validation on to TicketFinishing. The amount left is derived
 * from the stored payment entries, so a change is written to the store first and the keypad value,
 * list models and properties are refreshed from it afterwards. A method button leads to the card
 * terminal, to the points or to a direct entry; the first comes back later through a callback to
 * SavePayment. QML calls the lower-case entries, which turn exceptions into error messages.
 */
#include "PaymentPageVM.h"

#include "Async.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "Formatting.h"
#include "OrderAction.h"
#include "PaymentMethod.h"
#include "PaymentPoints.h"
#include "Query.h"
#include "Rounding.h"
#include "Selector.h"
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
} // namespace Texts

QString Money(double amount)
{
    return Tools::FormatToMonetary(amount);
}

// A number typed on the keypad, in the user's locale (or with a point).
std::optional<double> ReadAmount(const QString& text)
{
    // The user's locale goes first; if it rejects the text, a comma is read as a point. In a
    // French locale "12.5" fails the first reading and gives 12.5 in the second. Text that is no
    // finite number gives nullopt, and the result is rounded to cents.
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

} // namespace

// ---- construction ----

PaymentPageVM::PaymentPageVM(IOrderPage& orderPage, std::shared_ptr<H> ticket, PaymentScreenParts parts,
                             QObject* parent)
    : BaseViewModel(parent),
      orderPage_(&orderPage),
      orderPageAlive_(dynamic_cast<QObject*>(&orderPage)),
      receipt_(std::move(ticket)),
      selector_(std::make_unique<Selector>()),
      parts_(std::move(parts))
{
    // The checks come before the helpers are made, since these and the first refresh use the
    // ticket and the store at once.
    if (!receipt_) throw std::invalid_argument("The payment screen needs a ticket");
    if (!orderPageAlive_) throw std::invalid_argument("The payment screen's order screen is a QObject");
    if (!parts_.db || !parts_.terminalLedger) throw std::invalid_argument("The payment screen needs its store");
    finishing_ = std::make_unique<TicketFinishing>(*this, parts_.finishing);
    // The terminal answers after Start has returned, so its payment is recorded by this callback.
    // It captures the screen, which is why the destructor ends terminal_ explicitly.
    terminal_ = std::make_unique<TerminalPayment>(
        parts_.terminalDialogs, parts_.terminalLedger, parts_.terminalRequests,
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
    finishing_.reset();
}

void PaymentPageVM::SetTicketId(const QString& value)
{
    // An unknown number keeps the present ticket. Only TicketId is announced here; the amounts and
    // lists follow at the next RefreshData.
    const auto found = parts_.db->All<H>().Where(Field(&H::No) == value).First();
    if (!found) return;
    receipt_ = found;
    OnPropertyChanged(QStringLiteral("TicketId"));
}

// ---- computed ----

std::vector<std::shared_ptr<E>> PaymentPageVM::PaymentsList() const
{
    return E::TicketPaymentEntries(receipt_->No, receipt_->Id);
}

double PaymentPageVM::LeftToPay() const
{
    // Positive means the customer still owes, negative means money is to be handed back: a total
    // of 20 with 50 paid gives -30. Rounding to cents removes the residue of binary fractions, so
    // that other methods can compare the result with 0 exactly.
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
    // Payments are taken while a sale is not fully paid, or while a refund ticket is not fully
    // refunded. A total of -15 without payments leaves -15 and enables the buttons; a sale of 20
    // with 50 paid leaves -30 and does not, as only change is due.
    return (isValidatingEnabled_ && left > 0) || (receipt_->TotalAmountInclVAT < 0 && left < 0);
}

bool PaymentPageVM::RendreMonnaieEnabled() const
{
    // The positive total tells change from a refund: both have a negative amount left, but a
    // ticket of -15 is settled with the method buttons.
    return !receipt_->Validated && isValidatingEnabled_ && LeftToPay() < 0 && receipt_->TotalAmountInclVAT > 0;
}

QString PaymentPageVM::RendreMonnaieDescription() const
{
    const double left = LeftToPay();
    return left >= 0 ? Texts::GiveChange : QStringLiteral("RENDRE ") + Money(std::fabs(left));
}

bool PaymentPageVM::BtnOpenCashDrawerVisibility() const
{
    // The drawer button gives way while change can be given.
    return PaymentMethod::AnyCashDrawerModule() && !RendreMonnaieEnabled();
}

bool PaymentPageVM::ValidateTicketEnabled() const
{
    // A ticket needs at least one item line that is not deleted; lines of other types do not
    // count. A total of 0 also needs the right to post it.
    bool anyItem = false;
    for (const auto& line : receipt_->GetNonDeletedLines())
        if (line->Type == ReceiptLineTypeTexts::Item) anyItem = true;
    return anyItem && (receipt_->TotalAmountInclVAT != 0 || HasRight(PermissionTypes::PostZeroValueReceipt));
}

std::vector<std::shared_ptr<PaymentMethod>> PaymentPageVM::PaymentMethodsList() const
{
    auto methods = parts_.db->All<PaymentMethod>()
                       .Where(Field(&PaymentMethod::CashRegisterCode) == receipt_->CashRegisterCode)
                       .OrderBy(&PaymentMethod::Code)
                       .ToList();
    // A validated and settled ticket lists each method of its register, points included, since
    // RefreshLists makes the buttons inactive then. Otherwise a points method appears only if it
    // is offered for this total.
    if (receipt_->Validated && LeftToPay() == 0) return methods;
    std::vector<std::shared_ptr<PaymentMethod>> shown;
    for (const auto& method : methods)
        if (!points_.IsPointsMethod(*method) || points_.Offered(receipt_->TotalAmountInclVAT)) shown.push_back(method);
    return shown;
}

// ---- refreshes ----

void PaymentPageVM::RefreshData()
{
    // The list models are set before the properties are announced, so that bindings which react to
    // a signal find rows that match the amounts.
    RefreshLists();
    for (const char* name : {"RendreMonnaieDescription", "RendreMonnaieEnabled", "ValidateTicketEnabled", "LeftToPay",
                             "PaymentAmountString", "LeftToPayTitle", "TxtAmount", "EnableButtons",
                             "BtnOpenCashDrawerVisibility", "BtnRendreMonnaieVisibility"})
        OnPropertyChanged(QString::fromLatin1(name));
    ZeroTotalWarning();
}

void PaymentPageVM::RefreshLists()
{
    std::vector<PaymentEntryList::Row> payments;
    // The last value is the deletable flag and follows the same rule as BtnDeletePayment_Click;
    // change both together. On a validated ticket, only an entry with postPaid set and not yet
    // validated can go.
    for (const auto& entry : PaymentsList())
        payments.push_back({entry->Id, entry->Description, entry->Payment_Method_Code, Money(entry->Amount),
                            entry->EntryTypeStr(), !entry->validated && !(receipt_->Validated && !entry->postPaid)});
    payments_->SetRows(std::move(payments));
    std::vector<PaymentMethodList::Row> methods;
    // This is the condition under which BtnPayment_OnClick ignores a press, so the look of the
    // buttons and their effect agree.
    const bool active = !(receipt_->Validated && LeftToPay() == 0);
    for (const auto& method : PaymentMethodsList())
        methods.push_back({method->Id, method->Code, points_.Label(*method, receipt_->TotalAmountInclVAT), active});
    methods_->SetRows(std::move(methods));
}

void PaymentPageVM::ZeroTotalWarning()
{
    // Only a ticket of total 0 is concerned: it may be validated with the right only.
    if (receipt_->TotalAmountInclVAT != 0) return;
    if (HasRight(PermissionTypes::PostZeroValueReceipt)) return;
    Error(Fmt::Format(Config::PostZeroValueReceiptError, {SelectedCurrencySymbol()}));
}

void PaymentPageVM::RefreshSelectorValue()
{
    // The keypad proposes the amount without its sign: -15 left on a refund shows as 15.
    // BtnPayment_OnClick passes the typed number through SignedAmount before it is recorded or
    // sent to the terminal.
    const QString text = Fmt::Format(u"{0:N2}", {std::fabs(LeftToPay())});
    selector_->SetInitialValue(text);
    selector_->SetSelectorValue(text);
}

void PaymentPageVM::navigatedTo()
{
    RefreshSelectorValue();
    selector_->SetFocus();
    RefreshData();
}

void PaymentPageVM::SetValidating(bool enabled)
{
    // The flag is set before the signals go out, because EnableButtons and RendreMonnaieEnabled
    // read it when their bindings are evaluated again.
    isValidatingEnabled_ = enabled;
    // The buttons given back after a stopped validation show the ticket as it now stands.
    if (enabled) RefreshLists();
    for (const char* name : {"IsValidatingEnabled", "EnableButtons", "RendreMonnaieEnabled", "BtnRendreMonnaieVisibility"})
        OnPropertyChanged(QString::fromLatin1(name));
}

// ---- payments ----

void PaymentPageVM::SavePayment(const QString& ticketNo, const QString& methodCode, const QString& label, double amount)
{
    // The entry must be stored first, as all that follows reads the new remainder: with 5 paid on
    // a ticket of 20, the keypad then proposes 15.
    AddPaymentLine(ticketNo, methodCode, label, amount);
    CheckLoyalty();
    RefreshSelectorValue();
    RefreshData();
    selector_->SetFocus();
}

void PaymentPageVM::AddPaymentLine(const QString& ticketNo, const QString& methodCode, const QString& label,
                                   double amount)
{
    // Direct payments and change lines are written through the terminal's ledger too. Only the
    // lists are refreshed here; the keypad and the other properties are left to the callers.
    parts_.terminalLedger->AddPayment(ticketNo, methodCode, label, amount, QString());
    RefreshLists();
}

void PaymentPageVM::BtnPayment_OnClick(const std::shared_ptr<PaymentMethod>& method)
{
    if (!method) return;
    if (receipt_->Validated && LeftToPay() == 0) return; // the buttons do nothing then
    if (TerminalBusy()) return;                          // one terminal request at a time
    const QString text = selector_->SelectorValue().trimmed();
    // An empty keypad is ignored silently, while text that cannot be read as a number is reported.
    if (text.isEmpty()) return;
    const auto typed = ReadAmount(text);
    if (!typed) {
        Error(Selector::NotANumber);
        return;
    }
    const double amount = *typed;
    const QString ticketNo = receipt_->No;

    // Nothing is recorded yet on this path; the entry is made when the terminal helper calls back.
    // It is given the method's Id, whereas SavePayment takes the Code.
    if (IsTerminal(*method)) {
        terminal_->Start(ticketNo, method->Id, SignedAmount(amount));
        return;
    }
    // The points decide the amount to record, which may be refused with a text for the user. A
    // ticket whose TotalAmount is 0 skips this branch and is handled as a direct payment.
    if (points_.IsPointsMethod(*method) && receipt_->TotalAmount != 0) {
        const auto payment = points_.Pay(*receipt_, amount);
        if (payment.amount) SavePayment(ticketNo, method->Code, method->Libelle, *payment.amount);
        else Error(payment.refusal);
        return;
    }
    method->TryOpenCashDrawer(false);
    SavePayment(ticketNo, method->Code, method->Libelle, SignedAmount(amount));
}

void PaymentPageVM::BtnDeletePayment_Click(const QString& entryId)
{
    if (entryId.isEmpty()) return;
    const auto& db = parts_.db;
    // The entry is looked up again by its id, because the row clicked may show a payment that is
    // gone by now. The tests below are repeated here, so the deletable flag of the list is not
    // relied on.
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
    // The ticket's state is checked again here, whatever the button shows, since change alters the
    // stored payments.
    if (receipt_->Validated) {
        Error(Texts::AlreadyValidated);
        return;
    }
    const double left = LeftToPay();
    if (left == 0) {
        Error(Texts::NoChangeLeft);
        return;
    }
    GiveChange(left);
    selector_->SetFocus();
}

void PaymentPageVM::GiveChange(double left)
{
    const QString cashCode = parts_.finishing.store->Register().cashPaymentMethodCode;
    bool covered = false;
    const auto& db = parts_.db;
    // Change is taken out of the first cash entry large enough to cover it. For a total of 20 with
    // 50 in cash, left is -30 and the entry becomes 20, which brings the amount left to 0. The
    // break matters: reducing a second entry would give the change twice.
    for (const auto& entry : PaymentsList()) {
        if (entry->Payment_Method_Code == cashCode && entry->Amount >= std::fabs(left)) {
            db->Write([&] { entry->Amount = RoundHalfAwayFromZero(entry->Amount + left, 2); });
            covered = true;
            break;
        }
    }
    // Without such an entry the change becomes a cash line of its own. If 50 was paid by another
    // method on a total of 20, a line of -30 is added and the first payment stays as it was.
    if (!covered) AddPaymentLine(receipt_->No, cashCode, Remboursement, left);
    RefreshSelectorValue();
    RefreshData();
}

void PaymentPageVM::BtnOpenCashDrawerClicked()
{
    PaymentMethod::GetPaymentWithCashDrawer()->TryOpenCashDrawer(true);
}

// ---- the QML entries and the validation ----

void PaymentPageVM::Guarded(const std::function<void()>& work)
{
    // The QML entries run their work in here because Qt does not support exceptions passing
    // through its event handling. The message of a std::exception is shown to the user instead.
    try {
        work();
    } catch (const std::exception& e) {
        Error(QString::fromUtf8(e.what()));
    }
}

void PaymentPageVM::pay(const QString& methodId)
{
    // The lookup is inside the guarded work, so an error from the store is reported as well. A
    // null method makes BtnPayment_OnClick return at once.
    Guarded([&] { BtnPayment_OnClick(parts_.db->Find<PaymentMethod>(methodId)); });
}

void PaymentPageVM::deletePayment(const QString& entryId)
{
    Guarded([&] { BtnDeletePayment_Click(entryId); });
}

void PaymentPageVM::rendreMonnaie()
{
    Guarded([&] { RendreMonnaie(); });
}

void PaymentPageVM::openCashDrawer()
{
    Guarded([&] { BtnOpenCashDrawerClicked(); });
}

void PaymentPageVM::validateTicket()
{
    Async::Start(ValidateTicket());
}

QCoro::Task<void> PaymentPageVM::ValidateTicket()
{
    // The shared pointer lives in the coroutine's frame, so a screen held by shared_ptr, and
    // finishing_ with it, outlasts the await even if the navigation lets go of it. The flag test
    // then stops a press made while validating is switched off.
    auto keep = weak_from_this().lock();
    if (!isValidatingEnabled_) co_return;
    co_await finishing_->ValidateTicket();
}

QCoro::Task<void> PaymentPageVM::PrintTicket(bool syncRequired)
{
    auto keep = weak_from_this().lock();
    co_await finishing_->PrintTicket(syncRequired);
}

QCoro::Task<void> PaymentPageVM::PrintDialog_printDialogConfirmResult(PrintDialogConfirmResultEventArgs args)
{
    auto keep = weak_from_this().lock();
    // The arguments came by value and belong to this coroutine, so they can be moved on.
    co_await finishing_->PrintDialog_printDialogConfirmResult(std::move(args));
}
