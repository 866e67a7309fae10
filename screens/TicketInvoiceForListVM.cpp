/*
 * Shows the history of one contact and runs the commands on its selected row. SetCurrentContact
 * fills ticketInvoiceForLists_ with the stored tickets, then with the invoices read from Business
 * Central. RefreshTicketList derives the visible rows from that list through the date, payment
 * method and item filters, puts them in rows_ and tells the views; changing a filter repeats only
 * this step. The selection is a copied row, traced back to its stored ticket when the ticket's
 * state is needed. Printing and after-sale commands switch the list off while they wait, and on
 * again if the view model still exists.
 */
#include "TicketInvoiceForListVM.h"

#include "Async.h"
#include "BcJson.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "CashRegisterReceiptLine.h"
#include "Clock.h"
#include "Config.h"
#include "Contact.h"
#include "DataSync.h"
#include "InvoicePrinting.h"
#include "InvoiceSync.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "PaymentMethod.h"
#include "Platform.h"
#include "Query.h"
#include "Telemetry.h"
#include "TicketDialog.h"
#include "TicketLisPageVM.h"
#include "TicketSync.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"
#include "WebLinks.h"

#include <QSet>

#include <algorithm>

using Store::Field;
using H = CashRegisterReceiptHeader;

namespace {

const QString kCustomerNoPlaceholder = QStringLiteral("__CUSTOMER_NO__");

// With EndOfDay, makes a chosen range cover whole local days: a row posted at 18:30 on the last
// day is still inside, since that day ends at 23:59:59.999.
QDateTime StartOfDay(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

QDateTime EndOfDay(const QDate& day)
{
    return QDateTime(day, QTime(23, 59, 59, 999), Qt::LocalTime);
}

std::shared_ptr<CashRegister> SelectedRegister()
{
    return CashRegister::GetCashRegisterSelected();
}

// Empty when no register is selected; the callers then compare with an empty code or, in
// RegisterMethods, return nothing.
QString SelectedRegisterCode()
{
    const auto cashRegister = SelectedRegister();
    return cashRegister ? cashRegister->Code : QString();
}

// PaymentMethodNames and PaymentMethodsSelectedItem both read this list and must see the same
// order, because the selected method is known only by its position.
std::vector<std::shared_ptr<PaymentMethod>> RegisterMethods()
{
    const QString code = SelectedRegisterCode();
    if (code.isEmpty()) return {};
    return ORCRealmConfig::realm()
        ->All<PaymentMethod>()
        .Where(Field(&PaymentMethod::CashRegisterCode) == code)
        .ToList();
}

// Null for an invoice row or a row without a number. The row's No is compared with both the number
// and the Id of the stored tickets, so either form finds the ticket.
std::shared_ptr<H> TicketOfRow(const TicketInvoiceForList& row)
{
    if (row.Type != TicketInvoiceForList::TicketType || row.No.isEmpty()) return nullptr;
    return ORCRealmConfig::realm()->All<H>().Where(Field(&H::No) == row.No || Field(&H::Id) == row.No).First();
}

void TrackFeature(AIFeatureUsages feature)
{
    AppInsightsHelper::AITrackEvent(AIEvents::FeatureUsage, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt, feature);
}

// Newest posting date first, then the highest number; the earlier order kept among equals.
void SortRows(std::vector<TicketInvoiceForList>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a.PostingDate != b.PostingDate) return a.PostingDate > b.PostingDate;
        return a.ListEntryNo() > b.ListEntryNo();
    });
}

} // namespace

// ---- rows ----

QVariant HistoryRowsModel::data(const QModelIndex& index, int role) const
{
    // A view may ask for a row that a reset has just removed; it gets an empty value.
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const auto& row = rows_[std::size_t(index.row())];
    switch (role) {
    case TypeRole: return row.TypeString();
    case NoRole: return row.ListEntryNo().isEmpty() ? QStringLiteral("—") : row.ListEntryNo();
    case DateRole: return row.PostingDateString();
    case AmountRole: return row.TTCString();
    case StateRole: return row.StateString();
    // The text has one payment per line and a grid row shows a single line, so "A\nB" becomes "A ·
    // B". The activity below is treated alike.
    case PaymentsRole: return row.PaymentsString().replace(QLatin1Char('\n'), QStringLiteral(" · "));
    case ActivityRole: return row.ActivityLogsString().replace(QLatin1Char('\n'), QStringLiteral(" · "));
    case RegisterRole: return row.CashRegisterCode;
    default: return {};
    }
}

