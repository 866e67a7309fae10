/*
 * Lists a cash register's movements over a period, with their total and the balances before and at
 * its end, and prints the X and Z reports. Changes of period or payment method go through
 * RefreshData, which queries the store, replaces the rows and clears the selection. The reports
 * run as coroutines that push local data first, then fetch the document for the newest matching
 * entry. As the page may be destroyed while they wait, they work on copies and reach it again only
 * through a guarded pointer. Column layouts are loaded and saved separately from the data.
 */
#include "OperationsLogPageVM.h"

#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterSession.h"
#include "Clock.h"
#include "ClosingReceipt.h"
#include "ColumnLayouts.h"
#include "Config.h"
#include "DataSync.h"
#include "NotificationVM.h"
#include "PaymentMethod.h"
#include "PendingZReport.h"
#include "Query.h"
#include "Telemetry.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

#include <QDir>
#include <QPointer>

#include <stdexcept>

using Store::Field;
using C = CashRegisterEntries;

namespace {

// Midnight in local time; with EndOfDay it makes a period of whole local days.
QDateTime StartOfDay(const QDate& day)
{
    return QDateTime(day, QTime(0, 0, 0, 0), Qt::LocalTime);
}

// The last millisecond of the day, because the period is compared with <=, its end included.
QDateTime EndOfDay(const QDate& day)
{
    return QDateTime(day, QTime(23, 59, 59, 999), Qt::LocalTime);
}

QString Day(const QDateTime& moment)
{
    return moment.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// ---- rows ----

QVariant OperationRowsModel::data(const QModelIndex& index, int role) const
{
    // Rejects a row past the end as well as an invalid index, so the access below stays in range.
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const auto& entry = *rows_[std::size_t(index.row())];
    switch (role) {
    case DateRole: return entry.Posting_DateTimeStr();
    case TypeRole: return entry.EntryTypeStr();
    case AmountRole: return entry.AmountString();
    case MethodRole: return entry.Payment_Method_Code;
    case ReceiptRole: return entry.receiptNo;
    case DescriptionRole: return entry.Description;
    case SalespersonRole: return entry.SalesPerson_Code;
    case PostingGroupRole: return entry.PostingGroup;
    default: return {};
    }
}

QHash<int, QByteArray> OperationRowsModel::roleNames() const
{
    // The grid's columns refer to these names in the constructor; a name changed here must be
    // changed there.
    return {{DateRole, "date"},
            {TypeRole, "type"},
            {AmountRole, "amount"},
            {MethodRole, "method"},
            {ReceiptRole, "receipt"},
            {DescriptionRole, "description"},
            {SalespersonRole, "salesperson"},
            {PostingGroupRole, "postingGroup"}};
}

void OperationRowsModel::Reset(std::vector<std::shared_ptr<CashRegisterEntries>> rows)
{
    // The rows are swapped between the two reset calls, as Qt requires, so views drop their old
    // indexes before they read the new rows.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// ---- the view model ----

OperationsLogPageVM::OperationsLogPageVM(CashRegisterPageServices services,
                                         std::function<QCoro::Task<void>(QString)> showTicket, QObject* parent)
    : BaseViewModel(parent), services_(std::move(services)), showTicket_(std::move(showTicket))
{
    // Both are used without a further check later on: the store by each refresh, the dialogs by
    // the notifications.
    if (!services_.dialogs || !services_.db)
        throw MissingServiceError("The operations log needs its dialogs and store");
    const auto cashRegister = CashRegister::GetCashRegisterSelected(services_.db);
    if (!cashRegister) throw std::runtime_error("No cash register is selected");
    registerCode_ = cashRegister->Code;
    // Taken once, so the first period and the limits of the date choice rest on the same moment
    // for the life of the page.
    now_ = Time::Clock().Now().toLocalTime();
    start_ = StartOfDay(now_.date());
    end_ = EndOfDay(now_.date());
    // The order of this list matters: the filter's index points into it, and PaymentMethodLabels
    // follows it.
    methods_ = services_.db->All<PaymentMethod>()
                   .Where(Field(&PaymentMethod::CashRegisterCode) == registerCode_)
                   .ToList();

    // Each column names the role it shows, as given by OperationRowsModel::roleNames.
    grid_.AddColumn(QStringLiteral("Date"), "date", 160);
    grid_.AddColumn(QStringLiteral("Type"), "type", 150);
    grid_.AddColumn(QStringLiteral("Montant"), "amount", 140);
    grid_.AddColumn(QStringLiteral("Moyen de paiement"), "method", 170);
    grid_.AddColumn(QStringLiteral("N° ticket"), "receipt", 180);
    grid_.AddColumn(QStringLiteral("Description"), "description", 260);
    grid_.AddColumn(QStringLiteral("Vendeur"), "salesperson", 110);
    grid_.AddColumn(QStringLiteral("Motif"), "postingGroup", 130);
    grid_.SetSource(&rows_);
    // Each reorder and resize is stored at once.
    connect(&grid_, &DataGridModel::columnReordered, this, &OperationsLogPageVM::SaveColumns);
    connect(&grid_, &DataGridModel::columnResized, this, &OperationsLogPageVM::SaveColumns);
    // Comes last, as it needs the register's code, the period and the payment methods.
    RefreshData();
}

OperationsLogPageVM::~OperationsLogPageVM() = default;

void OperationsLogPageVM::SetDPStartSelectedDate(const QDateTime& value)
{
    if (!value.isValid()) return;
    start_ = StartOfDay(value.toLocalTime().date());
    // The date just chosen wins and the other end follows, so the period is never reversed. With a
    // period from the 3rd to the 5th, choosing the 8th as start gives the 8th alone.
    if (end_ < start_) end_ = EndOfDay(start_.date());
    Q_EMIT periodChanged();
    RefreshData();
}

void OperationsLogPageVM::SetDPEndSelectedDate(const QDateTime& value)
{
    if (!value.isValid()) return;
    end_ = EndOfDay(value.toLocalTime().date());
    // The mirror case: with the 3rd to the 5th, choosing the 1st as end gives the 1st alone.
    if (start_ > end_) start_ = StartOfDay(end_.date());
    Q_EMIT periodChanged();
    RefreshData();
}

QString OperationsLogPageVM::StartDay() const
{
    return Day(start_);
}

QString OperationsLogPageVM::EndDay() const
{
    return Day(end_);
}

QString OperationsLogPageVM::MinimumDay() const
{
    // The choice of days reaches back one year from the moment the page was made.
    return Day(now_.addYears(-1));
}

QString OperationsLogPageVM::MaximumDay() const
{
    return Day(now_);
}

void OperationsLogPageVM::setStartDay(int year, int month, int day)
{
    const QDate date(year, month, day);
    // A day that does not exist, such as 30 February, is dropped and the period stays as it was.
    if (date.isValid()) SetDPStartSelectedDate(StartOfDay(date));
}

void OperationsLogPageVM::setEndDay(int year, int month, int day)
{
    const QDate date(year, month, day);
    // The start of the day is enough here, since SetDPEndSelectedDate extends it to the day's end.
    if (date.isValid()) SetDPEndSelectedDate(StartOfDay(date));
}

QStringList OperationsLogPageVM::PaymentMethodLabels() const
{
    // The entry for all methods takes index 0, so the label of methods_[i] stands at i + 1.
    QStringList labels{All};
    for (const auto& method : methods_) {
        // The first text that is not blank is used: LibelleList, then Libelle, then the code.
        const QString label = !method->LibelleList.trimmed().isEmpty() ? method->LibelleList
            : !method->Libelle.trimmed().isEmpty()                     ? method->Libelle
                                                                       : method->Code;
        labels << label;
    }
    return labels;
}

void OperationsLogPageVM::SetPaymentMethodIndex(int index)
{
    // The size itself is a valid index because of the leading entry: with 3 methods, 0 to 3 are
    // accepted, and 4 falls back to 0, no filter.
    if (index < 0 || index > int(methods_.size())) index = 0;
    if (methodIndex_ == index) return;
    methodIndex_ = index;
    Q_EMIT filterChanged();
    RefreshData();
}

QString OperationsLogPageVM::SelectedPaymentMethodCode() const
{
    // Takes off the leading entry: index 2 gives methods_[1]. An empty code means no filter to
    // RefreshData.
    return methodIndex_ > 0 ? methods_[std::size_t(methodIndex_ - 1)]->Code : QString();
}

void OperationsLogPageVM::RefreshData()
{
    // One selection for the list and the three totals: the register's movements but the
    // balancing lines of tickets, of the payment method chosen.
    const auto select = [this] {
        // Each call builds a new query, because Where narrows the query it is called on; a shared
        // one would carry the dates of one total into the next.
        auto query = services_.db->All<C>();
        query.Where(Field(&C::Cash_Register_Code) == registerCode_)
            .Where(!Field(&C::EntryType).In({GetEnumName(EntryTypeCodes::Sales), GetEnumName(EntryTypeCodes::Return)}));
        const QString method = SelectedPaymentMethodCode();
        if (!method.isEmpty()) query.Where(Field(&C::Payment_Method_Code) == method);
        return query;
    };
    // Brings the store up to date before the queries, so the list and the totals see the latest
    // movements.
    services_.db->Refresh();
    auto listed = select();
    listed.Where(Field(&C::Posting_DateDTO) >= start_ && Field(&C::Posting_DateDTO) <= end_)
        .OrderByDescending(&C::Posting_Date)
        .OrderByDescending(&C::Posting_Time)
        .OrderByDescending(&C::receiptNo);
    auto rows = listed.ToList();
    const auto sum = [](const std::vector<std::shared_ptr<C>>& entries) {
        double total = 0;
        for (const auto& entry : entries) total += entry->Amount;
        return total;
    };
    // Summed before the rows are moved into the model further down, which leaves `rows` without
    // usable content.
    total_ = sum(rows);
    auto before = select();
    // Strictly before the start, while the list includes it, so no movement counts twice. A
    // balance of 100 before and 40 over the period give 140 at the end.
    before_ = sum(before.Where(Field(&C::Posting_DateDTO) < start_).ToList());
    auto atEnd = select();
    atEnd_ = sum(atEnd.Where(Field(&C::Posting_DateDTO) <= end_).ToList());
    // Looks for a closing of this register at any date, whatever the period and payment method
    // chosen.
    zAvailable_ = services_.db->All<C>()
                      .Where(Field(&C::Cash_Register_Code) == registerCode_)
                      .Where(Field(&C::EntryType) == GetEnumName(EntryTypeCodes::Closing))
                      .Count()
        > 0;

    rows_.Reset(std::move(rows));
    // The old index would point to another movement in the new list. The signals follow once rows,
    // totals and selection agree.
    selectedRow_ = -1;
    Q_EMIT CashRegisterEntriesListChanged();
    Q_EMIT selectionChanged();
}

QString OperationsLogPageVM::TotalAmounts() const
{
    return Tools::FormatToMonetary(total_);
}

QString OperationsLogPageVM::StartDateTotalAmounts() const
{
    return Tools::FormatToMonetary(before_);
}

QString OperationsLogPageVM::EndDateTotalAmounts() const
{
    return Tools::FormatToMonetary(atEnd_);
}

void OperationsLogPageVM::selectRow(int row)
{
    // An index outside the list counts as no selection, which keeps SelectedReceiptNo within the
    // rows.
    if (row < 0 || row >= int(rows_.Rows().size())) row = -1;
    if (selectedRow_ == row) return;
    selectedRow_ = row;
    Q_EMIT selectionChanged();
}

QString OperationsLogPageVM::SelectedReceiptNo() const
{
    if (selectedRow_ < 0) return {};
    return rows_.Rows()[std::size_t(selectedRow_)]->receiptNo;
}

bool OperationsLogPageVM::DisplayReceiptBtnVisibility() const
{
    // Needs both a function to show tickets and a movement with a receipt number; OpenTicket
    // checks the same again.
    return showTicket_ && !SelectedReceiptNo().trimmed().isEmpty();
}

void OperationsLogPageVM::openTicket()
{
    Async::Start(OpenTicket());
}

QCoro::Task<void> OperationsLogPageVM::OpenTicket()
{
    const QString no = SelectedReceiptNo();
    if (no.trimmed().isEmpty() || !showTicket_) co_return;
    // The dialog holds what it shows; this page may go while it is open.
    const auto show = showTicket_;
    co_await show(no);
}

void OperationsLogPageVM::SetBusy(bool busy)
{
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

void OperationsLogPageVM::ShowError(const QString& text)
{
    auto notification = std::make_shared<NotificationVM>(text, NotificationTypes::error, QString(),
                                                         Config::BtnCloseTitle, 0, services_.dialogs);
    notification->Show();
}

void OperationsLogPageVM::printX()
{
    // The click returns at once and the report goes on as a coroutine of its own.
    Async::Start(PrintX());
}

QCoro::Task<void> OperationsLogPageVM::PrintX()
{
    co_await Report(false);
}

void OperationsLogPageVM::printZ()
{
    Async::Start(PrintZ());
}

QCoro::Task<void> OperationsLogPageVM::PrintZ()
{
    co_await Report(true);
}

QCoro::Task<void> OperationsLogPageVM::Report(bool z)
{
    // One report at a time, X or Z. Nothing is awaited between this test and SetBusy(true), so a
    // second click cannot slip in between.
    if (busy_) co_return;
    // The page may be left while the report comes; what follows touches it only while it lives.
    QPointer<OperationsLogPageVM> self(this);
    // Copied into the coroutine, since members may no longer be read after the first wait.
    const auto dialogs = services_.dialogs;
    const QString code = registerCode_;
    SetBusy(true);
    Tools::DisplaySync(Tools::Downloading, QString());
    bool pushed = false;
    try {
        // The server must know every movement first; a failure is the synchronisation's to report.
        pushed = co_await DataSync::UpdateOnlyDataToPost();
    } catch (...) {
        // With the flag false, the report is skipped without a notice of its own, and the clean-up
        // at the end still runs.
        pushed = false;
    }
    QString notice;
    if (pushed) {
        // Makes what the push has changed visible here, notably the entry number tested below.
        ORCRealmConfig::realm()->Refresh();
        std::shared_ptr<C> entry;
        if (z) {
            // The Z report belongs to the register's latest closing, regardless of the period
            // shown or the row selected.
            entry = ORCRealmConfig::realm()
                        ->All<C>()
                        .Where(Field(&C::Cash_Register_Code) == code)
                        .Where(Field(&C::EntryType) == GetEnumName(EntryTypeCodes::Closing))
                        .OrderByDescending(&C::Posting_Date)
                        .OrderByDescending(&C::Posting_Time)
                        .First();
        } else {
            entry = CashRegisterEntries::NewestSessionEntry(code);
        }
        if (!entry) {
            // Only the X report tells the user that there is nothing to print; a Z without a
            // closing ends silently.
            if (!z) notice = NoSession;
        } else if (z && entry->EntryNo == 0) {
            // Business Central does not have the closing yet: its report comes after the push
            // run that gets it there.
            PendingZReport::Remember(*entry);
            // An entry number of 0 marks a closing the server has not numbered. The report is
            // remembered and the user told, instead of a download being tried.
            notice = CashRegisterSession::ClosingNotSent;
        } else {
            AppInsightsHelper::AITrackEvent(
                AIEvents::FeatureUsage, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                z ? AIFeatureUsages::CashRegisterPrintZ : AIFeatureUsages::CashRegisterPrintX);
            const QString id = entry->Id;
            const QString prefix = z ? ClosingReceipt::ZPrefix : ClosingReceipt::XPrefix;
            const ClosingReceipt::Fetched got = co_await ClosingReceipt::FetchClosingReceipt(id, prefix);
            using Outcome = ClosingReceipt::Fetched::Outcome;
            if (got.outcome == Outcome::NotDownloaded) notice = z ? ZNotDownloaded : XNotDownloaded;
            // The document did arrive in this case, so the notice gives its path, in the system's
            // notation, for opening it by hand.
            if (got.outcome == Outcome::NotOpened)
                notice = QString(NotOpened).replace(QStringLiteral("{0}"), QDir::toNativeSeparators(got.path));
            // A downloaded Z no longer has to wait, even if it could not be opened. After a failed
            // download the reminder stays.
            if (z && got.outcome != Outcome::NotDownloaded) {
                // The reminder is dropped only if register, date and time all match, so one for
                // another closing is kept.
                const auto waiting = PendingZReport::Waiting();
                if (waiting && waiting->cashRegisterCode == code && waiting->postingDate == entry->Posting_Date
                    && waiting->postingTime == entry->Posting_Time)
                    PendingZReport::Forget();
            }
        }
    }
    // Taken down before the notice appears, and whether or not the page still exists.
    Tools::HideSync();
    if (!notice.isEmpty()) {
        // Built here and not through ShowError, which would need the page to be alive.
        auto notification = std::make_shared<NotificationVM>(notice, NotificationTypes::error, QString(),
                                                             Config::BtnCloseTitle, 0, dialogs);
        notification->Show();
    }
    if (self) SetBusy(false);
}

void OperationsLogPageVM::chooseColumns()
{
    // The page is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures would vanish with the temporary lambda at the first suspension.
    Async::Start([](QPointer<OperationsLogPageVM> self) -> QCoro::Task<void> {
        QString title = QStringLiteral("Choisir les colonnes");
        auto rows = ColumnVisibility::GetColumnsVisibilities(self->grid_);
        const auto validated = co_await Tools::ShowColumnsDisplayDialog(std::move(title), std::move(rows));
        // Nothing is changed if the dialog was cancelled or the page has gone in the meantime.
        if (!self || !validated) co_return;
        ColumnVisibility::SetColumnsVisibilities(self->grid_, *validated, Columns);
        self->RefreshData();
    }(QPointer<OperationsLogPageVM>(this)));
}

void OperationsLogPageVM::gridLoaded()
{
    Async::Start([](QPointer<OperationsLogPageVM> self) -> QCoro::Task<void> {
        if (!self) co_return;
        // Restores the layout under the same key, Columns, that SaveColumns and the column dialog
        // write to.
        co_await ColumnDisplayLayouts::LoadColumnsState(Columns, self->grid_);
    }(QPointer<OperationsLogPageVM>(this)));
}

void OperationsLogPageVM::SaveColumns()
{
    ColumnDisplayLayouts::SaveColumnsState(Columns, grid_);
}
