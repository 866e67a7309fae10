/*
 * Lists the tickets of the selected register, filtered by state, creation date and payment method,
 * and runs the operations on the selected one. The setters of the filters end in
 * RefreshTicketList, which queries the store again through TicketList and resets the row model
 * shown by the grid. The selection is kept as a ticket number, not a row, and SelectedTicket looks
 * it up in the store at each use. Longer operations disable the grid, hold a guarded pointer to
 * the page across their awaits and enable the grid again at the end. The outputs of a ticket live
 * in TicketOutputs, which needs no page.
 */
#include "TicketLisPageVM.h"

#include "ActivityLog.h"
#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Clock.h"
#include "ColumnLayouts.h"
#include "Config.h"
#include "Contact.h"
#include "DataSync.h"
#include "InvoicePrinting.h"
#include "Navigation.h"
#include "ORCRealmConfig.h"
#include "PaymentMethod.h"
#include "Query.h"
#include "TicketValidation.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

#include <QPointer>
#include <QSet>

using Store::Field;
using H = CashRegisterReceiptHeader;

namespace {

const QString CloseRegisterFirst = QStringLiteral("Veuillez clôturer votre caisse.");
constexpr ColumnDisplayTypes kColumns = ColumnDisplayTypes::Receipt;

QDateTime StartOfDay(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

// Last millisecond of the local day, because the date filters compare with an inclusive `<=`: a
// ticket created at 23:59:59.500 still belongs to its day.
QDateTime EndOfDay(const QDate& day)
{
    return QDateTime(day, QTime(23, 59, 59, 999), Qt::LocalTime);
}

QString SelectedRegisterCode()
{
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    return cashRegister ? cashRegister->Code : QString();
}

// Read from the store at each call. PaymentMethodNames and PaymentMethodsSelectedItem both rely on
// this same query, so that an index in one list points to the same method in the other.
std::vector<std::shared_ptr<PaymentMethod>> RegisterMethods()
{
    const QString code = SelectedRegisterCode();
    if (code.isEmpty()) return {};
    return ORCRealmConfig::realm()
        ->All<PaymentMethod>()
        .Where(Field(&PaymentMethod::CashRegisterCode) == code)
        .ToList();
}

} // namespace

// ---- rows ----

QVariant TicketRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const auto& ticket = *rows_[std::size_t(index.row())];
    switch (role) {
    // An open ticket has no number yet (its No is its key).
    case NoRole: return ticket.No == ticket.Id ? QStringLiteral("—") : ticket.No;
    case DateRole: return ticket.CreationDateStr();
    case CustomerRole: return ticket.Contact ? ticket.Contact->GlobalName() : QString();
    case AmountRole: return Tools::FormatToMonetary(ticket.TotalAmountInclVAT);
    // Blank once the ticket is validated; the amount still due is shown for open tickets only.
    case LeftToPayRole: return ticket.Validated ? QString() : ticket.LeftToPayStr();
    case StateRole: return ticket.StateString();
    case CancelledRole: return ticket.CancelledReturnedStr();
    case SalespersonRole: return ticket.SalespersonCode;
    default: return {};
    }
}

QHash<int, QByteArray> TicketRowsModel::roleNames() const
{
    // These names are the link with the columns added in the constructor: a column finds its value
    // by the same string, so both places must change together.
    return {{NoRole, "no"},
            {DateRole, "date"},
            {CustomerRole, "customer"},
            {AmountRole, "amount"},
            {LeftToPayRole, "leftToPay"},
            {StateRole, "state"},
            {CancelledRole, "cancelled"},
            {SalespersonRole, "salesperson"}};
}

