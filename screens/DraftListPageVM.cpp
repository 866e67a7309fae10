#include "DraftListPageVM.h"

#include "Async.h"
#include "BackgroundTasks.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Clock.h"
#include "ColumnLayouts.h"
#include "Config.h"
#include "ContentFrame.h"
#include "Context.h"
#include "DraftReceiptSync.h"
#include "Formatting.h"
#include "Navigation.h"
#include "NotificationActions.h"
#include "NotificationVM.h"
#include "StoreServices.h"
#include "Query.h"
#include "SalesPerson.h"
#include "ToolsDialogs.h"

#include <algorithm>

using Store::Field;
using Q = DraftReceipt;

const QString DraftListPageVM::WaitingNotification = QStringLiteral(
    "Les modifications des devis sont enregistrées et seront synchronisées avec Business Central dans quelques "
    "instants.");

namespace {

constexpr ColumnDisplayTypes kColumns = ColumnDisplayTypes::Receipt;
const QString kDeleteQuestion = QStringLiteral("Êtes-vous sûr de vouloir supprimer ce devis ?");

QDateTime StartOfDay(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

QDateTime EndOfDay(const QDate& day)
{
    return QDateTime(day, QTime(23, 59, 59, 999), Qt::LocalTime);
}

// The last quote list made, which DraftListPage::RefreshList refreshes (one per context).
struct LastDraftList {
    QPointer<DraftListPageVM> page;
};

LastDraftList& Last()
{
    return Services::Current().Own<LastDraftList>();
}

} // namespace

// ---- rows ----

QVariant QuoteRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const auto& quote = *rows_[std::size_t(index.row())];
    switch (role) {
    // A quote Business Central has not numbered yet has no number to show.
    case NoRole: return quote.ListEntryNo().isEmpty() ? QStringLiteral("—") : quote.ListEntryNo();
    case DateRole: return quote.DocumentDateStr() + QStringLiteral(" ") + quote.HourString();
    case CustomerRole: return quote.ContactNameString();
    case AmountRole: return quote.TTCString();
    case AmountExclVatRole: return quote.HTString();
    case StateRole: return quote.toPost ? QStringLiteral("À envoyer") : QStringLiteral("Envoyé");
    case QuantityRole: return Fmt::Number(quote.TotalQuantity);
    case SalespersonRole: return quote.SalespersonCode;
    default: return {};
    }
}

QHash<int, QByteArray> QuoteRowsModel::roleNames() const
{
    return {{NoRole, "no"},
            {DateRole, "date"},
            {CustomerRole, "customer"},
            {AmountRole, "amount"},
            {AmountExclVatRole, "amountExclVat"},
            {StateRole, "state"},
            {QuantityRole, "quantity"},
            {SalespersonRole, "salesperson"}};
}