// These names must stay equal to the column keys given to grid_ in the view model's constructor,
// or a column finds no value.
QHash<int, QByteArray> HistoryRowsModel::roleNames() const
{
    return {{TypeRole, "type"},         {NoRole, "no"},
            {DateRole, "date"},         {AmountRole, "amount"},
            {StateRole, "state"},       {PaymentsRole, "payments"},
            {ActivityRole, "activity"}, {RegisterRole, "register"}};
}

// The swap must happen between the two calls, which make the views drop the indexes they hold. Row
// positions mean nothing across a reset, which is why the selection is found again by Id and Type.
void HistoryRowsModel::Reset(std::vector<TicketInvoiceForList> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// ---- the view model ----

TicketInvoiceForListVM::TicketInvoiceForListVM(std::shared_ptr<IAfterSalePosting> posting, QObject* orderPage,
                                               QObject* parent)
    : BaseViewModel(parent), posting_(std::move(posting)), orderPage_(orderPage), fromOrderPage_(orderPage != nullptr)
{
    // Tests the member because the parameter has been moved from. RunAfterSale later hands
    // posting_ on without a test of its own.
    if (!posting_) throw MissingServiceError("The customer history needs the after-sale posting");
    grid_.AddColumn(QStringLiteral("Type"), "type", 110);
    grid_.AddColumn(QStringLiteral("N°"), "no", 190);
    grid_.AddColumn(QStringLiteral("Date"), "date", 130);
    grid_.AddColumn(QStringLiteral("Montant TTC"), "amount", 150);
    grid_.AddColumn(QStringLiteral("Etat"), "state", 110);
    grid_.AddColumn(QStringLiteral("Paiements"), "payments", 260);
    grid_.AddColumn(QStringLiteral("Historique"), "activity", 260);
    grid_.AddColumn(QStringLiteral("Caisse"), "register", 100);
    // The grid receives the address of rows_, so later loads refill that model through Reset and
    // do not replace it.
    grid_.SetSource(&rows_);
}

// Announces each property by its own name, then emits stateChanged once for the whole group.
void TicketInvoiceForListVM::Raise(std::initializer_list<const char*> names)
{
    for (const char* name : names) OnPropertyChanged(QString::fromLatin1(name));
    Q_EMIT stateChanged();
}

// The flag is more than display: RunAfterSale refuses to start while it is false.
void TicketInvoiceForListVM::SetListEnabled(bool enabled)
{
    listEnabled_ = enabled;
    Q_EMIT stateChanged();
}

// ---- loading ----

void TicketInvoiceForListVM::load(const QString& contactId)
{
    QPointer<TicketInvoiceForListVM> self(this);
    // The lambda captures nothing and takes its data as parameters: a coroutine copies its
    // parameters into its frame, while captures would vanish with the temporary lambda at the
    // first wait.
    Async::Start([](QPointer<TicketInvoiceForListVM> vm, QString id) -> QCoro::Task<void> {
        if (!vm) co_return;
        const bool loaded = co_await vm->SetCurrentContact(std::move(id));
        static_cast<void>(loaded);
    }(self, contactId));
}

// The order of the steps matters: LoadInvoices compares the invoices with the ticket rows already
// in the list, so LoadCRRH must come first. False means that the view model was freed during a
// wait, and the caller must not touch it.
QCoro::Task<bool> TicketInvoiceForListVM::SetCurrentContact(QString contactId)
{
    QPointer<TicketInvoiceForListVM> self(this);
    // The old rows and selection go before the first wait, so that no command acts on a ticket of
    // the previous contact while the new one loads.
    ticketInvoiceForLists_.clear();
    selectedItem_.reset();
    // An empty id, like one the store does not know, leaves no contact; the loaders then add
    // nothing and the list ends empty.
    currentContact_ = contactId.isEmpty() ? nullptr : ORCRealmConfig::realm()->Find<Contact>(contactId);
    LoadCRRH();
    co_await LoadInvoices();
    if (!self) co_return false;
    co_await LoadTicketHistory();
    if (!self) co_return false;
    RefreshTicketList();
    RefreshFilters();
    co_return true;
}

// Adds to the list without clearing it, so the caller must have emptied it.
void TicketInvoiceForListVM::LoadCRRH()
{
    if (!currentContact_) return;
    for (const auto& ticket : ORCRealmConfig::realm()
                                  ->All<H>()
                                  .Where(Field(&H::Contact) == currentContact_)
                                  .OrderByDescending(&H::No)
                                  .ToList())
        ticketInvoiceForLists_.emplace_back(*ticket);
}

QString TicketInvoiceForListVM::CustomerNo() const
{
    return currentContact_ ? currentContact_->CustomerNo : QString();
}

QCoro::Task<void> TicketInvoiceForListVM::LoadInvoices()
{
    QPointer<TicketInvoiceForListVM> self(this);
    // A contact that is no customer has no invoice to read: that is no failure.
    QString customerNo = CustomerNo();
    bool failed = false;
    if (!customerNo.trimmed().isEmpty()) {
        // Three outcomes are kept apart: no value, or an exception, is a failed read; an empty
        // vector is a good read of a customer without invoices.
        std::optional<std::vector<Invoice>> invoices;
        try {
            invoices = co_await InvoiceSync::ReadInvoices(std::move(customerNo));
        } catch (const std::exception&) {
            invoices.reset();
        }
        // The list is a member, so the object is tested before the rows are merged.
        if (!self) co_return;
        if (!invoices) {
            failed = true;
        } else {
            // A ticket that Business Central posted as an invoice of the same number is listed once.
            QSet<QString> listed;
            // Rows without a number stay out of the set, so they cannot hide an invoice. With a
            // ticket row numbered F100, the invoice F100 is skipped and F101 is added.
            for (const auto& row : ticketInvoiceForLists_)
                if (!row.ListEntryNo().isEmpty()) listed.insert(row.ListEntryNo());
            for (const Invoice& invoice : *invoices)
                if (!listed.contains(invoice.No)) ticketInvoiceForLists_.emplace_back(invoice);
        }
    }
    // True only after a failed read, so a later load that works clears it again.
    ibHistoryVisibility_ = failed;
    Raise({"IbHistoryVisibility"});
}

QCoro::Task<void> TicketInvoiceForListVM::LoadTicketHistory()
{
    // Without a contact number there is nothing to ask the server for; the same goes for missing
    // service settings below.
    if (!currentContact_ || currentContact_->No.isEmpty()) co_return;
    const auto settings = ServiceSettings::GetServiceSettings();
    if (!settings) co_return;
    // Asks for the contact's tickets from registers other than the selected one ("ne"), posted
    // after the cut-off date, highest number first and with their lines included.
    QString filter = QStringLiteral("$orderby=no desc&$filter=cashRegisterCode ne ")
        + OData::Literal(SelectedRegisterCode()) + QStringLiteral(" and sellToContactNo eq ")
        + OData::Literal(currentContact_->No) + QStringLiteral(" and postingDate gt ")
        + DataSync::HistoryCutOff(Time::Clock().Now()) + QStringLiteral("&$expand=receiptLines");
    // A copy held by this frame, so the read does not depend on the settings object during its
    // wait.
    const ServiceSettings service = *settings;
    QString stamp;
    // The tickets come into the store; a failed read is reported by Read and the load goes on.
    const BaseResult result = co_await CashRegisterReceiptHeaderSync::Read(service, std::move(stamp),
                                                                           std::move(filter));
    static_cast<void>(result);
}

// ---- state ----

void TicketInvoiceForListVM::SetSelectedItem(std::optional<TicketInvoiceForList> row)
{
    // The row is stored by value, so it survives the resets of rows_ and may stay selected while a
    // filter hides it.
    selectedItem_ = std::move(row);
    RefreshVisibilities();
}

void TicketInvoiceForListVM::SetItemOrGTINSearchText(const QString& text)
{
    // The item filter searches the store and loads ticket lines, so an unchanged text does not
    // repeat that work.
    if (text == itemOrGTINSearchText_) return;
    itemOrGTINSearchText_ = text;
    RefreshTicketList();
}

void TicketInvoiceForListVM::SetDisplayFilters(bool value)
{
    displayFilters_ = value;
    Raise({"VisibilityFilters", "FiltersRowHeight"});
}

// An unset date stands for the earliest loaded row, so without a choice nothing is cut off. The
// end date works the same way with the latest row.
QDateTime TicketInvoiceForListVM::DPStartSelectedDate() const
{
    return dpStart_.isValid() ? dpStart_ : DatePickerMinYear();
}

QDateTime TicketInvoiceForListVM::DPEndSelectedDate() const
{
    return dpEnd_.isValid() ? dpEnd_ : DatePickerMaxYear();
}

void TicketInvoiceForListVM::SetDPStartSelectedDate(const QDateTime& value)
{
    // A cleared picker gives an invalid date, which leaves the range as it was.
    if (!value.isValid()) return;
    dpStart_ = StartOfDay(value.toLocalTime().date());
    // Keeps the start from passing the end. With a range of 1 to 10 March, choosing the 15th as
    // start moves the end to the last moment of the 15th.
    if (DPEndSelectedDate() < dpStart_) dpEnd_ = EndOfDay(dpStart_.date());
    RefreshTicketList();
}

void TicketInvoiceForListVM::SetDPEndSelectedDate(const QDateTime& value)
{
    if (!value.isValid()) return;
    dpEnd_ = EndOfDay(value.toLocalTime().date());
    // The mirror case: with a range of 10 to 20 March, choosing the 5th as end moves the start to
    // the 5th at 0:00.
    if (DPStartSelectedDate() > dpEnd_) dpStart_ = StartOfDay(dpEnd_.date());
    RefreshTicketList();
}

QString TicketInvoiceForListVM::DPStartText() const
{
    return DPStartSelectedDate().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QString TicketInvoiceForListVM::DPEndText() const
{
    return DPEndSelectedDate().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

// Counts from the date shown, even when none was chosen, and `days` may be negative. Working on a
// QDate carries over month ends: 31 January plus 1 is 1 February.
void TicketInvoiceForListVM::shiftStart(int days)
{
    SetDPStartSelectedDate(StartOfDay(DPStartSelectedDate().toLocalTime().date().addDays(days)));
}

void TicketInvoiceForListVM::shiftEnd(int days)
{
    SetDPEndSelectedDate(StartOfDay(DPEndSelectedDate().toLocalTime().date().addDays(days)));
}

QStringList TicketInvoiceForListVM::PaymentMethodNames() const
{
    // "Tous" takes position 0, so the methods start at 1; PaymentMethodsSelectedItem takes that 1
    // off again.
    QStringList names{QStringLiteral("Tous")};
    for (const auto& method : RegisterMethods()) names << method->Libelle;
    return names;
}

void TicketInvoiceForListVM::SetPaymentMethodIndex(int index)
{
    // A list without a selection reports a negative index, which counts as "Tous".
    if (index < 0) index = 0;
    if (index == paymentMethodIndex_) return;
    paymentMethodIndex_ = index;
    Raise({"PaymentMethodIndex"});
    RefreshTicketList();
}

std::shared_ptr<PaymentMethod> TicketInvoiceForListVM::PaymentMethodsSelectedItem() const
{
    if (paymentMethodIndex_ <= 0) return nullptr;
    const auto methods = RegisterMethods();
    // With three methods, index 3 gives methods[2]. Index 4, possible when the register's list has
    // become shorter, gives null and so no payment filter.
    return paymentMethodIndex_ <= int(methods.size()) ? methods[std::size_t(paymentMethodIndex_ - 1)] : nullptr;
}

// ---- derived ----

std::vector<TicketInvoiceForList> TicketInvoiceForListVM::TicketInvoiceForLists() const
{
    // Leaves early before the date calls, which would fall back to the current time on an empty
    // list.
    if (ticketInvoiceForLists_.empty()) return {};
    const QDateTime start = DPStartSelectedDate();
    const QDateTime end = DPEndSelectedDate();
    std::vector<TicketInvoiceForList> rows;
    for (const auto& row : ticketInvoiceForLists_) {
        const QDateTime posted = row.PostingDateDTO();
        // Both ends are included, which keeps the earliest and latest rows when the range is
        // exactly the span of the list.
        if (posted >= start && posted <= end) rows.push_back(row);
    }
    SortRows(rows);

    auto db = ORCRealmConfig::realm();
    const auto method = PaymentMethodsSelectedItem();
    if (method && !method->Code.isEmpty()) {
        using E = CashRegisterEntries;
        // One query collects the receipt numbers paid or refunded with the method, so each row
        // costs a set lookup and not a query.
        QSet<QString> paid;
        const auto entries = db->All<E>()
                                 .Where(Field(&E::Payment_Method_Code) == method->Code
                                        && Field(&E::EntryType)
                                               .In({GetEnumName(EntryTypeCodes::Payment),
                                                    GetEnumName(EntryTypeCodes::Refund)}))
                                 .Rows(&E::receiptNo);
        for (std::size_t i = 0; i < entries.Size(); ++i) paid.insert(entries.TextAt(i, 0));
        // Invoice rows always go, as entries are matched to tickets only. An entry may name its
        // ticket by number or by Id, so both are tried.
        std::erase_if(rows, [&](const TicketInvoiceForList& row) {
            return row.Type != CashRegisterReceiptHeaderType || (!paid.contains(row.No) && !paid.contains(row.Id));
        });
    }

    // Comes after the date and payment filters, so ticket lines are loaded only for the rows still
    // left. A text of spaces filters nothing.
    if (!itemOrGTINSearchText_.trimmed().isEmpty()) {
        // The items that match, found once through the store's text index: by number, barcode or
        // description ("*" for any run of characters, a space standing for one), and by a part
        // of one of their references.
        const QString pattern = QStringLiteral("*")
            + QString(itemOrGTINSearchText_).replace(QLatin1Char(' '), QStringLiteral("*")) + QStringLiteral("*");
        // A search for "red shoe" uses the pattern "*red*shoe*". Both searches add to this one set
        // of item numbers.
        QSet<QString> itemNos;
        const auto matching = db->All<Item>()
                                  .Where(Store::AnyLike<Item>({&Item::No, &Item::GTIN, &Item::Description}, pattern))
                                  .Rows(&Item::No);
        for (std::size_t i = 0; i < matching.Size(); ++i) itemNos.insert(matching.TextAt(i, 0));
        for (const auto& item : ItemCrossReference::FindArticlesFromReferencePart(itemOrGTINSearchText_, db))
            itemNos.insert(item->No);
        // True drops the row: invoices, tickets the store no longer has, and every row when no
        // item matches the text.
        std::erase_if(rows, [&](const TicketInvoiceForList& row) {
            if (row.Type != CashRegisterReceiptHeaderType || itemNos.isEmpty()) return true;
            const auto ticket = db->Find<H>(row.Id);
            if (!ticket) return true;
            // The lines must be loaded before the loop can walk through them.
            db->Load(ticket->Lines);
            for (const auto& link : ticket->Lines) {
                const auto line = link.Shared();
                if (!line || line->Type != ReceiptLineTypeTexts::Item) continue;
                const auto item = line->Item.Shared();
                // One matching line is enough to keep the ticket.
                if (item && itemNos.contains(item->No)) return false;
            }
            return true;
        });
    }
    SortRows(rows);
    return rows;
}

QString TicketInvoiceForListVM::PivotHeader() const
{
    // Counts the loaded rows and not the filtered ones, so the number stays the same while a
    // filter is typed.
    if (ticketInvoiceForLists_.empty()) return QStringLiteral("Historique");
    return QStringLiteral("Historique (%1)").arg(ticketInvoiceForLists_.size());
}

// Reads the store at each call, so the visibilities below follow the ticket's current state and
// not the one copied into the row.
std::shared_ptr<H> TicketInvoiceForListVM::SelectedTicket() const
{
    return selectedItem_ ? TicketOfRow(*selectedItem_) : nullptr;
}

bool TicketInvoiceForListVM::CbCrrhVisibility() const
{
    return selectedItem_ && selectedItem_->Type == CashRegisterReceiptHeaderType;
}

bool TicketInvoiceForListVM::CbInvoiceVisibility() const
{
    return selectedItem_ && selectedItem_->Type == InvoiceType;
}

bool TicketInvoiceForListVM::VisibilityIsValidated() const
{
    const auto ticket = SelectedTicket();
    // The ticket must also belong to the selected register; a ticket read from another register
    // fails this test.
    return ticket && ticket->Validated && ticket->CashRegisterCode == SelectedRegisterCode();
}

bool TicketInvoiceForListVM::VisibilityIsValidatedAndNotCancelledForReturn() const
{
    // When the history was opened from the order page, neither a return nor a correction is
    // offered.
    if (fromOrderPage_) return false;
    const auto ticket = SelectedTicket();
    return ticket && ticket->Validated && !ticket->CancelledReturned();
}

bool TicketInvoiceForListVM::VisibilityIsValidatedAndNotCancelledForCorrection() const
{
    // A correction needs all that a return needs, and the selected register besides. This test
    // also establishes that a ticket was found, which the next line relies on.
    if (!VisibilityIsValidatedAndNotCancelledForReturn()) return false;
    return SelectedTicket()->CashRegisterCode == SelectedRegisterCode();
}

bool TicketInvoiceForListVM::VisibilityPostedInvoices() const
{
    const auto cashRegister = SelectedRegister();
    // The same conditions guard OpenSalesInvoiceHeaderBC, so the command is offered only when it
    // has something to build the address from.
    return cashRegister && !cashRegister->customerPostedSalesInvoicesUrl.isEmpty() && !CustomerNo().isEmpty();
}

QDateTime TicketInvoiceForListVM::DatePickerMinYear() const
{
    // An empty list has no earliest row; the current time gives the picker a valid date instead.
    if (ticketInvoiceForLists_.empty()) return Time::Clock().Now();
    // Searches the loaded rows, not the visible ones, so choosing a range does not narrow the
    // limits of the picker.
    const auto it = std::min_element(ticketInvoiceForLists_.begin(), ticketInvoiceForLists_.end(),
                                     [](const auto& a, const auto& b) { return a.PostingDate < b.PostingDate; });
    return it->PostingDateDTO();
}

QDateTime TicketInvoiceForListVM::DatePickerMaxYear() const
{
    if (ticketInvoiceForLists_.empty()) return Time::Clock().Now();
    const auto it = std::max_element(ticketInvoiceForLists_.begin(), ticketInvoiceForLists_.end(),
                                     [](const auto& a, const auto& b) { return a.PostingDate < b.PostingDate; });
    return it->PostingDateDTO();
}

int TicketInvoiceForListVM::SelectedRow() const
{
    // -1 means no selection, or a selected row that the filters hide. Id and Type are compared
    // together because tickets and invoices share this list.
    if (!selectedItem_) return -1;
    const auto& rows = rows_.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Id == selectedItem_->Id && rows[i].Type == selectedItem_->Type) return int(i);
    return -1;
}

// ---- operations ----

void TicketInvoiceForListVM::RefreshTicketList()
{
    // The rows are replaced before the names are raised, so a view that reads back at once gets
    // the new list.
    rows_.Reset(TicketInvoiceForLists());
    Raise({"TicketInvoiceForLists", "DisplayFilters", "PivotHeader", "NoDataVisibility", "VisibilityTicketList",
           "VisibilityIsValidatedAndNotCancelledForCorrection", "VisibilityIsValidatedAndNotCancelledForReturn",
           "VisibilityIsValidated", "VisibilityIsSelected"});
}

void TicketInvoiceForListVM::RefreshFilters()
{
    Raise({"DatePickerMaxYear", "DatePickerMinYear"});
}

void TicketInvoiceForListVM::RefreshVisibilities()
{
    Raise({"VisibilityTicketList", "VisibilityIsValidatedAndNotCancelledForCorrection",
           "VisibilityIsValidatedAndNotCancelledForReturn", "VisibilityIsValidated", "VisibilityIsSelected",
           "cbInvoiceVisibility", "cbCrrhVisibility"});
}

// ---- commands ----

void TicketInvoiceForListVM::selectRow(int row)
{
    const auto& rows = rows_.Rows();
    // Any position outside the list clears the selection, as a view does with -1.
    if (row < 0 || row >= int(rows.size())) SetSelectedItem(std::nullopt);
    else SetSelectedItem(rows[std::size_t(row)]);
}

void TicketInvoiceForListVM::openTicket()
{
    OpenTicket();
}

void TicketInvoiceForListVM::OpenTicket()
{
    if (!selectedItem_) return;
    try {
        // A ticket opens in the dialog, which is started and not awaited; an invoice opens through
        // its Business Central address.
        if (selectedItem_->Type == CashRegisterReceiptHeaderType) Async::Start(TicketDialog::Show(selectedItem_->No));
        else OpenInvoiceInBC();
    } catch (const std::exception&) {
        // Opening is best effort: nothing to tell the salesperson.
    }
}

void TicketInvoiceForListVM::openInvoiceInBC()
{
    OpenInvoiceInBC();
}

void TicketInvoiceForListVM::OpenInvoiceInBC()
{
    // The customer number is required because the address has a placeholder for it.
    if (!selectedItem_ || selectedItem_->Url.isEmpty() || CustomerNo().isEmpty()) return;
    // Only an https address with a host is opened (the text comes from the server).
    const auto url = Tools::CardLink(selectedItem_->Url, kCustomerNoPlaceholder, CustomerNo());
    if (!url) return;
    // The launcher's answer is not used: the usage event is sent once the opening has been asked
    // for.
    static_cast<void>(Platform::Launcher().OpenUrl(*url));
    TrackFeature(AIFeatureUsages::ContactGoToBcInvoice);
}

void TicketInvoiceForListVM::openSalesInvoiceHeaderBC()
{
    OpenSalesInvoiceHeaderBC();
}

void TicketInvoiceForListVM::OpenSalesInvoiceHeaderBC()
{
    const auto cashRegister = SelectedRegister();
    if (!cashRegister || cashRegister->customerPostedSalesInvoicesUrl.isEmpty() || CustomerNo().isEmpty()) return;
    const auto url = Tools::CardLink(cashRegister->customerPostedSalesInvoicesUrl, kCustomerNoPlaceholder,
                                     CustomerNo());
    if (!url) return;
    static_cast<void>(Platform::Launcher().OpenUrl(*url));
    TrackFeature(AIFeatureUsages::ContactGoToBcSalesInvoices);
}

void TicketInvoiceForListVM::printInvoice()
{
    // Started and not awaited, as the other lower-case commands do with their coroutines; C++
    // callers can await PrintInvoice itself.
    Async::Start(PrintInvoice());
}

QCoro::Task<void> TicketInvoiceForListVM::PrintInvoice()
{
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(Config::ClosingMandatory);
        co_return;
    }
    if (!selectedItem_ || selectedItem_->No.isEmpty() || CustomerNo().isEmpty()) co_return;
    QPointer<TicketInvoiceForListVM> self(this);
    // Copied before the wait, so a change of selection cannot change which invoice is read.
    QString no = selectedItem_->No;
    SetListEnabled(false);
    Tools::DisplaySync(Tools::Downloading, QString());
    // Holds the exception until the progress dialog is closed and the list is usable again; only
    // then is it thrown on to the caller.
    std::exception_ptr failure;
    try {
        const bool opened = co_await InvoicePrinting::ReadInvoicePDF(std::move(no));
        static_cast<void>(opened);
        TrackFeature(AIFeatureUsages::ContactPrintInvoice);
    } catch (...) {
        failure = std::current_exception();
    }
    // Not tied to `self`: the progress dialog must close even when the history was left during the
    // download.
    Tools::HideSync();
    if (self) SetListEnabled(true);
    if (failure) std::rethrow_exception(failure);
}

void TicketInvoiceForListVM::printTicket()
{
    Async::Start(PrintTicket());
}

QCoro::Task<void> TicketInvoiceForListVM::PrintTicket()
{
    QPointer<TicketInvoiceForListVM> self(this);
    SetListEnabled(false);
    std::exception_ptr failure;
    try {
        // Inside the try, so that the refusal also reaches the line that switches the list on
        // again.
        if (CashRegisterEntries::ClosingRequired()) {
            Tools::SimpleError(Config::ClosingMandatory);
        } else if (CbCrrhVisibility()) {
            // Captures the QPointer, because the outputs may call back after the history was
            // closed.
            std::function<void()> refresh = [self] {
                if (self) self->RefreshTicketList();
            };
            co_await TicketOutputs::AskAndRun(selectedItem_->No, std::move(refresh));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) SetListEnabled(true);
    if (failure) std::rethrow_exception(failure);
}

void TicketInvoiceForListVM::cancelTicket()
{
    Async::Start(CancelTicket());
}

void TicketInvoiceForListVM::createReturn()
{
    Async::Start(CreateReturn());
}

void TicketInvoiceForListVM::rectifyTicket()
{
    Async::Start(RectifyTicket());
}

QCoro::Task<void> TicketInvoiceForListVM::CancelTicket()
{
    co_await RunAfterSale(AfterSaleOperation::Cancel);
}

QCoro::Task<void> TicketInvoiceForListVM::CreateReturn()
{
    co_await RunAfterSale(AfterSaleOperation::Return);
}

QCoro::Task<void> TicketInvoiceForListVM::RectifyTicket()
{
    co_await RunAfterSale(AfterSaleOperation::Correct);
}

QCoro::Task<void> TicketInvoiceForListVM::RunAfterSale(AfterSaleOperation operation)
{
    // One operation at a time: a print or an after-sale operation under way holds the flag at
    // false, and a second request is dropped without a message.
    if (!listEnabled_) co_return;
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(Config::ClosingMandatory);
        co_return;
    }
    // An invoice row, or no row: nothing to do.
    if (!CbCrrhVisibility()) co_return;
    QPointer<TicketInvoiceForListVM> self(this);
    // The number, the contact and the posting are copied before the wait, since the selection may
    // change and the object may be freed while the operation runs.
    QString ticketNo = selectedItem_->No;
    const QString contactId = currentContact_ ? currentContact_->Id : QString();
    const auto posting = posting_;
    SetListEnabled(false);
    std::exception_ptr failure;
    AfterSale::Result result;
    try {
        result = co_await AfterSale::Run(operation, std::move(ticketNo), false, posting);
        // The history is read again with the copies.
        if (self && result.changed) {
            QString id = contactId;
            // Runs while the list is still off, so nothing is started on rows being replaced. It
            // also clears the selection, which may name a ticket that has just changed.
            const bool loaded = co_await SetCurrentContact(std::move(id));
            static_cast<void>(loaded);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested again here because both the operation and the reload wait.
    if (self) SetListEnabled(true);
    if (failure) std::rethrow_exception(failure);
}

void TicketInvoiceForListVM::filterData()
{
    FilterData();
}

void TicketInvoiceForListVM::FilterData()
{
    // Showing and hiding the filters both reset the dates. The payment method and the search text
    // are kept and still apply to the refreshed list.
    SetDisplayFilters(!displayFilters_);
    // The range becomes the span of the loaded rows, as it stands.
    dpEnd_ = DatePickerMaxYear();
    // Set directly and not through the setters, which would round to whole days and refresh the
    // list each time; here one refresh follows both.
    dpStart_ = DatePickerMinYear();
    RefreshTicketList();
}