// Swaps the whole list inside a model reset, so views drop their old indexes; the selection
// survives because it is held by ticket number outside the model.
void TicketRowsModel::Reset(std::vector<std::shared_ptr<CashRegisterReceiptHeader>> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// ---- the view model ----

TicketLisPageVM::TicketLisPageVM(INavigation& navigation, std::shared_ptr<IAfterSalePosting> posting, QObject* parent)
    : BaseViewModel(parent), navigation_(navigation), posting_(std::move(posting))
{
    // Tests the member, since the parameter has already been moved from. Failing here keeps a page
    // without posting from existing, so RunAfterSale need not check for null.
    if (!posting_) throw MissingServiceError("The ticket list needs the after-sale posting");
    // Read once: this day is both the default date range and the range of the day's total for as
    // long as the page lives.
    const QDate today = Time::Clock().Now().toLocalTime().date();
    todaystart_ = StartOfDay(today);
    todayend_ = EndOfDay(today);
    grid_.AddColumn(QStringLiteral("N° ticket"), "no", 200);
    grid_.AddColumn(QStringLiteral("Date"), "date", 130);
    grid_.AddColumn(QStringLiteral("Client"), "customer", 260);
    grid_.AddColumn(QStringLiteral("Montant TTC"), "amount", 150);
    grid_.AddColumn(QStringLiteral("Reste à payer"), "leftToPay", 150);
    grid_.AddColumn(QStringLiteral("Etat"), "state", 110);
    grid_.AddColumn(QStringLiteral("Annulé / retourné"), "cancelled", 200);
    grid_.AddColumn(QStringLiteral("Vendeur"), "salesperson", 120);
    grid_.SetSource(&rows_);
    // Each reorder is stored at once.
    connect(&grid_, &DataGridModel::columnReordered, this,
            [this] { ColumnDisplayLayouts::SaveColumnsState(kColumns, grid_); });
    // Filled directly, without the notifications of RefreshTicketList. It has to come after the
    // day bounds are set, as TicketList may read them.
    rows_.Reset(TicketList());
}

// Announces each name to the base class, then emits stateChanged once for the whole group.
void TicketLisPageVM::Raise(std::initializer_list<const char*> names)
{
    for (const char* name : names) OnPropertyChanged(QString::fromLatin1(name));
    Q_EMIT stateChanged();
}

void TicketLisPageVM::SetDisplayAllTicket(bool value)
{
    if (displayAllTicket_ == value) return;
    displayAllTicket_ = value;
    Raise({"DisplayAllTicket"});
    RefreshTicketList();
}

// Puts both dates back to today whatever `value` is, so a range chosen earlier is lost. The date
// setters already refresh the list; the last call covers the flag itself.
void TicketLisPageVM::SetDisplayValidatedTickets(bool value)
{
    displayValidatedTickets_ = value;
    const QDateTime now = Time::Clock().Now();
    SetDPEndSelectedDate(now);
    SetDPStartSelectedDate(now);
    RefreshTicketList();
}

// Falls back to the start of the page's day while no start was chosen; dpStart_ itself stays null
// until a setter runs.
QDateTime TicketLisPageVM::DPStartSelectedDate() const
{
    return dpStart_.isValid() ? dpStart_ : todaystart_;
}

QDateTime TicketLisPageVM::DPEndSelectedDate() const
{
    return dpEnd_.isValid() ? dpEnd_ : todayend_;
}

// Keeps start <= end by moving the other bound. With an end of 08/05, choosing a start of 10/05
// moves the end to 10/05 23:59:59.999, giving a range of one day. An invalid date is ignored, so
// the range cannot be unset from here.
void TicketLisPageVM::SetDPStartSelectedDate(const QDateTime& value)
{
    if (!value.isValid()) return;
    dpStart_ = StartOfDay(value.toLocalTime().date());
    if (DPEndSelectedDate() < dpStart_) dpEnd_ = EndOfDay(dpStart_.date());
    Raise({"dpStartSelectedDate", "dpEndSelectedDate"});
    RefreshTicketList();
}

// Mirror of the start setter: an end set before the start pulls the start back to 00:00 of the
// same day. The time of day in `value` is dropped.
void TicketLisPageVM::SetDPEndSelectedDate(const QDateTime& value)
{
    if (!value.isValid()) return;
    dpEnd_ = EndOfDay(value.toLocalTime().date());
    if (DPStartSelectedDate() > dpEnd_) dpStart_ = StartOfDay(dpEnd_.date());
    Raise({"dpEndSelectedDate", "dpStartSelectedDate"});
    RefreshTicketList();
}

QString TicketLisPageVM::DPStartText() const
{
    return DPStartSelectedDate().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QString TicketLisPageVM::DPEndText() const
{
    return DPEndSelectedDate().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QDateTime TicketLisPageVM::DatePickerMinYear() const
{
    return Time::Clock().Now().addYears(-1);
}

QDateTime TicketLisPageVM::DatePickerMaxYear() const
{
    return Time::Clock().Now();
}

// Moves the start by whole days within the last year. A step that would leave the limits is
// ignored, not shortened: from three days ago, +7 would land four days ahead, so nothing moves.
// Limits are compared as dates, so the time of day does not matter and both limit days are
// allowed.
void TicketLisPageVM::shiftStart(int days)
{
    const QDate day = DPStartSelectedDate().toLocalTime().date().addDays(days);
    if (day < DatePickerMinYear().toLocalTime().date() || day > DatePickerMaxYear().toLocalTime().date()) return;
    SetDPStartSelectedDate(StartOfDay(day));
}

void TicketLisPageVM::shiftEnd(int days)
{
    const QDate day = DPEndSelectedDate().toLocalTime().date().addDays(days);
    if (day < DatePickerMinYear().toLocalTime().date() || day > DatePickerMaxYear().toLocalTime().date()) return;
    // The time given here is irrelevant: the setter takes the day and extends it to its last
    // millisecond.
    SetDPEndSelectedDate(StartOfDay(day));
}

// The leading "Tous" shifts the methods by one, which PaymentMethodsSelectedItem undoes.
QStringList TicketLisPageVM::PaymentMethodNames() const
{
    QStringList names{QStringLiteral("Tous")};
    for (const auto& method : RegisterMethods()) names << method->Libelle;
    return names;
}

void TicketLisPageVM::SetPaymentMethodIndex(int index)
{
    // A negative index, such as the -1 of a combo box without selection, counts as "Tous".
    if (index < 0) index = 0;
    if (index == paymentMethodIndex_) return;
    paymentMethodIndex_ = index;
    Raise({"PaymentMethodIndex"});
    RefreshTicketList();
}

std::shared_ptr<PaymentMethod> TicketLisPageVM::PaymentMethodsSelectedItem() const
{
    if (paymentMethodIndex_ <= 0) return nullptr;
    const auto methods = RegisterMethods();
    // Index 0 is "Tous", so index 3 means methods[2]. An index past the end, possible when the
    // register's methods have changed since, gives null, and the list is then not filtered by
    // method.
    return paymentMethodIndex_ <= int(methods.size()) ? methods[std::size_t(paymentMethodIndex_ - 1)] : nullptr;
}

// Builds the query from the current filters, then narrows the result by payment method in memory,
// since the method is stored on the register entries and not on the ticket.
std::vector<std::shared_ptr<CashRegisterReceiptHeader>> TicketLisPageVM::TicketList() const
{
    const QString crcode = SelectedRegisterCode();
    auto db = ORCRealmConfig::realm();
    auto query = db->All<H>();
    query.Where(Field(&H::CashRegisterCode) == crcode);
    if (!displayAllTicket_) {
        // In this mode the chosen dates play no part: an open ticket is listed however old it is.
        query.Where(Field(&H::Validated) == false);
    } else if (DPEndSelectedDate() >= DPStartSelectedDate()) {
        query.Where(Field(&H::CreationDateTime) >= DPStartSelectedDate()
                    && Field(&H::CreationDateTime) <= DPEndSelectedDate());
    } else {
        query.Where(Field(&H::CreationDateTime) >= todaystart_ || Field(&H::Validated) == false);
    }
    query.OrderByDescending(&H::CreationDateTime);
    if (displayAllTicket_) query.OrderBy(&H::Validated);
    auto tickets = query.ToList();

    const auto method = PaymentMethodsSelectedItem();
    if (!method || method->Code.isEmpty()) return tickets;
    using E = CashRegisterEntries;
    // Collects the receipt numbers of all payments and refunds made with the method. A ticket paid
    // partly in cash and partly by card is therefore listed under both methods, and one without
    // any payment under none but "Tous".
    QSet<QString> paid;
    for (const auto& entry :
         db->All<E>()
             .Where(Field(&E::Payment_Method_Code) == method->Code
                    && Field(&E::EntryType)
                           .In({GetEnumName(EntryTypeCodes::Payment), GetEnumName(EntryTypeCodes::Refund)}))
             .ToList())
        paid.insert(entry->receiptNo);
    // An entry is matched by either the ticket's number or its key; testing one alone would miss
    // tickets whose entries carry the other.
    std::erase_if(tickets, [&](const auto& t) { return !paid.contains(t->No) && !paid.contains(t->Id); });
    return tickets;
}

// Sums the validated tickets of the register for the page's day. The list's filters have no
// influence, so the figure stays the same when another range is shown.
QString TicketLisPageVM::CAJour() const
{
    const QString crcode = SelectedRegisterCode();
    double total = 0;
    for (const auto& ticket :
         ORCRealmConfig::realm()
             ->All<H>()
             .Where(Field(&H::CreationDateTime) >= todaystart_ && Field(&H::CreationDateTime) <= todayend_
                    && Field(&H::Validated) == true && Field(&H::CashRegisterCode) == crcode)
             .ToList())
        total += ticket->TotalAmountInclVAT;
    return QStringLiteral("CA Jour : ") + Tools::FormatToMonetary(total);
}

QString TicketLisPageVM::RegisterName() const
{
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    return cashRegister ? cashRegister->Name : QString();
}

// Reads the store at each call, so the visibility properties follow the ticket's present state and
// not that of the listed row. Null when nothing is selected or the ticket is gone; callers must
// test for it.
std::shared_ptr<CashRegisterReceiptHeader> TicketLisPageVM::SelectedTicket() const
{
    if (selectedTicketNo_.isEmpty()) return nullptr;
    return ORCRealmConfig::realm()
        ->All<H>()
        .Where(Field(&H::No) == selectedTicketNo_ || Field(&H::Id) == selectedTicketNo_)
        .First();
}

bool TicketLisPageVM::VisibilityIsOpen() const
{
    const auto ticket = SelectedTicket();
    return ticket && !ticket->Validated;
}

bool TicketLisPageVM::VisibilityIsValidated() const
{
    const auto ticket = SelectedTicket();
    return ticket && ticket->Validated;
}

bool TicketLisPageVM::VisibilityIsValidatedAndNotCancelled() const
{
    const auto ticket = SelectedTicket();
    return ticket && ticket->Validated && !ticket->CancelledReturned();
}

// Also the guard of DeleteTicket, which evaluates it before and after its question; loosening it
// here loosens the deletion as well.
bool TicketLisPageVM::VisibilityDelete() const
{
    const auto ticket = SelectedTicket();
    return ticket && !ticket->Validated && !CashRegisterEntries::TicketPayments(ticket->No, ticket->Id);
}

// Finds the selected number again among the shown rows, as a refresh can move it. Gives -1 when
// nothing is selected or when the filters hide the ticket, which nevertheless stays selected.
int TicketLisPageVM::SelectedRow() const
{
    const auto& rows = rows_.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!selectedTicketNo_.isEmpty() && rows[i]->No == selectedTicketNo_) return int(i);
    return -1;
}

// Leaves the selection alone: code that removes or changes the selected ticket clears
// selectedTicketNo_ before calling this.
void TicketLisPageVM::RefreshTicketList()
{
    rows_.Reset(TicketList());
    // The rows follow through the grid's model.
    Raise({"caJour", "VisibilityTicketList", "VisibilityCreateTicket", "VisibilityIsSelected"});
}

void TicketLisPageVM::RefreshVisibilities()
{
    Raise(
        {"VisibilityIsSelected", "VisibilityIsOpen", "VisibilityIsValidated", "VisibilityIsValidatedAndNotCancelled"});
}

void TicketLisPageVM::SetGridEnabled(bool enabled)
{
    gridEnabled_ = enabled;
    Raise({"GridEnabled"});
}

// A row outside the list, such as -1, clears the selection.
void TicketLisPageVM::selectRow(int row)
{
    const auto& rows = rows_.Rows();
    if (row < 0 || row >= int(rows.size())) {
        selectedTicketNo_.clear();
    } else {
        const auto& ticket = rows[std::size_t(row)];
        // A ticket removed meanwhile is not selected; the list is read again.
        if (ticket->IsRemoved()) {
            selectedTicketNo_.clear();
            RefreshTicketList();
        } else {
            selectedTicketNo_ = ticket->No;
        }
    }
    Raise({"SelectedTicketNo"});
    RefreshVisibilities();
}

// Refused while the register must be closed first. The new ticket is made current before the order
// screen is opened with it.
void TicketLisPageVM::createTicket()
{
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(CloseRegisterFirst);
        return;
    }
    auto ticket = CashRegisterReceiptHeader::Create(true);
    CashRegisterReceiptHeader::SetCurrentTicket(ticket);
    navigation_.OpenOrderWithTicket(ticket);
}

void TicketLisPageVM::openTicket()
{
    auto ticket = SelectedTicket();
    if (!ticket) return;
    CashRegisterReceiptHeader::SetCurrentTicket(ticket);
    navigation_.OpenOrderWithTicket(ticket);
}

void TicketLisPageVM::deleteTicket()
{
    Async::Start(DeleteTicket());
}

QCoro::Task<void> TicketLisPageVM::DeleteTicket()
{
    // Only an open ticket without payments: a paid or validated sale stays.
    if (!VisibilityDelete()) co_return;
    // Navigation and sign-out free the page while the question is up: it is then left alone,
    // and nothing is deleted.
    QPointer<TicketLisPageVM> self(this);
    // Disabled while the question is up; from here each path on which the page survives must reach
    // the line that enables it again.
    SetGridEnabled(false);
    // Not null here, as VisibilityDelete has just found the ticket. The key is kept to recognise
    // the same ticket after the question, when another row may have been selected.
    const QString id = SelectedTicket()->Id;
    std::exception_ptr failure;
    try {
        const bool yes = co_await Tools::CheckYesNo(QStringLiteral("Êtes-vous sûr de vouloir supprimer ce ticket ?"),
                                                    QStringLiteral("Confirmation"));
        if (!self) co_return;
        // Checked again after the question, on the same ticket: a payment may have been taken
        // meanwhile.
        const auto still = SelectedTicket();
        if (yes && still && still->Id == id && VisibilityDelete()) {
            CashRegisterReceiptHeader::DeleteTicket(id);
            selectedTicketNo_.clear();
            RefreshTicketList();
            RefreshVisibilities();
        }
    } catch (...) {
        // Held back so that the grid is enabled before the exception leaves the coroutine.
        failure = std::current_exception();
    }
    SetGridEnabled(true);
    if (failure) std::rethrow_exception(failure);
}

void TicketLisPageVM::printTicket()
{
    Async::Start(PrintTicket());
}

QCoro::Task<void> TicketLisPageVM::PrintTicket()
{
    if (selectedTicketNo_.isEmpty()) co_return;
    SetGridEnabled(false);
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(CloseRegisterFirst);
        SetGridEnabled(true);
        co_return;
    }
    // The page may be freed while the dialog is up or the outputs run: the outputs asked for go
    // on without it (they need only the store and the printer), and nothing of it is touched.
    QPointer<TicketLisPageVM> self(this);
    std::exception_ptr failure;
    try {
        // Carries the guarded pointer rather than `this`: the outputs may call it after a posting,
        // when the page may already be freed.
        std::function<void()> refresh = [self] {
            if (self) self->RefreshTicketList();
        };
        co_await TicketOutputs::AskAndRun(selectedTicketNo_, std::move(refresh));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) SetGridEnabled(true);
    if (failure) std::rethrow_exception(failure);
}