void QuoteRowsModel::Reset(std::vector<std::shared_ptr<DraftReceipt>> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// ---- the view model ----

DraftListPageVM::DraftListPageVM(INavigation& navigation, std::shared_ptr<IDialogHost> dialogs,
                                 std::shared_ptr<Store::Database> db, std::shared_ptr<BackgroundTaskEvents> events,
                                 std::function<QCoro::Task<void>()> postWaitingRecords, QObject* parent)
    : BaseViewModel(parent), navigation_(navigation), dialogs_(std::move(dialogs)), db_(std::move(db)),
      events_(std::move(events)), postWaitingRecords_(std::move(postWaitingRecords))
{
    if (!db_) throw std::invalid_argument("The quote list needs the store");
    const QDate today = Time::Clock().Now().toLocalTime().date();
    todaystart_ = StartOfDay(today);
    todayend_ = EndOfDay(today);
    // The same eight column places as the ticket list, whose layout (kind Receipt) it shares.
    grid_.AddColumn(QStringLiteral("N° devis"), "no", 200);
    grid_.AddColumn(QStringLiteral("Date"), "date", 170);
    grid_.AddColumn(QStringLiteral("Client"), "customer", 260);
    grid_.AddColumn(QStringLiteral("Montant TTC"), "amount", 150);
    grid_.AddColumn(QStringLiteral("Montant HT"), "amountExclVat", 150);
    grid_.AddColumn(QStringLiteral("Etat"), "state", 120);
    grid_.AddColumn(QStringLiteral("Quantité"), "quantity", 110);
    grid_.AddColumn(QStringLiteral("Vendeur"), "salesperson", 120);
    grid_.SetSource(&rows_);
    connect(&grid_, &DataGridModel::columnReordered, this,
            [this] { ColumnDisplayLayouts::SaveColumnsState(kColumns, grid_); });
    rows_.Reset(TicketList());
    Last().page = this;
}

DraftListPageVM::~DraftListPageVM() = default;

void DraftListPageVM::Raise(std::initializer_list<const char*> names)
{
    for (const char* name : names) OnPropertyChanged(QString::fromLatin1(name));
}

// ---- state ----

void DraftListPageVM::SetDisplayAllTicket(bool value)
{
    if (displayAllTicket_ == value) return;
    displayAllTicket_ = value;
    Raise({"DisplayAllTicket"});
}

QDateTime DraftListPageVM::DPStartSelectedDate() const
{
    return dpStart_.isValid() ? dpStart_ : todaystart_;
}

QDateTime DraftListPageVM::DPEndSelectedDate() const
{
    return dpEnd_.isValid() ? dpEnd_ : todayend_;
}

void DraftListPageVM::SetDPStartSelectedDate(const QDateTime& value)
{
    if (!value.isValid()) return;
    dpStart_ = StartOfDay(value.toLocalTime().date());
    if (DPEndSelectedDate() < dpStart_) dpEnd_ = EndOfDay(dpStart_.date());
    // The names of the properties QML reads ("DPStartSelectedDate" would name none).
    Raise({"dpStartSelectedDate", "dpEndSelectedDate"});
    RefreshTicketList();
}

void DraftListPageVM::SetDPEndSelectedDate(const QDateTime& value)
{
    if (!value.isValid()) return;
    dpEnd_ = EndOfDay(value.toLocalTime().date());
    if (DPStartSelectedDate() > dpEnd_) dpStart_ = StartOfDay(dpEnd_.date());
    Raise({"dpEndSelectedDate", "dpStartSelectedDate"});
    RefreshTicketList();
}

QString DraftListPageVM::DPStartText() const
{
    return DPStartSelectedDate().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QString DraftListPageVM::DPEndText() const
{
    return DPEndSelectedDate().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QDateTime DraftListPageVM::DatePickerMinYear() const
{
    return Time::Clock().Now().addYears(-1);
}

QDateTime DraftListPageVM::DatePickerMaxYear() const
{
    return Time::Clock().Now();
}

void DraftListPageVM::shiftStart(int days)
{
    const QDate day = DPStartSelectedDate().toLocalTime().date().addDays(days);
    if (day < DatePickerMinYear().toLocalTime().date() || day > DatePickerMaxYear().toLocalTime().date()) return;
    SetDPStartSelectedDate(StartOfDay(day));
}

void DraftListPageVM::shiftEnd(int days)
{
    const QDate day = DPEndSelectedDate().toLocalTime().date().addDays(days);
    if (day < DatePickerMinYear().toLocalTime().date() || day > DatePickerMaxYear().toLocalTime().date()) return;
    SetDPEndSelectedDate(StartOfDay(day));
}

// ---- derived ----

std::vector<std::shared_ptr<DraftReceipt>> DraftListPageVM::TicketList() const
{
    auto query = db_->All<Q>();
    const QDateTime start = DPStartSelectedDate();
    const QDateTime end = DPEndSelectedDate();
    if (displayFilters_ && start <= end)
        query.Where(Field(&Q::DocumentDateTime) >= start && Field(&Q::DocumentDateTime) <= end);
    auto quotes = query.ToList();
    // A quote turned into a ticket only waits for its deletion on the server.
    std::erase_if(quotes, [](const auto& quote) { return quote->IsConverted(); });
    std::stable_sort(quotes.begin(), quotes.end(), [](const auto& a, const auto& b) {
        if (a->DocumentDateTime != b->DocumentDateTime) return a->DocumentDateTime > b->DocumentDateTime;
        return a->ListEntryNo() > b->ListEntryNo();
    });
    return quotes;
}

bool DraftListPageVM::DisplaySync() const
{
    const auto& rows = rows_.Rows();
    return std::any_of(rows.begin(), rows.end(), [](const auto& quote) { return quote->toPost; });
}

QString DraftListPageVM::FirstRowHeight() const
{
    const bool sync = DisplaySync();
    if (sync && displayFilters_) return QStringLiteral("150");
    if (sync || displayFilters_) return QStringLiteral("100");
    return QStringLiteral("60");
}

int DraftListPageVM::SelectedRow() const
{
    if (selectedTicketNo_.isEmpty()) return -1;
    const auto& rows = rows_.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->No == selectedTicketNo_) return int(i);
    return -1;
}

std::shared_ptr<DraftReceipt> DraftListPageVM::SelectedQuote() const
{
    if (selectedTicketNo_.isEmpty()) return nullptr;
    return db_->All<Q>().Where(Field(&Q::No) == selectedTicketNo_ || Field(&Q::Id) == selectedTicketNo_).First();
}

QString DraftListPageVM::RegisterName() const
{
    const auto cashRegister = CashRegister::GetCashRegisterSelected(db_);
    return cashRegister ? cashRegister->Name : QString();
}

// ---- operations ----

void DraftListPageVM::RefreshTicketList()
{
    selectedTicketNo_.clear();
    rows_.Reset(TicketList());
    Raise({"SelectedTicketNo", "DisplaySync", "FirstRowHeight", "VisibilityTicketList", "VisibilityCreateTicket",
           "TicketList", "VisibilityIsSelected"});
}

void DraftListPageVM::RefreshVisibilities()
{
    Raise({"VisibilityIsSelected"});
}

void DraftListPageVM::SetPrintEnabled(bool enabled)
{
    printEnabled_ = enabled;
    Raise({"PrintEnabled"});
}

void DraftListPageVM::SetDeleteEnabled(bool enabled)
{
    deleteEnabled_ = enabled;
    Raise({"DeleteEnabled"});
}

bool DraftListPageVM::RegisterReady() const
{
    if (!CashRegisterEntries::ClosingRequired()) return true;
    Tools::SimpleError(Config::ClosingMandatory);
    return false;
}

bool DraftListPageVM::MayCreateQuotes() const
{
    const auto person = SalesPerson::GetConnectedSalesPerson();
    if (person && person->HasPermission(PermissionTypes::CreateQuote)) return true;
    Tools::DetailedError(Config::noPermissionAction, QString(), Config::noPermissionActionTitle);
    return false;
}

// ---- the page's handlers ----

void DraftListPageVM::pageLoaded()
{
    if (events_ && !backgroundEnded_)
        backgroundEnded_ = connect(events_.get(), &BackgroundTaskEvents::Ended, this,
                                   &DraftListPageVM::RefreshTicketList);
    if (!DisplaySync()) return;
    auto notification = std::make_shared<NotificationVM>(WaitingNotification, NotificationTypes::information,
                                                         QStringLiteral("Synchroniser maintenant"),
                                                         Config::BtnCloseTitle, 5000, dialogs_);
    const NotificationActions::Step post = postWaitingRecords_;
    notification->PrimaryAction = NotificationActions::SyncSavedQuotes(post, []() -> QCoro::Task<void> {
        DraftListPage::RefreshList();
        co_return;
    });
    notification->Show();
}

void DraftListPageVM::pageUnloaded()
{
    if (backgroundEnded_) disconnect(backgroundEnded_);
    backgroundEnded_ = {};
    ColumnDisplayLayouts::SaveColumnsState(kColumns, grid_);
}

void DraftListPageVM::gridLoaded()
{
    Async::Start(LoadColumns());
}

QCoro::Task<void> DraftListPageVM::LoadColumns()
{
    co_await ColumnDisplayLayouts::LoadColumnsState(kColumns, grid_);
}

void DraftListPageVM::selectRow(int row)
{
    const auto& rows = rows_.Rows();
    if (row < 0 || row >= int(rows.size())) {
        selectedTicketNo_.clear();
    } else if (rows[std::size_t(row)]->IsRemoved()) {
        // Removed meanwhile (a download, another command): nothing is selected, the list is read again.
        RefreshTicketList();
        return;
    } else {
        selectedTicketNo_ = rows[std::size_t(row)]->No;
    }
    Raise({"SelectedTicketNo"});
    RefreshVisibilities();
}

void DraftListPageVM::createQuote()
{
    try {
        if (!RegisterReady() || !MayCreateQuotes()) return;
        auto quote = DraftReceipt::Create(QStringLiteral("Quote"), true);
        DraftReceipt::SetCurrentTicket(quote);
        navigation_.OpenOrderWithTicket(std::move(quote));
    } catch (...) {
        Async::ReportFailure(std::current_exception());
    }
}

void DraftListPageVM::openQuote()
{
    try {
        if (!RegisterReady()) return;
        auto quote = SelectedQuote();
        if (!quote) return;
        DraftReceipt::SetCurrentTicket(quote);
        navigation_.OpenOrderWithTicket(std::move(quote));
    } catch (...) {
        Async::ReportFailure(std::current_exception());
    }
}

void DraftListPageVM::makeReceipt()
{
    Async::Start(MakeReceipt());
}

QCoro::Task<void> DraftListPageVM::MakeReceipt()
{
    const auto quote = SelectedQuote();
    if (!quote) co_return;
    // A ticket is made: the register must be ready for one, as for every new ticket; the quote
    // is deleted in Business Central.
    if (!RegisterReady() || !MayCreateQuotes()) co_return;
    QPointer<DraftListPageVM> self(this);
    const QString key = quote->Id;
    const auto made = co_await DraftReceiptSync::ConvertToTicket(key);
    // Made, the ticket is on the order screen; otherwise the list shows what is left.
    if (!made && self) self->RefreshTicketList();
}

void DraftListPageVM::printQuote()
{
    Async::Start(PrintQuote());
}

QCoro::Task<void> DraftListPageVM::PrintQuote()
{
    if (!printEnabled_) co_return;
    SetPrintEnabled(false);
    // The page may be freed while the options are asked (closing the dialog shows a new list).
    QPointer<DraftListPageVM> self(this);
    std::exception_ptr failure;
    try {
        const auto quote = SelectedQuote();
        if (quote && RegisterReady() && MayCreateQuotes()) {
            const QString id = quote->Id;
            co_await DraftReceiptPrintsSync::PrintDraftReceipt(id);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->RefreshTicketList();
        self->SetPrintEnabled(true);
    }
    if (failure) std::rethrow_exception(failure);
}

void DraftListPageVM::deleteQuote()
{
    Async::Start(DeleteQuote());
}

QCoro::Task<void> DraftListPageVM::DeleteQuote()
{
    if (!deleteEnabled_) co_return;
    const auto quote = SelectedQuote();
    if (!quote || !MayCreateQuotes()) co_return;
    SetDeleteEnabled(false);
    QPointer<DraftListPageVM> self(this);
    const QString id = quote->Id;
    std::exception_ptr failure;
    try {
        const bool yes = co_await Tools::CheckYesNo(kDeleteQuestion, QStringLiteral("Confirmation"));
        // "Oui" deletes the quote asked about, even when the page went meanwhile.
        if (yes) {
            if (self) co_await self->DeleteDraftReceipt(id);
            else co_await DraftReceiptSync::DeleteDraftReceipt(id);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) self->SetDeleteEnabled(true);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> DraftListPageVM::DeleteDraftReceipt(QString quoteId)
{
    QPointer<DraftListPageVM> self(this);
    Tools::DisplaySync(Tools::Syncing, QString());
    std::exception_ptr failure;
    try {
        co_await DraftReceiptSync::DeleteDraftReceipt(quoteId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) self->RefreshTicketList();
    Tools::HideSync();
    if (failure) std::rethrow_exception(failure);
}

void DraftListPageVM::updateList()
{
    Async::Start(UpdateList());
}

QCoro::Task<void> DraftListPageVM::UpdateList()
{
    QPointer<DraftListPageVM> self(this);
    Tools::DisplaySync(Tools::Syncing, QString());
    std::exception_ptr failure;
    try {
        const std::shared_ptr<IProgressPopup> noPopup;
        const bool updated = co_await DraftReceiptSync::UpdateDraftReceipts(noPopup, true, 600);
        static_cast<void>(updated); // a failure was reported by the exchange
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) self->RefreshTicketList();
    Tools::HideSync();
    if (failure) std::rethrow_exception(failure);
}

void DraftListPageVM::syncNow()
{
    const NotificationActions::Step post = postWaitingRecords_;
    if (!post) return;
    const auto action = NotificationActions::SyncSavedQuotes(post, []() -> QCoro::Task<void> {
        DraftListPage::RefreshList();
        co_return;
    });
    Async::Start(action());
}

void DraftListPageVM::toggleFilters()
{
    displayFilters_ = !displayFilters_;
    Raise({"VisibilityFilters", "FirstRowHeight"});
    // The range applies from now on (or no longer).
    RefreshTicketList();
}

void DraftListPageVM::chooseColumns()
{
    Async::Start(ChooseColumns());
}

QCoro::Task<void> DraftListPageVM::ChooseColumns()
{
    QString title = QStringLiteral("Choisir les colonnes");
    auto rows = ColumnVisibility::GetColumnsVisibilities(grid_);
    QPointer<DraftListPageVM> self(this);
    const auto validated = co_await Tools::ShowColumnsDisplayDialog(std::move(title), std::move(rows));
    if (!self || !validated) co_return;
    ColumnVisibility::SetColumnsVisibilities(self->grid_, *validated, kColumns);
    self->RefreshTicketList();
}

namespace DraftListPage {

void RefreshList()
{
    if (const auto page = Last().page) page->RefreshTicketList();
}

} // namespace DraftListPage

void RegisterDraftListPage(ContentFrame& frame, Context& context)
{
    frame.RegisterPage(
        Pages::DraftListPage, QUrl(QStringLiteral("qrc:/Till/Screens/DraftListPage.qml")),
        [&context](const std::any&) -> std::shared_ptr<QObject> {
            std::function<QCoro::Task<void>()> post;
            if (const auto posting = context.Find<PostWaitingRecords>())
                post = [posting]() { return (*posting)(); };
            return std::make_shared<DraftListPageVM>(context.Get<INavigation>(), context.Find<IDialogHost>(),
                                                     context.Get<StoreHandle>()(), context.Find<BackgroundTaskEvents>(),
                                                     std::move(post));
        });
}
