/*
 * Shows the store's unblocked contacts in a grid whose columns the user can move, resize and
 * choose, filters them by typed words, and opens the picked contact. Typed text waits on a timer,
 * then becomes the search string; each refresh runs the query again and resets the row model that
 * the grid reads through role names. A tap is resolved to a column and a contact, then acted on
 * later from the event loop: a link to Business Central, a contact change on the open order, or
 * the customer card. Column changes are saved only once the stored layout has been loaded.
 */
#include "ContactListPageVM.h"

#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Clock.h"
#include "ColumnLayouts.h"
#include "Config.h"
#include "Contact.h"
#include "ContentFrame.h"
#include "Database.h"
#include "Navigation.h"
#include "OrderAction.h"
#include "Platform.h"
#include "Query.h"
#include "SalesPerson.h"
#include "ToolsDialogs.h"
#include "WebLinks.h"

#include <QPointer>

namespace {

const QString kNotAllowedTitle = QStringLiteral("Action non autorisée");
const QString kSearchContacts = QStringLiteral("Recherche contacts");
// The link column's text: the Business Central mark.
const QString kLinkText = QStringLiteral("BC ↗");

} // namespace

// ---- rows ----

int ContactRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ContactRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const auto contact = rows_[std::size_t(index.row())];
    // The rows are live store objects, so a contact can be removed while it is still listed; its
    // cells then go blank until the next refresh.
    if (!contact || contact->IsRemoved()) return {};
    switch (role) {
    case LinkRole: return contact->No.isEmpty() ? QString() : kLinkText;
    case NoRole: return contact->No;
    case NameRole: return contact->Name;
    case FirstNameRole: return contact->FirstName;
    case SurnameRole: return contact->Surname;
    case PhoneRole: return contact->PhoneNo;
    case MobileRole: return contact->MobilePhoneNo;
    case EMailRole: return contact->EMail;
    case PostCodeRole: return contact->PostCode;
    case CityRole: return contact->City;
    default: break;
    }
    // Custom fields take the roles right after CityRole: CityRole + 1 gives index 0, CityRole + 3
    // gives index 2. A fixed role added after CityRole would collide with them.
    const int field = role - CityRole - 1;
    if (field < 0 || field >= customFields_.size()) return {};
    // Matched by name and not by position, since another contact may carry its fields in a
    // different order or lack some; a missing field shows as empty text.
    for (const auto& value : contact->OCCustomFields())
        if (value.Name == customFields_.at(field)) return value.Value;
    return QString();
}

QHash<int, QByteArray> ContactRowsModel::roleNames() const
{
    // These names are the keys that the page's constructor gives to its columns, so a name changed
    // here must be changed there too.
    QHash<int, QByteArray> roles{
        {LinkRole, "link"},         {NoRole, "no"},       {NameRole, "name"},     {FirstNameRole, "firstName"},
        {SurnameRole, "surname"},   {PhoneRole, "phone"}, {MobileRole, "mobile"}, {EMailRole, "email"},
        {PostCodeRole, "postCode"}, {CityRole, "city"}};
    for (int i = 0; i < customFields_.size(); ++i) roles.insert(CityRole + 1 + i, CustomFieldRole(i));
    return roles;
}