void TicketLisPageVM::cancelTicket()
{
    Async::Start(CancelTicketButton_Click());
}

void TicketLisPageVM::createReturn()
{
    Async::Start(CreateReturnButton_Click());
}

void TicketLisPageVM::rectifyTicket()
{
    Async::Start(RectifyTicketButton_Click());
}

// The three buttons differ only in the operation passed on; RunAfterSale does the locking,
// refreshing and error handling for them.
QCoro::Task<void> TicketLisPageVM::CancelTicketButton_Click()
{
    co_await RunAfterSale(AfterSaleOperation::Cancel);
}

QCoro::Task<void> TicketLisPageVM::CreateReturnButton_Click()
{
    co_await RunAfterSale(AfterSaleOperation::Return);
}

QCoro::Task<void> TicketLisPageVM::RectifyTicketButton_Click()
{
    co_await RunAfterSale(AfterSaleOperation::Correct);
}

QCoro::Task<void> TicketLisPageVM::RunAfterSale(AfterSaleOperation operation)
{
    // The disabled grid doubles as a lock: a second click while an operation, a deletion or a
    // print is running does nothing.
    if (!gridEnabled_) co_return;
    // The page may go while the question is up or the posting runs (a sign-out): the operation
    // goes on, and only a page still there is refreshed.
    QPointer<TicketLisPageVM> self(this);
    // Both are copied out of the page because they are used after it may be gone. The navigation
    // is not owned here and must outlive the operation.
    INavigation* navigation = &navigation_;
    const auto posting = posting_;
    SetGridEnabled(false);
    std::exception_ptr failure;
    AfterSale::Result result;
    try {
        result = co_await AfterSale::Run(operation, selectedTicketNo_, true, posting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // The selection is dropped only if the operation changed something; after a refusal the
        // same ticket remains selected and can be tried again.
        if (result.changed) {
            selectedTicketNo_.clear();
            RefreshTicketList();
            RefreshVisibilities();
        }
        SetGridEnabled(true);
    }
    if (failure) std::rethrow_exception(failure);
    // A cancellation is a transaction of its own: the register may sign the salesperson out.
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    // Reached only without an exception, and after the grid was enabled again. Returns and
    // corrections never sign out here, nor does a cancellation that changed nothing.
    if (operation == AfterSaleOperation::Cancel && result.changed && cashRegister
        && cashRegister->logoutAfterTransaction)
        navigation->Disconect();
}

// Showing and hiding the filters both pass through SetDisplayValidatedTickets, so either way the
// dates return to today and the list is read again.
void TicketLisPageVM::toggleFilters()
{
    displayFilters_ = !displayFilters_;
    Raise({"VisibilityFilters", "FirstRowHeight"});
    SetDisplayValidatedTickets(true);
}

void TicketLisPageVM::chooseColumns()
{
    Async::Start(ChooseColumns());
}

QCoro::Task<void> TicketLisPageVM::ChooseColumns()
{
    QString title = QStringLiteral("Choisir les colonnes");
    auto rows = ColumnVisibility::GetColumnsVisibilities(grid_);
    QPointer<TicketLisPageVM> self(this);
    const auto validated = co_await Tools::ShowColumnsDisplayDialog(std::move(title), std::move(rows));
    // An empty result means the dialog was not validated: the columns and their stored layout are
    // left as they were.
    if (!self || !validated) co_return;
    ColumnVisibility::SetColumnsVisibilities(grid_, *validated, kColumns);
    RefreshTicketList();
}

void TicketLisPageVM::gridLoaded()
{
    Async::Start(LoadColumns());
}

QCoro::Task<void> TicketLisPageVM::LoadColumns()
{
    co_await ColumnDisplayLayouts::LoadColumnsState(kColumns, grid_);
}

// ---- the outputs of a validated ticket ----

namespace TicketOutputs {

// Takes its arguments by value, so neither a new selection nor the end of the page affects a
// dialog already open.
QCoro::Task<void> AskAndRun(QString ticketNo, std::function<void()> refresh)
{
    auto printDialog = std::make_shared<PrintDialogVM>(ticketNo, PrintDialogVM::DocumentKind::Ticket, false);
    // Shared between the signal handler and this coroutine: the handler fills it when the dialog
    // is confirmed, and it is read once the dialog has closed.
    auto confirmed = std::make_shared<std::optional<PrintDialogConfirmResultEventArgs>>();
    QObject::connect(printDialog.get(), &PrintDialogVM::printDialogConfirmResult, printDialog.get(),
                     [confirmed](const PrintDialogConfirmResultEventArgs& args) { *confirmed = args; });
    if (const auto host = Tools::DialogHost()) {
        ContentDialogRequest request{PrintDialogVM::Source(), ContentDialogTypes::printing, printDialog};
        co_await host->ShowContentDialog(std::move(request));
    }
    // Still empty when the dialog was closed without confirming, or when there was no host to show
    // it: nothing is printed or sent.
    if (!*confirmed) co_return;
    PrintDialogConfirmResultEventArgs args = **confirmed;
    co_await PrintDialog_printDialogConfirmResult(std::move(args), std::move(refresh));
}

// Runs the chosen outputs one after the other, in the order of the list, with a pause before the
// first and after each. Two options thus give three pauses.
QCoro::Task<void> PrintDialog_printDialogConfirmResult(PrintDialogConfirmResultEventArgs result,
                                                       std::function<void()> refresh)
{
    co_await Time::Timers().Delay(Config::printCooldownTime);
    const QString ticketNo = result.ticketNo;
    auto ticket = ORCRealmConfig::realm()
                      ->All<H>()
                      .Where(Field(&H::No) == ticketNo || Field(&H::Id) == ticketNo)
                      .First();
    // The ticket may have disappeared between the dialog and the end of the pause.
    if (!ticket) co_return;
    // Looked up again by its key after a posting, which may renumber and re-key it.
    const QString ticketId = ticket->Id;
    for (const PrintingOptions option : result.printingOptions) {
        switch (option) {
        case PrintingOptions::DoNotPrint: break;
        case PrintingOptions::PrintTicket: {
            const QString no = ticket->No;
            auto lines = co_await CashRegisterReceiptHeader::CreateReceipt(no);
            CashRegisterReceiptHeader::PrintReceipt(std::move(lines));
            ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, ticket->No);
            break;
        }
        case PrintingOptions::PrintInvoice: {
            // The invoice is Business Central's: what waits is posted first.
            if (ticket->toPost) {
                Tools::DisplaySync(Tools::Syncing, QString());
                const bool posted = co_await DataSync::UpdateOnlyDataToPost();
                if (!posted) {
                    const QString message;
                    Tools::SimpleError(QStringLiteral("Erreur à la synchronisation avec Business Central : ")
                                       + message);
                    const QString function = QStringLiteral("TicketListpage PrintInvoice");
                    co_await Config::LogDebug(function, message);
                    // Leaves the switch, not the loop: this invoice is skipped, but the options
                    // after it are still carried out.
                    break;
                }
                Tools::HideSync();
                // If the lookup finds nothing, the ticket read earlier stays in use. Replacing it
                // here also makes the following options work with the new number.
                if (auto posted = TicketValidation::FindTicket(ticketId)) ticket = std::move(posted);
                // The posting may have changed what the list shows. The callback may be empty, for
                // a caller without a list.
                if (refresh) refresh();
            }
            // The invoice Business Central made of it, downloaded once and kept until the closing.
            const QString id = ticket->Id;
            const QString no = ticket->No;
            const bool opened = co_await InvoicePrinting::PrintTicketInvoice(id, no, false);
            static_cast<void>(opened);
            break;
        }
        case PrintingOptions::SendByEmailReceipt:
        case PrintingOptions::SendByEmailInvoice: {
            // Both e-mail choices make the same request and differ only in the code, which says
            // which document is wanted.
            const auto code = option == PrintingOptions::SendByEmailReceipt ? SendByEmailCodes::receipt
                                                                            : SendByEmailCodes::invoice;
            TicketValidation::RequestEmail(*ticket, code);
            break;
        }
        }
        co_await Time::Timers().Delay(Config::printCooldownTime);
    }
}

} // namespace TicketOutputs