void ContactRowsModel::Reset(Store::Results<Contact> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

std::shared_ptr<Contact> ContactRowsModel::At(int row) const
{
    if (row < 0 || row >= rowCount()) return nullptr;
    auto contact = rows_[std::size_t(row)];
    // Callers get null both for a row out of range and for a contact removed since the last query,
    // so one null test covers both.
    return contact && !contact->IsRemoved() ? contact : nullptr;
}

// ---- the page ----

ContactListPageVM::ContactListPageVM(INavigation& navigation, ILauncher& launcher, std::shared_ptr<Store::Database> db,
                                     std::function<std::shared_ptr<SalesPerson>()> connectedPerson,
                                     ContactNavigationParams params, QObject* parent)
    : BaseViewModel(parent),
      navigation_(navigation),
      launcher_(launcher),
      db_(std::move(db)),
      connectedPerson_(std::move(connectedPerson)),
      params_(params)
{
    if (!db_) throw std::invalid_argument("The customer lists need a store");
    grid_.AddColumn(QStringLiteral("BC"), "link", 80);
    grid_.AddColumn(QStringLiteral("N°"), "no", 110);
    grid_.AddColumn(QStringLiteral("Nom"), "name", 200);
    grid_.AddColumn(QStringLiteral("Prénom"), "firstName", 140);
    grid_.AddColumn(QStringLiteral("Nom de famille"), "surname", 160);
    grid_.AddColumn(QStringLiteral("Téléphone"), "phone", 140);
    grid_.AddColumn(QStringLiteral("Mobile"), "mobile", 140);
    grid_.AddColumn(QStringLiteral("E-mail"), "email", 220);
    grid_.AddColumn(QStringLiteral("Code postal"), "postCode", 110);
    grid_.AddColumn(QStringLiteral("Ville"), "city", 160);
    // One column per custom field, as the contacts carry them (the first contact that has some).
    using Store::Field;
    const auto withFields = db_->All<Contact>()
                                .Where(Field(&Contact::CustomFieldsPayload).IsNotNull()
                                       && Field(&Contact::CustomFieldsPayload) != QString(QLatin1String("")))
                                .First();
    if (const auto& sample = withFields) {
        QStringList names;
        for (const auto& field : sample->OCCustomFields()) {
            // The index is read before the name is appended, so the first field gets role index 0,
            // the same position its name takes in the list. Fields that the sample contact lacks
            // get no column.
            grid_.AddColumn(field.Caption, ContactRowsModel::CustomFieldRole(int(names.size())), 140);
            names << field.Name;
        }
        rows_.SetCustomFields(names);
    }
    // Attached after the custom names are set, because the model's roles and cell values depend on
    // them.
    grid_.SetSource(&rows_);
    connect(&grid_, &DataGridModel::columnReordered, this, &ContactListPageVM::SaveLayout);
    connect(&grid_, &DataGridModel::columnResized, this, &ContactListPageVM::SaveLayout);

    searchTimer_ = Time::Timers().Create();
    searchTimer_->SetSingleShot(true);
    connect(searchTimer_.get(), &ITimer::Tick, this, [this] {
        searchTimer_->Stop();
        SetSearchString(pendingSearch_);
    });

    RefreshContactList();
}

void ContactListPageVM::NavigatedTo()
{
    auto* screen = params_.Alive();
    // Outside a live order screen there is no shared search box to set up, and the list filled by
    // the constructor stays as it is.
    if (!screen) return;
    // The contact search results: the order screen's search box searches contacts.
    screen->SetSearchHolder(kSearchContacts);
    SetSearchString(QString());
    screen->SearchClicked();
}

ContactListPageVM::~ContactListPageVM()
{
    // The layout is kept when the page goes (not while the store is closing).
    try {
        // A page closed before its layout was loaded would otherwise overwrite the stored layout
        // with the default columns. Exceptions are caught because one leaving a destructor ends
        // the program.
        if (layoutLoaded_) ColumnDisplayLayouts::SaveColumnsState(ColumnDisplayTypes::Contact, grid_);
    } catch (const std::exception&) {
    }
}

Store::Results<Contact> ContactListPageVM::Query(Store::Database& db, const QString& searchString)
{
    using Store::Field;
    auto query = db.All<Contact>().Where(Field(&Contact::Blocked) == false);
    // Each word adds its own condition, and may match in a different field: "dup lyon" gives the
    // patterns *dup* and *lyon*, which fit a contact named Dupont in the city Lyon. An empty
    // search adds no condition and lists every unblocked contact.
    for (const QString& word : searchString.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString pattern = QStringLiteral("*") + word + QStringLiteral("*");
        query.Where(Store::AnyLike<Contact>({&Contact::Name, &Contact::FirstName, &Contact::Surname, &Contact::PhoneNo,
                                             &Contact::MobilePhoneNo, &Contact::EMail, &Contact::PostCode,
                                             &Contact::City, &Contact::CustomFieldsData},
                                            pattern));
    }
    return query.OrderBy(&Contact::Name).OrderBy(&Contact::Surname).OrderBy(&Contact::FirstName).ToResults();
}

void ContactListPageVM::SetSearchString(const QString& text)
{
    searchString_ = text;
    RefreshContactList();
}

void ContactListPageVM::RefreshContactList()
{
    rows_.Reset(Query(*db_, searchString_));
    // The selection is a row number, not a contact: with row 7 selected and only 5 rows left, it
    // is cleared.
    if (selectedRow_ >= rows_.Count()) ClearSelection();
    OnPropertyChanged(QStringLiteral("ContactList"));
    Q_EMIT NoDataVisibilityChanged();
}

void ContactListPageVM::DisplayContacts(const QString& searchText)
{
    SetSearchString(searchText);
}

void ContactListPageVM::searchTextEdited(const QString& text)
{
    // Every edit restarts the delay, so a burst of typing runs one query, with the last text.
    pendingSearch_ = text;
    searchTimer_->Stop();
    searchTimer_->Start(Config::timertick_msec);
}

void ContactListPageVM::ClearSelection()
{
    if (selectedRow_ == -1) return;
    selectedRow_ = -1;
    Q_EMIT selectedRowChanged();
}

void ContactListPageVM::cellClicked(int row, int shownColumn)
{
    // Columns can be moved or hidden, so the tapped position is first translated to the column's
    // own index; the tests below rely on that index.
    const int column = grid_.ShownColumn(shownColumn);
    const auto contact = rows_.At(row);
    if (column < 0 || !contact) {
        ClearSelection();
        return;
    }
    // What the tap starts runs once the tap is over: it may take the page (and the tapped cell)
    // away.
    // The link column is the row's button: it opens the contact and selects nothing.
    if (column == LinkColumn) {
        ClearSelection();
        // The number is copied into the call, so the link doesn't depend on the contact still
        // being in the store. With the page as context, Qt drops the call if the page is destroyed
        // first.
        QMetaObject::invokeMethod(
            this, [this, no = contact->No] { OpenInBC(no); }, Qt::QueuedConnection);
        return;
    }
    // Whichever column is displayed first only clears the selection when tapped; it doesn't pick
    // the contact.
    if (grid_.Column(column).displayIndex == 0) {
        ClearSelection();
        return;
    }
    selectedRow_ = row;
    Q_EMIT selectedRowChanged();
    QMetaObject::invokeMethod(
        this, [this, contact] { PickContact(contact); }, Qt::QueuedConnection);
}

void ContactListPageVM::PickContact(const std::shared_ptr<Contact>& contact)
{
    // Opened from an order, a pick changes the contact of the ticket pane's document instead of
    // opening a card. If the screen, the pane or the document is gone, nothing happens.
    if (params_.FromOrderScreen()) {
        auto* screen = params_.Alive();
        auto* pane = screen ? screen->ContactReceiptPage() : nullptr;
        const auto document = pane ? pane->receipt() : nullptr;
        if (!document) return;
        const bool handled = ContactPages::ChangeContact(*document, contact->Id, true);
        // The pane is refreshed whatever ChangeContact returned; only a false result also sends
        // the screen to its last category.
        pane->UpdateTicket(-1, QString(), QString());
        if (!handled) screen->OpenLastCategory();
        return;
    }
    const auto cashRegister = CashRegister::GetCashRegisterSelected(db_);
    // The register's walk-in customer has no card.
    if (cashRegister && contact->No == cashRegister->defaultContactNo) return;
    navigation_.NavigateTo(ContactPageNames::ContactCreationPage, ContactCardParams{contact, {}});
}

void ContactListPageVM::createContact()
{
    // The mandatory closing blocks creation only from the directory; an order already under way
    // may still create a contact.
    if (!params_.FromOrderScreen() && CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(Config::ClosingMandatory);
        return;
    }
    const auto person = connectedPerson_ ? connectedPerson_() : nullptr;
    // Nobody connected is refused in the same way as a person without the right.
    if (!person || !person->HasPermission(PermissionTypes::CreateContact)) {
        Tools::DetailedError(Config::noPermissionAction, QString(), kNotAllowedTitle);
        return;
    }
    if (params_.FromOrderScreen()) {
        if (auto* screen = params_.Alive()) ContactPages::ShowContactCard(*screen, nullptr);
        return;
    }
    navigation_.NavigateTo(ContactPageNames::ContactCreationPage, ContactCardParams{});
}

void ContactListPageVM::OpenInBC(const QString& contactNo)
{
    const auto cashRegister = CashRegister::GetCashRegisterSelected(db_);
    // Nothing is opened without a template or a number.
    if (!cashRegister || contactNo.trimmed().isEmpty()) return;
    const auto url = Tools::CardLink(cashRegister->contactCardUrl, QStringLiteral("__CONTACT_NO__"), contactNo);
    if (url) launcher_.OpenUrl(*url);
}

void ContactListPageVM::chooseColumns()
{
    QPointer<ContactListPageVM> self(this);
    // The page is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda at the first suspension.
    Async::Start([](QPointer<ContactListPageVM> page) -> QCoro::Task<void> {
        auto rows = ColumnVisibility::GetColumnsVisibilities(page->grid_);
        auto title = QStringLiteral("Choisir les colonnes");
        const auto chosen = co_await Tools::ShowColumnsDisplayDialog(title, rows);
        // The page may have been closed while the dialog was open, and a dismissed dialog gives no
        // choice; either way the columns stay as they were.
        if (!page || !chosen) co_return;
        ColumnVisibility::SetColumnsVisibilities(page->grid_, *chosen, ColumnDisplayTypes::Contact);
        page->RefreshContactList();
    }(self));
}

void ContactListPageVM::gridLoaded()
{
    QPointer<ContactListPageVM> self(this);
    Async::Start([](QPointer<ContactListPageVM> page) -> QCoro::Task<void> {
        co_await ColumnDisplayLayouts::LoadColumnsState(ColumnDisplayTypes::Contact, page->grid_);
        // Set only after the load has finished, which is what lets SaveLayout and the destructor
        // start writing.
        if (page) page->layoutLoaded_ = true;
    }(self));
}

void ContactListPageVM::SaveLayout()
{
    // Column signals raised before the stored layout is in place are ignored, so they can't
    // replace it.
    if (layoutLoaded_) ColumnDisplayLayouts::SaveColumnsState(ColumnDisplayTypes::Contact, grid_);
}
