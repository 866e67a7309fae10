/*
 * Drives the customer card, which creates or changes a contact, warns of duplicates, edits notes
 * and starts documents or Business Central links. The constructor fills the choice lists from the
 * store, then lays an existing contact over them; loaded() later brings history, questionnaire,
 * notes and loyalty. Setters only change form members, and CheckContactData validates and stores
 * them for confirm, new documents and links alike. A null contact_ means creation, with
 * newContactId_ as the identifier until the save. Coroutines that touch the card after a wait test
 * a QPointer first, since the card may be gone by then.
 */
#include "ContactCreationPage.h"

#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Config.h"
#include "Contact.h"
#include "ContactHistory.h"
#include "ContactQuestionnaryVM.h"
#include "ContactSync.h"
#include "ContentFrame.h"
#include "DataSync.h"
#include "Database.h"
#include "DraftReceipt.h"
#include "Formatting.h"
#include "Loyalty.h"
#include "LoyaltySync.h"
#include "Navigation.h"
#include "NetworkState.h"
#include "NotificationActions.h"
#include "NotificationVM.h"
#include "OrderAction.h"
#include "Platform.h"
#include "PostingSetup.h"
#include "Query.h"
#include "ReferenceTables.h"
#include "SalesPerson.h"
#include "SalesStatistics.h"
#include "ServiceSettings.h"
#include "StoreServices.h"
#include "Telemetry.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"
#include "WebLinks.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace {

const QString kNotAllowedTitle = QStringLiteral("Action non autorisée");
const QString kNoSalutation = QStringLiteral("Vous devez sélectionner une civilité pour ce contact");
const QString kNoName = QStringLiteral("Vous devez au moins saisir le nom du contact");
const QString kPhoneLetters = QStringLiteral("Le n° de téléphone fixe ne doit pas contenir de lettre");
const QString kMobileLetters = QStringLiteral("Le n° de téléphone portable ne doit pas contenir de lettre");
const QString kBirthDateRange = QStringLiteral("La date de naissance doit être comprise entre le {0} et le {1}.");
const QString kBadEmail = QStringLiteral(
    "Vous ne pouvez saisir qu'une seule adresse e-mail ou le format de l'adresse e-mail est incorrect :\n {0}");
const QString kApplyOnTicket = QStringLiteral("Souhaitez-vous appliquer ces changements sur le ticket en cours ?");
const QString kToBeSynchronised = QStringLiteral(
    "Les modifications du contact sont enregistrées et seront synchronisées avec Business Central dans quelques "
    "instants.");
const QString kSyncNow = QStringLiteral("Synchroniser maintenant");
// The placeholders are numbered by argument, not by position in the text: {3}, the words for the
// field, is read before {2}, the stored value. VerifyContactDoublon must pass its arguments in the
// numbered order.
const QString kDuplicateWarning = QStringLiteral(
    "Le contact {0} {1} existe déjà avec {3} : \n{2} \n\nVoulez-vous modifier le contact existant ?");
const QString kDuplicateTitle = QStringLiteral("Contact existant trouvé");
// Accepts digits, #, +, * and spaces, so "+33 6 12" passes while a dot or a hyphen is refused just
// like a letter. Empty text does not match either, which is why the callers test for it first.
const QString kPhonePattern = QStringLiteral("^([0-9]|#|\\+| |\\*)+$");

QString NewId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void FeatureUsage(AIFeatureUsages usage)
{
    try {
        AppInsightsHelper::AITrackEvent(AIEvents::FeatureUsage, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, usage);
    } catch (const std::exception&) {
        // Usage events never stop the card.
    }
}

// The mask's empty form and any text without digits count as no date.
bool IsEmptyDate(const QString& text)
{
    // "__/__/____" passes through to the end and counts as empty, as does a text without
    // characters. "1_/__/____" stops at the 1 and is then judged by ParseDate.
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('/') && c != QLatin1Char('_')) return false;
    return true;
}

std::optional<QDate> ParseDate(const QString& text)
{
    // A well-formed date that does not exist, such as 31/02/2025, is invalid for Qt and gives no
    // value, the same as text in another format.
    const QDate date = QLocale().toDate(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (!date.isValid()) return std::nullopt;
    return date;
}

// A save of notes started and not awaited; the save shows its own failures.
QCoro::Task<void> StartedNotesSave(std::function<QCoro::Task<bool>(std::vector<Note>, QString)> update,
                                   std::vector<Note> notes, QString key)
{
    // The callable, the notes and the key are taken by value, so they live in the coroutine's
    // frame until the save ends, even if the card is closed in the meantime.
    co_await update(std::move(notes), std::move(key));
}

QString SalesPersonCode(const std::shared_ptr<SalesPerson>& person)
{
    return person ? person->Code : QString();
}

} // namespace

// ---- duplicate check ----

QString ContactDuplicates::Words(DoublonFields field)
{
    // There is no default case, so a compiler can warn when an enumerator is added without its
    // words. A value outside the enumeration falls through to the exception.
    switch (field) {
    case DoublonFields::email: return QStringLiteral("cet e-mail");
    case DoublonFields::phoneNo: return QStringLiteral("ce n° de téléphone");
    case DoublonFields::mobilePhoneNo: return QStringLiteral("ce n° de mobile");
    case DoublonFields::name: return QStringLiteral("ce nom");
    case DoublonFields::registrationNumber: return QStringLiteral("ce n° SIRET");
    }
    throw std::invalid_argument("Unknown duplicate check field");
}

// Gives the value as stored, for display in the warning. Find compares normalised texts, so what
// is shown here may be written differently from what the user typed.
QString ContactDuplicates::StoredValue(const Contact& contact, DoublonFields field)
{
    switch (field) {
    case DoublonFields::email: return contact.EMail;
    case DoublonFields::phoneNo: return contact.PhoneNo;
    case DoublonFields::mobilePhoneNo: return contact.MobilePhoneNo;
    case DoublonFields::name: return contact.GlobalName();
    case DoublonFields::registrationNumber: return contact.RegistrationNumber;
    }
    throw std::invalid_argument("Unknown duplicate check field");
}

std::shared_ptr<Contact> ContactDuplicates::Find(Store::Database& db, const QString& entityIdNo,
                                                 const QString& fieldValue, DoublonFields field)
{
    using Store::Field;
    (void)Words(field); // refuses a field outside the table
    // Text that normalises to nothing ends the search here. Otherwise it would match every contact
    // whose field is blank.
    const QString wanted = Contact::NormalizedText(fieldValue);
    if (wanted.isEmpty()) return nullptr;
    const QString own = entityIdNo.isNull() ? QString(QLatin1String("")) : entityIdNo;
    // Both sides normalised in the same way, compared as texts: the stored values are read as
    // rows (the query binds its values; nothing typed becomes a pattern).
    auto query = db.All<Contact>().Where(Field(&Contact::Blocked) == false);
    // TextAt addresses the columns by their place in this list: 0 is No, 1 to 3 are e-mail and
    // phones, 4 to 6 are the names and 7 is the registration number. Inserting a column means
    // renumbering the reads below.
    auto rows = query.Rows(&Contact::No, &Contact::EMail, &Contact::PhoneNo, &Contact::MobilePhoneNo, &Contact::Name,
                           &Contact::FirstName, &Contact::Surname, &Contact::RegistrationNumber);
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        // The contact being edited is passed over, as its own stored value would otherwise be
        // reported as a duplicate.
        if (rows.TextAt(i, 0) == own) continue;
        QString stored;
        switch (field) {
        case DoublonFields::email: stored = Contact::NormalizedText(rows.TextAt(i, 1)); break;
        case DoublonFields::phoneNo: stored = Contact::NormalizedText(rows.TextAt(i, 2)); break;
        case DoublonFields::mobilePhoneNo: stored = Contact::NormalizedText(rows.TextAt(i, 3)); break;
        case DoublonFields::registrationNumber: stored = Contact::NormalizedText(rows.TextAt(i, 7)); break;
        case DoublonFields::name: {
            // A temporary contact that is never stored. It lets ComparaisonGlobalName build the
            // comparison text from the three name columns, so the rule for combining names stays
            // in Contact.
            Contact names;
            names.Name = rows.TextAt(i, 4);
            names.FirstName = rows.TextAt(i, 5);
            names.Surname = rows.TextAt(i, 6);
            stored = names.ComparaisonGlobalName();
            break;
        }
        }
        // The first match ends the search, so when several contacts share the value only one of
        // them is reported.
        if (stored == wanted) return rows.LinkAt(i).Shared();
    }
    return nullptr;
}

// ---- notes rows ----

int ContactNotesModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(notes_.size());
}

QVariant ContactNotesModel::data(const QModelIndex& index, int role) const
{
    // The row is checked before it is used as an index into the vector, because a view may still
    // ask with an index from before a removal.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Note& note = notes_[std::size_t(index.row())];
    switch (role) {
    case ContentRole: return note.Content;
    case NewNoteRole: return note.NewNote();
    case DeletableRole: return note.DeletableNote();
    default: return {};
    }
}

QHash<int, QByteArray> ContactNotesModel::roleNames() const
{
    return {{ContentRole, "content"}, {NewNoteRole, "newNote"}, {DeletableRole, "deletable"}};
}

void ContactNotesModel::Reset(std::vector<Note> notes)
{
    // The vector is replaced between the two reset calls, as Qt requires; views then drop their
    // rows and read the list again.
    beginResetModel();
    notes_ = std::move(notes);
    endResetModel();
}

void ContactNotesModel::Append(Note note)
{
    // The new row's number is the current count: with three notes it is row 3. The insertion has
    // to be announced before the vector grows, since rowCount() is read from the vector.
    beginInsertRows({}, rowCount(), rowCount());
    notes_.push_back(std::move(note));
    endInsertRows();
}

void ContactNotesModel::RemoveAt(int row)
{
    // The range is tested before the removal is announced, because an announced removal that
    // doesn't happen would leave views out of step with the vector.
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    notes_.erase(notes_.begin() + row);
    endRemoveRows();
}

// ---- the program's collaborators ----

ContactCardServices ContactCardServices::FromContext(Context& context)
{
    // Binds the card to the running program. The rest of the card reaches navigation, store,
    // notes, sync and history through this structure, so other functions can be put in their
    // place.
    ContactCardServices s;
    s.navigation = &context.Get<INavigation>();
    s.launcher = &Platform::Launcher();
    s.clipboard = &Platform::Clipboard();
    s.db = context.Get<StoreHandle>()();
    // Find may give nothing, and the lambdas allow for it: without a registered sales person there
    // is no connected person, and without a network service the network counts as available.
    const auto person = context.Find<ConnectedSalesPerson>();
    s.connectedPerson = [person] { return person ? (*person)() : nullptr; };
    const auto network = context.Find<INetworkState>();
    s.networkAvailable = [network] { return network ? network->InternetAvailable() : true; };
    s.readNotes = [](QString contactId) { return ContactNotesSync::ReadContactNotes(std::move(contactId)); };
    s.updateNotes = [](std::vector<Note> notes, QString contactId) {
        return ContactNotesSync::UpdateContactNotes(std::move(notes), std::move(contactId));
    };
    s.pushSync = [] { return DataSync::UpdateOnlyDataToPost(); };
    s.readLoyalty = [](QString customerNo) -> QCoro::Task<void> {
        const auto settings = ServiceSettings::GetServiceSettings();
        // Without service settings there is nothing to ask, so the card goes on with the loyalty
        // data that is already stored.
        if (!settings) co_return;
        // The settings are copied before the wait, so the read owns what it works with.
        ServiceSettings copy = *settings;
        QString filter = LoyaltyCustomerSync::CustomerFilter(customerNo);
        co_await LoyaltyCustomerSync::Read(std::move(copy), QString(), std::move(filter));
    };
    // makeHistory stays empty when no maker is registered. Loaded and reloadHistory test for that
    // before they call it.
    if (const auto maker = context.Find<MakeContactHistory>())
        s.makeHistory = [maker](std::shared_ptr<Contact> contact, QObject* screen) {
            return (*maker)(contact, screen);
        };
    return s;
}

// ---- the card ----

ContactCreationPage::ContactCreationPage(ContactCardServices services, ContactCardParams params, QObject* parent)
    : BaseViewModel(parent), services_(std::move(services)), navigation_(params.navigation), newContactId_(NewId())
{
    // Checked before anything else, as FillLists uses the store at once and the later methods use
    // these four without testing them.
    if (!services_.db || !services_.navigation || !services_.launcher || !services_.clipboard)
        throw std::invalid_argument("The customer card needs its store, navigation, launcher and clipboard");
    auto reader = services_.questionnaireReader ? services_.questionnaireReader
                                                : ContactQuestionnaryVM::BusinessCentralReader();
    questionnaire_ = std::make_unique<ContactQuestionnaryVM>(QString(), std::move(reader));
    // The lists have to be filled first: OpenInModification looks up the contact's salutation,
    // country and groups in them.
    FillLists();
    if (params.contact) OpenInModification(std::move(params.contact));
}

ContactCreationPage::~ContactCreationPage()
{
    // The notes of a contact that Business Central knows are read again next time; those that
    // wait to be sent (the contact's own, or a save that failed) stay.
    try {
        // Nothing may escape a destructor, as an exception there would end the program, so a
        // failing store leaves the notes where they are.
        const QString key = NotesKey();
        const auto contact = services_.db->Find<Contact>(key);
        if (!contact || contact->No.isEmpty()) return;
        const auto notes = services_.db->Find<ContactNotes>(key);
        if (notes && !notes->ToPost) services_.db->Write([&] { services_.db->Remove(notes); });
    } catch (const std::exception&) {
    }
}

void ContactCreationPage::FillLists()
{
    auto& db = services_.db;
    salutations_ = Salutation::AllSalutations(db);
    countries_ = CountryRegion::AllCountryRegions(db);
    const auto defaultContact = Contact::GetDefault(db);
    // Price and discount groups: the register's, with a blank entry, by description.
    const auto fill = [](std::vector<GroupEntry>& entries, int& index, auto groups, const QString& preselected) {
        // Fills one choice list and its index. A missing or empty source leaves the list empty
        // with index -1, while a filled one has at least the blank entry selected.
        entries.clear();
        index = -1;
        if (!groups || groups->empty()) return;
        entries.push_back(GroupEntry{QString(), QString()});
        for (const auto& g : *groups) entries.push_back(GroupEntry{g->Code, g->Description});
        // The blank entry has an empty description and sorts first. The sort is stable, so it also
        // stays ahead of a group that has no description, and index 0 therefore means no group.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const GroupEntry& a, const GroupEntry& b) { return a.Description < b.Description; });
        index = 0;
        // The index is searched after the sort, because sorting moves the entries. A default code
        // that is not in the list leaves the blank entry selected.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].Code == preselected) {
                index = int(i);
                break;
            }
    };
    fill(priceGroups_, priceGroupIndex_, CustomerGroupDefaults::GetCustomerPriceGroups(db),
         defaultContact ? defaultContact->CustomerPriceGroup : QString());
    fill(discountGroups_, discountGroupIndex_, CustomerGroupDefaults::GetCustomerDiscountGroups(db),
         defaultContact ? defaultContact->CustomerDiscountGroup : QString());
    // Posting groups: sorted in the culture's order, no blank entry.
    QCollator collator;
    const auto texts = [&](const std::optional<std::vector<QString>>& values, QStringList& list, int& index,
                           const QString& preselected) {
        list.clear();
        index = -1;
        if (!values || values->empty()) return;
        for (const auto& v : *values) list << v;
        std::sort(list.begin(), list.end(),
                  [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        // Without a default, or with one that the list doesn't hold, the index stays at -1. The
        // price and discount groups differ here, as they fall back on their blank entry.
        if (!preselected.isEmpty()) index = int(list.indexOf(preselected));
    };
    texts(VATPostingSetup::GetVatBusinessPostingGroups(db), vatBusGroups_, vatBusGroupIndex_,
          defaultContact ? defaultContact->VATBusPostingGroup : QString());
    texts(GeneralPostingSetup::GetGeneralBusinessPostingGroups(db), genBusGroups_, genBusGroupIndex_,
          defaultContact ? defaultContact->GenBusinessPostingGroup : QString());
    texts(Contact::GetCustomerPostingGroups(db), customerPostingGroups_, customerPostingGroupIndex_,
          defaultContact ? defaultContact->CustomerPostingGroup : QString());
    // Selecting through the setter also settles whether the form shows a person or a company, so
    // those members agree from the start.
    if (!salutations_.empty()) SetSalutationIndex(0);
}

// ---- loading ----

void ContactCreationPage::OpenInModification(std::shared_ptr<Contact> contact)
{
    if (!contact) return;
    // A card opened from an order screen starts read-only and modify() unlocks it; from elsewhere
    // it can be edited at once.
    AllowModification(!navigation_.FromOrderScreen());
    if (contact->toPost) {
        // The two actions below capture copies of the navigation, the parameters and the sync
        // function, not this card, so they can still run after the card has closed.
        auto navigation = services_.navigation;
        auto params = navigation_;
        auto notification = std::make_shared<NotificationVM>(kToBeSynchronised, NotificationTypes::information,
                                                             kSyncNow, Config::BtnCloseTitle, 5000,
                                                             Tools::DialogHost());
        auto pushSync = services_.pushSync;
        notification->PrimaryAction = NotificationActions::SyncSavedContact(
            [pushSync]() -> QCoro::Task<void> {
                if (pushSync) co_await pushSync();
            },
            [navigation, params]() -> QCoro::Task<void> {
                // After the sync, a live order screen gets its receipt back. A card that was not
                // opened from an order returns to the list. If the order screen has closed in the
                // meantime, neither branch applies and the user stays where they are.
                if (auto* screen = params.Alive()) {
                    if (auto* pane = screen->ContactReceiptPage()) screen->SetReceipt(pane->receipt());
                } else if (!params.FromOrderScreen()) {
                    navigation->NavigateTo(Pages::CustomersList);
                }
                co_return;
            });
        notification->Show();
    }
    modificationMode_ = true;
    contact_ = contact;
    if (!contact->SalutationCode.isEmpty()) {
        const auto salutation = Salutation::GetFromCode(contact->SalutationCode, services_.db);
        // Entries are matched by object, not by code, so this relies on the lookup and the list
        // giving the same object for a salutation. Without a match the earlier selection stays.
        for (std::size_t i = 0; i < salutations_.size(); ++i)
            if (salutation && salutations_[i].get() == salutation.get()) SetSalutationIndex(int(i));
    }
    // The names and the birth date are set after the salutation on purpose: choosing a salutation
    // clears the fields of the other kind, and in the reverse order it would wipe what was just
    // loaded.
    name_ = contact->Name;
    firstName_ = contact->FirstName;
    surname_ = contact->Surname;
    // Year 1 stands for "no date", so 01/01/0001 shows as an empty box and not as a real birth
    // date.
    birthDate_ = contact->BirthDate.isValid() && contact->BirthDate.date().year() != 1
        ? contact->BirthDate.toString(QStringLiteral("dd/MM/yyyy"))
        : QString();
    address_ = contact->Address;
    address2_ = contact->Address2;
    postCode_ = contact->PostCode;
    city_ = contact->City;
    if (!contact->CountryRegionCode.isEmpty()) {
        const auto country = CountryRegion::GetFromCode(contact->CountryRegionCode, services_.db);
        countryIndex_ = -1;
        for (std::size_t i = 0; i < countries_.size(); ++i)
            if (country && countries_[i].get() == country.get()) countryIndex_ = int(i);
    }
    // The groups: the contact's entry, else its stored value as read-only text.
    const auto pickGroup = [](std::vector<GroupEntry>& entries, int& index, std::optional<QString>& twin,
                              const QString& value) {
        // A code found in the list is simply selected. One that is missing, perhaps a group this
        // register doesn't offer, empties the list, sets the index to -1 and keeps the code in
        // twin, from which the save takes it back unchanged.
        if (entries.empty()) return;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].Code == value) {
                index = int(i);
                return;
            }
        entries.clear();
        index = -1;
        twin = value;
    };
    pickGroup(priceGroups_, priceGroupIndex_, priceGroupTwin_, contact->CustomerPriceGroup);
    pickGroup(discountGroups_, discountGroupIndex_, discountGroupTwin_, contact->CustomerDiscountGroup);
    // The same rule for the lists of plain text. There is no blank entry here, so an empty stored
    // value is normally not found and goes to the twin too.
    const auto pickText = [](QStringList& list, int& index, std::optional<QString>& twin, const QString& value) {
        if (list.isEmpty()) return;
        index = int(list.indexOf(value));
        if (index >= 0) return;
        list.clear();
        twin = value;
    };
    pickText(vatBusGroups_, vatBusGroupIndex_, vatBusGroupTwin_, contact->VATBusPostingGroup);
    pickText(genBusGroups_, genBusGroupIndex_, genBusGroupTwin_, contact->GenBusinessPostingGroup);
    if (!customerPostingGroups_.isEmpty())
        customerPostingGroupIndex_ = int(customerPostingGroups_.indexOf(contact->CustomerPostingGroup));
    // Written in the user's locale because CheckContactData reads it back with the same one; a
    // fixed decimal point could fail to parse under a French locale.
    invoiceDiscount_ = QLocale().toString(contact->DefaultInvoiceDiscount);
    phoneNo_ = contact->PhoneNo;
    mobilePhoneNo_ = contact->MobilePhoneNo;
    email_ = contact->EMail;
    vatRegistrationNo_ = contact->VatRegistrationNo;
    registrationNumber_ = contact->RegistrationNumber;
    privacy_ = !contact->PrivacyBlocked;
    birthDateError_ = false;
    // Loading counts as typing for the duplicate check.
    typed_ = true;
    // The tabs are hidden only while the contact waits to be sent and has no customer number yet.
    // One of the two conditions alone keeps them visible.
    tabsShown_ = !(contact->toPost && contact->CustomerNo.isEmpty());
    // Needed again here, because countryIndex_ was set directly and the check made with the
    // salutation ran before the contact's country was known.
    CheckVatRegistrationDisplay();
    Q_EMIT formChanged();
    Q_EMIT modeChanged();
}

void ContactCreationPage::loaded()
{
    Async::Start(Loaded());
}

QCoro::Task<void> ContactCreationPage::Loaded()
{
    // Each wait below may outlast the card, and a QPointer turns null when its object is
    // destroyed. After a wait it has to be tested before any member is used.
    QPointer<ContactCreationPage> self(this);
    if (contact_) {
        if (services_.makeHistory) {
            auto* screen = navigation_.Alive() ? navigation_.Screen.data() : nullptr;
            history_ = services_.makeHistory(contact_, screen);
            Q_EMIT historyChanged();
        }
        QString id = contact_->Id;
        // A copy of the identifier is passed, so the questionnaire's load doesn't depend on
        // contact_. For a new contact this whole block is skipped and only notes and loyalty are
        // handled.
        co_await questionnaire_->SetCurrentContact(id);
        if (!self) co_return;
    }
    co_await LoadNotes();
    if (!self) co_return;
    FillLoyalty();
}

void ContactCreationPage::FillLoyalty()
{
    // The page comes in as a parameter and not as a capture: parameters are copied into the
    // coroutine's frame, while the captures of this temporary lambda would be gone after the first
    // wait.
    Async::Start([](QPointer<ContactCreationPage> page) -> QCoro::Task<void> {
        if (!page || !page->contact_ || !LoyaltySetup::IsLoyaltyEnabled()) co_return;
        const QString customerNo = page->contact_->CustomerNo;
        // Fresh figures are requested only for a contact with both a customer and a contact
        // number. In the other cases the card shows what the store already holds.
        if (!customerNo.isEmpty() && !page->contact_->No.isEmpty() && page->services_.readLoyalty) {
            auto read = page->services_.readLoyalty;
            co_await read(customerNo);
            if (!page) co_return;
        }
        const auto account = LoyaltyCustomer::GetLoyaltyCustomer(customerNo);
        const auto orUnderscore = [](const QString& text) { return text.isEmpty() ? QStringLiteral("_") : text; };
        // Without an account the points read "0" and the other boxes "_". The expiry date
        // "0001-01-01" also shows as "_", since it means that no date is set.
        page->loyaltyPoints_ = account ? QLocale().toString(account->loyaltyPoints) : QStringLiteral("0");
        page->loyaltyLevel_ = account ? orUnderscore(account->membershipLevelCode) : QStringLiteral("_");
        page->loyaltyProgram_ = account ? orUnderscore(account->membershipProgramCode) : QStringLiteral("_");
        const QString expiry = account ? account->membershipExpirationDate : QString();
        page->loyaltyExpiry_ = expiry.isEmpty() || expiry == QStringLiteral("0001-01-01") ? QStringLiteral("_")
                                                                                          : expiry;
        page->loyaltyVisible_ = true;
        Q_EMIT page->loyaltyChanged();
    }(QPointer<ContactCreationPage>(this)));
}

// ---- modes ----

void ContactCreationPage::AllowModification(bool allowed)
{
    editable_ = allowed;
    Q_EMIT modeChanged();
}

void ContactCreationPage::modify()
{
    AllowModification(true);
}

QString ContactCreationPage::Title() const
{
    return modificationMode_ ? QStringLiteral("Fiche client") : QStringLiteral("Nouveau client");
}

// ---- validation and save ----

std::optional<QDateTime> ContactCreationPage::ParsedBirthDate() const
{
    // Midnight UTC is used, so the date part is exactly the day that was typed, whatever the local
    // time zone.
    if (const auto date = ParseDate(birthDate_)) return QDateTime(*date, QTime(0, 0), Qt::UTC);
    return std::nullopt;
}

QString ContactCreationPage::SelectedText(const QStringList& list, int index) const
{
    // An index of -1, meaning nothing selected, gives an empty text and not an access outside the
    // list.
    return index >= 0 && index < list.size() ? list.at(index) : QString();
}

QString ContactCreationPage::SelectedPriceGroupCode() const
{
    return priceGroupIndex_ >= 0 && priceGroupIndex_ < int(priceGroups_.size())
        ? priceGroups_[std::size_t(priceGroupIndex_)].Code
        : QString();
}

QString ContactCreationPage::SelectedDiscountGroupCode() const
{
    return discountGroupIndex_ >= 0 && discountGroupIndex_ < int(discountGroups_.size())
        ? discountGroups_[std::size_t(discountGroupIndex_)].Code
        : QString();
}

void ContactCreationPage::confirm()
{
    // The button does not wait: the form stays as it is while the save runs.
    Async::Start([](QPointer<ContactCreationPage> page) -> QCoro::Task<void> {
        // The pointer is tested inside the coroutine, as the card may be gone before the body
        // starts.
        if (page) co_await page->CheckContactData(true);
    }(QPointer<ContactCreationPage>(this)));
}

QCoro::Task<bool> ContactCreationPage::CheckContactData(bool withSender)
{
    QPointer<ContactCreationPage> self(this);
    // The checks run in a fixed order and stop at the first one that fails, so the user sees one
    // message at a time and nothing has been stored yet.
    const auto salutation = salutationIndex_ >= 0 && salutationIndex_ < int(salutations_.size())
        ? salutations_[std::size_t(salutationIndex_)]
        : nullptr;
    // An entry without a code counts as no choice, so picking a blank salutation is refused as
    // well.
    if (!salutation || salutation->Code.isEmpty()) {
        Tools::SimpleError(kNoSalutation);
        co_return false;
    }
    // One of the three is enough. For a person name_ is normally empty and the first name or
    // surname counts; for a company it is the other way round.
    if (name_.isEmpty() && firstName_.isEmpty() && surname_.isEmpty()) {
        Tools::SimpleError(kNoName);
        co_return false;
    }
    const QRegularExpression phone(kPhonePattern);
    // An empty number is allowed, and since the pattern itself would refuse it, it is excluded
    // beforehand.
    if (!phoneNo_.isEmpty() && !phone.match(phoneNo_).hasMatch()) {
        Tools::SimpleError(kPhoneLetters);
        co_return false;
    }
    if (!mobilePhoneNo_.isEmpty() && !phone.match(mobilePhoneNo_).hasMatch()) {
        Tools::SimpleError(kMobileLetters);
        co_return false;
    }
    QDateTime birthDate;
    if (const auto parsed = ParsedBirthDate()) birthDate = *parsed;
    else if (modificationMode_ && contact_) birthDate = contact_->BirthDate;
    const QDateTime now = Time::Clock().Now();
    // Only the years are compared, both ends included. With a clock in 2025, birth years from 1825
    // to 2225 pass, even though the message names full dates.
    const QDateTime earliest = now.addYears(-200);
    const QDateTime latest = now.addYears(200);
    if (birthDate.isValid() && birthDate.date().year() != 1
        && (birthDate.date().year() < earliest.date().year() || birthDate.date().year() > latest.date().year())) {
        Tools::SimpleError(Fmt::Format(
            kBirthDateRange, {Fmt::DateTime(earliest, u"dd MMMM yyyy"), Fmt::DateTime(latest, u"dd MMMM yyyy")}));
        co_return false;
    }
    bool ok = false;
    // Read in the user's locale, so "12,5" is 12.5 under French settings. Empty text does not
    // parse and counts as no discount.
    double discount = QLocale().toDouble(invoiceDiscount_.trimmed(), &ok);
    if (!ok) discount = 0;
    if (!Tools::CheckEmail(email_)) {
        Tools::SimpleError(Fmt::Format(kBadEmail, {email_}));
        co_return false;
    }

    // From here on the form is valid. Without a contact the card creates one, and that path needs
    // neither the permission check nor the question about the open document.
    if (!contact_) {
        auto created = CreateNewContact(birthDate, discount);
        // NewDocument and OpenLink take the saved contact from this identifier, so both paths have
        // to set it before they return true.
        contactid_ = created->Id;
        DailyStatistic::CreateOrUpdate(1, 0, 0, 0);
        if (withSender) AfterSave(created, true);
        co_return true;
    }

    // Update: the changes that reprice a document are offered to the open one.
    const bool groupsChanged = discount != contact_->DefaultInvoiceDiscount
        || SelectedText(genBusGroups_, genBusGroupIndex_) != contact_->GenBusinessPostingGroup
        || SelectedText(vatBusGroups_, vatBusGroupIndex_) != contact_->VATBusPostingGroup
        || SelectedDiscountGroupCode() != contact_->CustomerDiscountGroup
        || SelectedPriceGroupCode() != contact_->CustomerPriceGroup;
    bool applyChanges = false;
    // The question makes sense only beside an open document that can still be repriced. On other
    // screens, or with a validated document, applyChanges stays false and nothing is asked.
    if (groupsChanged && navigation_.FromOrderScreen()) {
        const auto document = PaneDocument();
        if (document && !document->Validated()) {
            QString question = kApplyOnTicket;
            QString title = QStringLiteral("Confirmation");
            applyChanges = co_await Tools::CheckYesNo(question, title);
            // The dialog may outlive the card, in which case nothing is saved and the caller is
            // told so.
            if (!self) co_return false;
        }
    }
    const auto person = services_.connectedPerson ? services_.connectedPerson() : nullptr;
    // A contact that isn't a customer yet may be changed by anyone; once it has a customer number,
    // the connected person needs the permission.
    const bool allowed = (person && person->HasPermission(PermissionTypes::UpdateContact))
        || contact_->CustomerNo.isEmpty();
    if (!allowed) {
        Tools::DetailedError(Config::noPermissionAction, QString(), kNotAllowedTitle);
        co_return false;
    }
    const auto contact = contact_;
    const auto cashRegister = CashRegister::GetCashRegisterSelected(services_.db);
    // The fields change together in one write, which also marks the contact for sending.
    services_.db->Write([&] {
        CopyForm(*contact, birthDate, discount);
        // An index of -1 means the stored group was not in the list, so its code comes back from
        // the twin and saving the card doesn't erase it.
        contact->CustomerPriceGroup = priceGroupIndex_ >= 0 ? SelectedPriceGroupCode()
                                                            : priceGroupTwin_.value_or(QString());
        contact->CustomerDiscountGroup = discountGroupIndex_ >= 0 ? SelectedDiscountGroupCode()
                                                                  : discountGroupTwin_.value_or(QString());
        contact->VATBusPostingGroup = vatBusGroupIndex_ >= 0 ? SelectedText(vatBusGroups_, vatBusGroupIndex_)
                                                             : vatBusGroupTwin_.value_or(QString());
        contact->CustomerPostingGroup = SelectedText(customerPostingGroups_, customerPostingGroupIndex_);
        contact->GenBusinessPostingGroup = genBusGroupIndex_ >= 0 ? SelectedText(genBusGroups_, genBusGroupIndex_)
                                                                  : genBusGroupTwin_.value_or(QString());
        contact->CashRegisterCode = cashRegister ? cashRegister->Code : QString();
        contact->PrivacyBlocked = !privacy_;
        contact->toPost = true;
    });
    contactid_ = contact->Id;
    // Callers that pass false carry on by themselves, with a document or a link, so the card must
    // not navigate away here.
    if (withSender) AfterSave(contact, applyChanges);
    co_return true;
}

// The form's own fields, the same for a new contact and an update.
void ContactCreationPage::CopyForm(Contact& contact, const QDateTime& birthDate, double discount) const
{
    // Groups, privacy and the register code are left to the callers, because an update may have to
    // take a group from its twin while a new contact has none.
    contact.Name = name_;
    // Only a person keeps a first name and a surname; a company is stored with both empty.
    contact.FirstName = isAPerson_ ? firstName_ : QString();
    contact.Surname = isAPerson_ ? surname_ : QString();
    // Only -1 has to be excluded, as the code that sets these indexes already keeps them below the
    // size of the list.
    contact.SalutationCode = salutationIndex_ >= 0 ? salutations_[std::size_t(salutationIndex_)]->Code : QString();
    contact.BirthDate = birthDate;
    contact.Address = address_;
    contact.Address2 = address2_;
    contact.PostCode = postCode_;
    contact.City = city_;
    contact.CountryRegionCode = countryIndex_ >= 0 ? countries_[std::size_t(countryIndex_)]->Code : QString();
    contact.PhoneNo = phoneNo_;
    contact.MobilePhoneNo = mobilePhoneNo_;
    contact.EMail = email_;
    contact.VatRegistrationNo = vatRegistrationNo_;
    contact.RegistrationNumber = registrationNumber_;
    contact.DefaultInvoiceDiscount = discount;
}

std::shared_ptr<Contact> ContactCreationPage::CreateNewContact(const QDateTime& birthDate, double discount)
{
    auto contact = std::make_shared<Contact>();
    // The identifier was drawn when the card opened. Notes added before the first save are kept
    // under it, so using another one here would cut them off from the contact.
    contact->Id = newContactId_;
    contact->No = QString(QLatin1String(""));
    CopyForm(*contact, birthDate, discount);
    contact->CustomerPriceGroup = SelectedPriceGroupCode();
    contact->CustomerDiscountGroup = SelectedDiscountGroupCode();
    contact->VATBusPostingGroup = SelectedText(vatBusGroups_, vatBusGroupIndex_);
    contact->GenBusinessPostingGroup = SelectedText(genBusGroups_, genBusGroupIndex_);
    contact->CustomerPostingGroup = SelectedText(customerPostingGroups_, customerPostingGroupIndex_);
    contact->PrivacyBlocked = !privacy_;
    contact->SalespersonCode = SalesPersonCode(services_.connectedPerson ? services_.connectedPerson() : nullptr);
    const auto cashRegister = CashRegister::GetCashRegisterSelected(services_.db);
    contact->CashRegisterCode = cashRegister ? cashRegister->Code : QString();
    contact->toPost = true;
    // The variable takes the object that Add returns, and the callers work with that one and not
    // with the local one built above.
    services_.db->Write([&] { contact = services_.db->Add(contact); });
    return contact;
}

// Gives null when the order screen is gone, has no receipt pane or shows no receipt. Callers have
// to test the result.
std::shared_ptr<IReceipt> ContactCreationPage::PaneDocument() const
{
    auto* screen = navigation_.Alive();
    auto* pane = screen ? screen->ContactReceiptPage() : nullptr;
    return pane ? pane->receipt() : nullptr;
}

void ContactCreationPage::AfterSave(std::shared_ptr<Contact> contact, bool applyChanges)
{
    // On an order screen the saved contact goes to the open document, and the document is then
    // shown again in place of the card. From elsewhere the card returns to the customer list.
    if (navigation_.FromOrderScreen()) {
        auto* screen = navigation_.Alive();
        const auto document = PaneDocument();
        if (!screen || !document) return;
        // The document is changed before it is shown, so the pane already displays the new contact
        // and, if wanted, the new prices.
        ContactPages::ChangeContact(*document, contact->Id, applyChanges);
        // Last: the card goes with the frame's page.
        screen->SetReceipt(document);
        return;
    }
    services_.navigation->NavigateTo(Pages::CustomersList);
}

void ContactCreationPage::cancel()
{
    // Notes typed for a contact that was never created would belong to nothing, so they go with
    // it. An existing contact's notes are not touched here.
    if (!contact_) ContactNotes::DeleteContactNotes(newContactId_);
    if (navigation_.FromOrderScreen()) {
        auto* screen = navigation_.Alive();
        const auto document = PaneDocument();
        // An order screen with a document shows it again; one without falls back to its last
        // category, so the user isn't left on the abandoned card.
        if (screen && document) screen->SetReceipt(document);
        else if (screen) screen->OpenLastCategory();
        return;
    }
    services_.navigation->NavigateTo(Pages::CustomersList);
}

// ---- input rules ----

QStringList ContactCreationPage::Salutations() const
{
    QStringList list;
    for (const auto& s : salutations_) list << s->Description;
    return list;
}

void ContactCreationPage::SetSalutationIndex(int index)
{
    // -1 is accepted and means no selection. SalutationSelectionChanged then returns at once and
    // leaves the fields alone.
    if (index < -1 || index >= int(salutations_.size())) return;
    if (index == salutationIndex_ && index >= 0 && (isAPerson_ || !isAPerson_)) {
        // The same entry again changes nothing but the layout check.
    }
    salutationIndex_ = index;
    SalutationSelectionChanged();
    Q_EMIT formChanged();
}

void ContactCreationPage::SalutationSelectionChanged()
{
    if (salutationIndex_ < 0) return;
    const auto& salutation = salutations_[std::size_t(salutationIndex_)];
    // Switching kind drops what the other kind had typed: a company loses first name, surname and
    // birth date, and a person loses the company name. Values loaded from a contact must therefore
    // be set after this has run.
    if (salutation->CustomerType == QStringLiteral("Company")) {
        firstName_.clear();
        surname_.clear();
        birthDate_.clear();
        birthDateError_ = false;
        isAPerson_ = false;
    } else {
        name_.clear();
        isAPerson_ = true;
    }
    Q_EMIT IsAPersonChanged();
    CheckVatRegistrationDisplay();
}

void ContactCreationPage::CheckVatRegistrationDisplay()
{
    if (salutationIndex_ < 0) return;
    const auto& salutation = salutations_[std::size_t(salutationIndex_)];
    // A person has no company number to show. Otherwise a country other than FR asks for the VAT
    // number, while FR, or no country at all, asks for the SIRET, so the result changes with
    // either selection.
    if (salutation->CustomerType == QStringLiteral("Person")) registrationShown_ = Registration::PersonOnly;
    else if (countryIndex_ >= 0 && countries_[std::size_t(countryIndex_)]->Code != QStringLiteral("FR"))
        registrationShown_ = Registration::Vat;
    else registrationShown_ = Registration::Siret;
    Q_EMIT registrationDisplayChanged();
}

QStringList ContactCreationPage::Countries() const
{
    QStringList list;
    for (const auto& c : countries_) list << c->Name;
    return list;
}

void ContactCreationPage::SetCountryIndex(int index)
{
    // Choosing the same country again stops here, so the signal is not sent without a change. The
    // registration display depends on the country and is refreshed before the form is announced.
    if (index < -1 || index >= int(countries_.size()) || index == countryIndex_) return;
    countryIndex_ = index;
    CheckVatRegistrationDisplay();
    Q_EMIT formChanged();
}

// Generates the plain text setters. An unchanged text returns early, so a binding that writes the
// same value back doesn't cause another signal. Setters marked true also call Typed().
#define TILL_CARD_SETTER(Setter, member, checked)                                                                      \
    void ContactCreationPage::Setter(const QString& v)                                                                 \
    {                                                                                                                  \
        if (member == v) return;                                                                                       \
        member = v;                                                                                                    \
        if (checked) Typed();                                                                                          \
        Q_EMIT formChanged();                                                                                          \
    }
// The fields marked true are the ones RunDuplicateCheck can search by. A new field in that check
// needs true here as well.
TILL_CARD_SETTER(SetName, name_, true)
TILL_CARD_SETTER(SetFirstName, firstName_, true)
TILL_CARD_SETTER(SetSurname, surname_, true)
TILL_CARD_SETTER(SetAddress, address_, false)
TILL_CARD_SETTER(SetAddress2, address2_, false)
TILL_CARD_SETTER(SetPostCode, postCode_, false)
TILL_CARD_SETTER(SetCity, city_, false)
TILL_CARD_SETTER(SetPhoneNo, phoneNo_, true)
TILL_CARD_SETTER(SetMobilePhoneNo, mobilePhoneNo_, true)
TILL_CARD_SETTER(SetEMail, email_, true)
TILL_CARD_SETTER(SetVatRegistrationNo, vatRegistrationNo_, false)
TILL_CARD_SETTER(SetRegistrationNumber, registrationNumber_, true)
#undef TILL_CARD_SETTER

void ContactCreationPage::SetBirthDate(const QString& v)
{
    // The text is kept even when it is wrong, so the user can go on correcting it; only the error
    // flag changes. An empty mask is not an error, as the birth date is optional.
    birthDate_ = v;
    birthDateError_ = !(IsEmptyDate(v) || ParseDate(v).has_value());
    Q_EMIT formChanged();
}

// With a comma as decimal point, "12,5" and an empty text pass, "1,2,3" fails at its second comma
// and "-5" at the minus sign. Discounts can therefore be neither negative nor grouped by
// thousands.
bool ContactCreationPage::DiscountTextAllowed(const QString& text)
{
    const QString separator = QLocale().decimalPoint();
    int separators = 0;
    for (const QChar c : text) {
        // isDigit() is also true for the digits of other scripts, so the second test limits the
        // input to 0 to 9.
        if (c.isDigit() && c.unicode() < 128) continue;
        if (QString(c) == separator) {
            if (++separators > 1) return false;
            continue;
        }
        return false;
    }
    return true;
}

void ContactCreationPage::SetInvoiceDiscount(const QString& v)
{
    if (invoiceDiscount_ == v || !DiscountTextAllowed(v)) {
        Q_EMIT formChanged(); // a refused change: the box shows the kept text again
        return;
    }
    invoiceDiscount_ = v;
    Q_EMIT formChanged();
}

void ContactCreationPage::SetPrivacy(bool on)
{
    if (privacy_ == on) return;
    privacy_ = on;
    Q_EMIT formChanged();
}

QString ContactCreationPage::ContactNo() const
{
    return contact_ ? contact_->No : QString();
}

QString ContactCreationPage::CustomerNo() const
{
    return contact_ ? contact_->CustomerNo : QString();
}

QStringList ContactCreationPage::PriceGroups() const
{
    QStringList list;
    // A group without a description shows its code, so it can still be told apart from the blank
    // entry. The order must stay that of the member list, because the view's index is used on
    // both.
    for (const auto& g : priceGroups_) list << (g.Description.isEmpty() ? g.Code : g.Description);
    return list;
}

QStringList ContactCreationPage::DiscountGroups() const
{
    QStringList list;
    for (const auto& g : discountGroups_) list << (g.Description.isEmpty() ? g.Code : g.Description);
    return list;
}

void ContactCreationPage::SetPriceGroupIndex(int index)
{
    // An index outside the list is ignored and the earlier choice stays. -1 is allowed and stands
    // for no selection; the four setters that follow keep the same rule.
    if (index < -1 || index >= int(priceGroups_.size())) return;
    priceGroupIndex_ = index;
    Q_EMIT formChanged();
}

void ContactCreationPage::SetDiscountGroupIndex(int index)
{
    if (index < -1 || index >= int(discountGroups_.size())) return;
    discountGroupIndex_ = index;
    Q_EMIT formChanged();
}

void ContactCreationPage::SetVatBusGroupIndex(int index)
{
    if (index < -1 || index >= vatBusGroups_.size()) return;
    vatBusGroupIndex_ = index;
    Q_EMIT formChanged();
}

void ContactCreationPage::SetGenBusGroupIndex(int index)
{
    if (index < -1 || index >= genBusGroups_.size()) return;
    genBusGroupIndex_ = index;
    Q_EMIT formChanged();
}

void ContactCreationPage::SetCustomerPostingGroupIndex(int index)
{
    if (index < -1 || index >= customerPostingGroups_.size()) return;
    customerPostingGroupIndex_ = index;
    Q_EMIT formChanged();
}

// Post codes and cities.

void ContactCreationPage::postCodeEdited(const QString& text)
{
    postCode_ = text;
    const auto found = PostCode::SearchFromCode(text, services_.db);
    // A search without results leaves the earlier suggestions in place and sends no suggestion
    // signal.
    if (found && !found->empty()) {
        postCodeSuggestions_.clear();
        // One code can cover several cities and then comes back once per city, so each code is
        // offered only once.
        for (const auto& p : *found)
            if (!postCodeSuggestions_.contains(p->Code)) postCodeSuggestions_ << p->Code;
        Q_EMIT suggestionsChanged();
    }
    Q_EMIT formChanged();
}

void ContactCreationPage::postCodeSuggestionChosen(int index)
{
    if (index < 0 || index >= postCodeSuggestions_.size()) return;
    // The text is taken before the list is cleared, since the index refers to that list.
    postCode_ = postCodeSuggestions_.at(index);
    postCodeSuggestions_.clear();
    const auto found = PostCode::SearchFromCode(postCode_, services_.db);
    std::vector<std::shared_ptr<PostCode>> same;
    // The search may also return codes that only resemble the text, so just the exact ones are
    // kept.
    if (found)
        for (const auto& p : *found)
            if (p->Code == postCode_) same.push_back(p);
    // With one city for the code, the city and the country are filled in. With two or more the
    // choice is left to the user, who finds the cities offered when the focus reaches the city
    // box.
    if (same.size() == 1) {
        city_ = same.front()->City;
        const auto country = CountryRegion::GetFromCode(same.front()->CountryRegionCode, services_.db);
        for (std::size_t i = 0; i < countries_.size(); ++i)
            if (country && countries_[i].get() == country.get()) SetCountryIndex(int(i));
    }
    Q_EMIT suggestionsChanged();
    Q_EMIT formChanged();
    // Sent last, so the city box receives the focus when the new code and suggestions are already
    // in place.
    Q_EMIT cityFocusRequested();
}

void ContactCreationPage::cityFocused()
{
    if (postCode_.isEmpty()) return;
    // Replaces the suggestions with the cities of the current code, even by an empty list, so
    // cities from an earlier code don't linger.
    const auto found = PostCode::SearchFromCode(postCode_, services_.db);
    citySuggestions_ = found ? *found : std::vector<std::shared_ptr<PostCode>>{};
    Q_EMIT suggestionsChanged();
}

void ContactCreationPage::cityEdited(const QString& text)
{
    city_ = text;
    const auto found = PostCode::SearchFromCity(text, services_.db);
    if (found && !found->empty()) {
        citySuggestions_ = *found;
        Q_EMIT suggestionsChanged();
    }
    Q_EMIT formChanged();
}

void ContactCreationPage::citySuggestionChosen(int index)
{
    if (index < 0 || index >= int(citySuggestions_.size())) return;
    // The pointer is copied, so the chosen entry stays alive when the suggestions are cleared
    // below.
    const auto chosen = citySuggestions_[std::size_t(index)];
    city_ = chosen->City;
    postCode_ = chosen->Code;
    const auto country = CountryRegion::GetFromCode(chosen->CountryRegionCode, services_.db);
    for (std::size_t i = 0; i < countries_.size(); ++i)
        if (country && countries_[i].get() == country.get()) SetCountryIndex(int(i));
    citySuggestions_.clear();
    postCodeSuggestions_.clear();
    Q_EMIT suggestionsChanged();
    Q_EMIT formChanged();
}

QStringList ContactCreationPage::CitySuggestions() const
{
    QStringList list;
    for (const auto& p : citySuggestions_) list << p->codecity();
    return list;
}

QVariantList ContactCreationPage::CustomFieldsShown() const
{
    QVariantList list;
    if (!contact_) return list;
    // The rows follow the order of OCCustomFields(), and copyCustomField uses the row number on
    // the same list, so any filter or sort must be applied in both places.
    for (const auto& field : contact_->OCCustomFields())
        list << QVariantMap{{QStringLiteral("caption"), field.Caption},
                            {QStringLiteral("value"), field.Value},
                            {QStringLiteral("tooltip"), QStringLiteral("Cliquez pour copier : ") + field.Value}};
    return list;
}

void ContactCreationPage::copyCustomField(int index)
{
    if (!contact_) return;
    const auto fields = contact_->OCCustomFields();
    // The fields are read again at the time of the click, so the index is checked against the list
    // as it is now.
    if (index < 0 || index >= int(fields.size())) return;
    services_.clipboard->SetText(fields[std::size_t(index)].Value);
}

// ---- duplicate check ----

void ContactCreationPage::fieldLostFocus(const QString& field)
{
    Async::Start(RunDuplicateCheck(field));
}

QCoro::Task<void> ContactCreationPage::RunDuplicateCheck(QString field)
{
    // Once a duplicate has been reported the card asks no more, whatever the answer was. Otherwise
    // each field left afterwards would bring up the dialog again.
    if (duplicateReported_ || !typed_) co_return;
    QPointer<ContactCreationPage> self(this);
    const QString own = ContactNo();
    if (field == QStringLiteral("person")) {
        if (firstName_.isEmpty() || surname_.isEmpty()) co_return;
        // Jean Dupont is searched as "JeanDupont" and then as "DupontJean", so first name and
        // surname typed in each other's boxes are still found. The second search runs only if the
        // first one reported nothing.
        QString straight = firstName_ + surname_;
        QString reversed = surname_ + firstName_;
        bool reported = co_await VerifyContactDoublon(own, straight, DoublonFields::name);
        if (!self) co_return;
        if (!reported) {
            reported = co_await VerifyContactDoublon(own, reversed, DoublonFields::name);
            if (!self) co_return;
        }
        duplicateReported_ = reported;
        co_return;
    }
    struct Box {
        const char* name;
        DoublonFields field;
        // A pointer to member lets one loop serve all the boxes: the text is read from this card
        // at the time of the check, while the table itself is shared by all cards.
        QString ContactCreationPage::*text;
    };
    static const Box boxes[] = {
        {"email", DoublonFields::email, &ContactCreationPage::email_},
        {"phoneNo", DoublonFields::phoneNo, &ContactCreationPage::phoneNo_},
        {"mobilePhoneNo", DoublonFields::mobilePhoneNo, &ContactCreationPage::mobilePhoneNo_},
        {"name", DoublonFields::name, &ContactCreationPage::name_},
        {"registrationNumber", DoublonFields::registrationNumber, &ContactCreationPage::registrationNumber_}};
    for (const auto& box : boxes) {
        if (field != QLatin1String(box.name)) continue;
        QString value = this->*box.text;
        // An empty box is not searched. A field name missing from the table falls out of the loop
        // and does nothing.
        if (value.isEmpty()) co_return;
        const bool reported = co_await VerifyContactDoublon(own, value, box.field);
        if (self) self->duplicateReported_ = reported;
        co_return;
    }
}

// Returns whether a duplicate was found, not whether the user opened it: refusing the dialog gives
// true as well, and RunDuplicateCheck then stops asking.
QCoro::Task<bool> ContactCreationPage::VerifyContactDoublon(QString entityIdNo, QString fieldValue, DoublonFields field)
{
    const auto found = ContactDuplicates::Find(*services_.db, entityIdNo, fieldValue, field);
    if (!found) co_return false;
    QString message = Fmt::Format(kDuplicateWarning,
                                  {found->No, found->GlobalName(), ContactDuplicates::StoredValue(*found, field),
                                   ContactDuplicates::Words(field)});
    QString title = kDuplicateTitle;
    QPointer<ContactCreationPage> self(this);
    // Everything used after the dialog is copied into locals first, so the steps below work even
    // if this card was destroyed while the question was open.
    auto* navigation = services_.navigation;
    const auto params = navigation_;
    const bool open = co_await Tools::CheckYesNo(message, title);
    if (!open) co_return true;
    // What was typed here is not saved: the existing contact's card takes this one's place.
    if (params.FromOrderScreen()) {
        auto* screen = params.Alive();
        auto* pane = screen ? screen->ContactReceiptPage() : nullptr;
        if (!screen || !pane || !pane->receipt()) co_return true;
        // The open document takes the existing contact and its pane is refreshed before the card
        // is replaced.
        ContactPages::ChangeContact(*pane->receipt(), found->Id, true);
        pane->UpdateTicket(-1, QString(), QString());
        ContactPages::ShowContactCard(*screen, found);
    } else {
        // The empty navigation part means that the new card doesn't count as opened from an order
        // screen, so it is editable at once.
        navigation->NavigateTo(ContactPageNames::ContactCreationPage, ContactCardParams{found, {}});
    }
    co_return true;
}

// ---- notes ----

QString ContactCreationPage::NotesKey() const
{
    // Both identifiers lead to the same notes, since CreateNewContact gives the new contact
    // newContactId_ as its Id.
    return contact_ ? contact_->Id : newContactId_;
}

QCoro::Task<void> ContactCreationPage::LoadNotes()
{
    QPointer<ContactCreationPage> self(this);
    // Only a contact that has a number in Business Central can have notes there. For the others
    // the stored record is all there is.
    if (contact_ && !contact_->No.isEmpty() && services_.readNotes) {
        auto read = services_.readNotes;
        QString id = contact_->Id;
        co_await read(id);
        if (!self) co_return;
    }
    std::vector<Note> shown;
    if (const auto record = services_.db->Find<ContactNotes>(NotesKey())) {
        for (auto note : record->ListNotes()) {
            // Notes waiting to be deleted remain in the store until they are sent, but the user
            // has already removed them, so they are not shown.
            if (note.Action == Note::DELETE) continue;
            // The mark is dropped on the displayed copy only. The stored note keeps its CREATE,
            // which is still needed for sending.
            if (note.Action == Note::CREATE) note.Action = QString(QLatin1String(""));
            shown.push_back(std::move(note));
        }
    }
    notes_.Reset(std::move(shown));
    UpdateNotesHeader();
}

void ContactCreationPage::UpdateNotesHeader()
{
    // Counts the stored notes and not the rows on screen, so a row just added by newNote is not
    // included until it is saved. Three stored notes with one waiting for deletion give "Notes
    // (2)", and no stored notes give plain "Notes".
    int count = 0;
    bool any = false;
    if (const auto record = services_.db->Find<ContactNotes>(NotesKey())) {
        const auto stored = record->ListNotes();
        any = !stored.empty();
        for (const auto& note : stored)
            if (note.Action != Note::DELETE) ++count;
    }
    notesHeader_ = any ? Fmt::Format(u"Notes ({0})", {count}) : QStringLiteral("Notes");
    Q_EMIT notesChanged();
}

bool ContactCreationPage::CheckNoteAction(PermissionTypes right)
{
    // The permission is tested before the network, and without a connected person the action is
    // refused. Both failures show their own message, so callers only have to return.
    const auto person = services_.connectedPerson ? services_.connectedPerson() : nullptr;
    if (!person || !person->HasPermission(right)) {
        Tools::DetailedError(Config::noPermissionAction, QString(), kNotAllowedTitle);
        return false;
    }
    if (services_.networkAvailable && !services_.networkAvailable()) {
        Tools::SimpleError(Config::noNetworkConnection);
        return false;
    }
    return true;
}

void ContactCreationPage::newNote()
{
    if (!CheckNoteAction(PermissionTypes::CreateContactNote)) return;
    // The row exists on screen only; nothing is stored until saveNote sends it, and the CREATE
    // mark tells the update what to do with it.
    notes_.Append(Note{QString(), QString(QLatin1String("")), Note::CREATE});
    Q_EMIT noteFocusRequested(notes_.rowCount() - 1);
    UpdateNotesHeader();
}

void ContactCreationPage::setNoteContent(int row, const QString& text)
{
    if (row < 0 || row >= notes_.rowCount()) return;
    // Writes to the model's vector without a change signal. saveNote later reads the content from
    // here, so the view has to pass on the text before it asks for the save.
    notes_.Notes()[std::size_t(row)].Content = text;
}

void ContactCreationPage::saveNote(int row)
{
    if (row < 0 || row >= notes_.rowCount() || !services_.updateNotes) return;
    FeatureUsage(AIFeatureUsages::ContactAddNote);
    Note& note = notes_.Notes()[std::size_t(row)];
    // The note is copied while it still has its CREATE mark. Clearing the action first would send
    // a note without an instruction.
    std::vector<Note> list{note};
    // Not awaited: a failure of the save is shown by the save itself (and by the helper).
    Async::Start(StartedNotesSave(services_.updateNotes, std::move(list), NotesKey()));
    note.Action = QString(QLatin1String(""));
    // The list is copied and given back through Reset, so the views notice the changed action. The
    // reference above is no longer valid after that.
    auto all = notes_.Notes();
    notes_.Reset(std::move(all));
    UpdateNotesHeader();
}

void ContactCreationPage::deleteNote(int row)
{
    if (row < 0 || row >= notes_.rowCount() || !services_.updateNotes) return;
    if (!CheckNoteAction(PermissionTypes::DeleteContactNote)) return;
    // Works on a copy, so the row on screen keeps its state until it is removed below; the copy
    // alone carries the DELETE mark to the update.
    Note note = notes_.Notes()[std::size_t(row)];
    note.Action = Note::DELETE;
    std::vector<Note> list{note};
    Async::Start(StartedNotesSave(services_.updateNotes, std::move(list), NotesKey()));
    notes_.RemoveAt(row);
    UpdateNotesHeader();
}

void ContactCreationPage::reloadNotes()
{
    Async::Start([](QPointer<ContactCreationPage> page) -> QCoro::Task<void> {
        Tools::DisplaySync(Tools::Downloading, QString());
        // The progress display is opened before this test and closed after it, so it is also
        // closed when the card has already gone.
        if (page) co_await page->LoadNotes();
        Tools::HideSync();
    }(QPointer<ContactCreationPage>(this)));
}

// ---- actions ----

void ContactCreationPage::newTicket()
{
    Async::Start(NewDocument(false));
}

void ContactCreationPage::newQuote()
{
    Async::Start(NewDocument(true));
}

QCoro::Task<void> ContactCreationPage::NewDocument(bool quote)
{
    // Tested first, so a register that has to be closed neither saves the contact nor opens a
    // document.
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(Config::ClosingMandatory);
        co_return;
    }
    QPointer<ContactCreationPage> self(this);
    auto* navigation = services_.navigation;
    // Saves without AfterSave, which would navigate away before the document exists. A refused
    // form has already shown its message and ends the action.
    const bool saved = co_await CheckContactData(false);
    if (!saved || !self) co_return;
    const QString id = contactid_;
    std::shared_ptr<IReceipt> document;
    if (quote) {
        auto draft = DraftReceipt::Create(QStringLiteral("Quote"), true);
        // The draft is made current before its contact is changed, and only the finished document
        // is handed to the order screen. The ticket branch keeps the same order.
        DraftReceipt::SetCurrentTicket(draft);
        draft->ChangeContact(id, true);
        document = draft;
    } else {
        auto ticket = CashRegisterReceiptHeader::Create(true);
        CashRegisterReceiptHeader::SetCurrentTicket(ticket);
        ticket->ChangeContact(id, true);
        document = ticket;
    }
    navigation->OpenOrderWithTicket(std::move(document));
}

void ContactCreationPage::openContactInBC()
{
    Async::Start(OpenLink(false));
}

void ContactCreationPage::openCustomerInBC()
{
    Async::Start(OpenLink(true));
}

QCoro::Task<void> ContactCreationPage::OpenLink(bool customer)
{
    QPointer<ContactCreationPage> self(this);
    const bool saved = co_await CheckContactData(false);
    if (!saved || !self) co_return;
    auto contact = services_.db->Find<Contact>(contactid_);
    if (!contact) co_return;
    auto* launcher = services_.launcher;
    const auto db = services_.db;
    // The save has just marked the contact for sending, so it is synchronised first; a new contact
    // has no number to put in the link before that.
    if (contact->toPost) {
        co_await SyncContact();
        if (!self) co_return;
    }
    FeatureUsage(customer ? AIFeatureUsages::ContactGoToBcCustomer : AIFeatureUsages::ContactGoToBcContact);
    const auto cashRegister = CashRegister::GetCashRegisterSelected(db);
    if (!cashRegister) co_return;
    // Read after the sync, because the sync may be what brought the number. If it is still blank,
    // no page is opened.
    const QString number = customer ? contact->CustomerNo : contact->No;
    if (number.trimmed().isEmpty()) co_return;
    const auto url = customer
        ? Tools::CardLink(cashRegister->customerCardUrl, QStringLiteral("__CUSTOMER_NO__"), number)
        : Tools::CardLink(cashRegister->contactCardUrl, QStringLiteral("__CONTACT_NO__"), number);
    // CardLink gives nothing when the register's template is not a usable https address, and in
    // that case the browser stays closed.
    if (url) launcher->OpenUrl(*url);
}

QCoro::Task<void> ContactCreationPage::SyncContact()
{
    // The function is copied and no member is used after the wait, so this may finish even if the
    // card is destroyed during the sync.
    auto pushSync = services_.pushSync;
    Tools::DisplaySync(Tools::Syncing, QString());
    if (pushSync) co_await pushSync();
    Tools::HideSync();
}

void ContactCreationPage::syncNow()
{
    Async::Start([](QPointer<ContactCreationPage> page) -> QCoro::Task<void> {
        if (!page) co_return;
        co_await page->SyncContact();
        if (page) page->LeaveToList();
    }(QPointer<ContactCreationPage>(this)));
}

void ContactCreationPage::LeaveToList()
{
    // On an order screen the list opens inside that screen. If the screen has gone, nothing
    // happens, and the program's own customer list is not opened in its place.
    if (navigation_.FromOrderScreen()) {
        if (auto* screen = navigation_.Alive()) ContactPages::ShowContactList(*screen);
        return;
    }
    services_.navigation->NavigateTo(Pages::CustomersList);
}

void ContactCreationPage::reloadHistory()
{
    // A new contact has no history, and without a maker there is nothing to build, so the progress
    // display is not even opened.
    if (!contact_ || !services_.makeHistory) return;
    Tools::DisplaySync(Tools::Downloading, QString());
    auto* screen = navigation_.Alive() ? navigation_.Screen.data() : nullptr;
    history_ = services_.makeHistory(contact_, screen);
    Q_EMIT historyChanged();
    Tools::HideSync();
}

void ContactCreationPage::tabSelected(const QString& tab)
{
    // The three texts are the names the view uses for its tabs; a different name is ignored and
    // records nothing.
    if (tab == QStringLiteral("history")) FeatureUsage(AIFeatureUsages::ContactViewHistory);
    else if (tab == QStringLiteral("notes")) FeatureUsage(AIFeatureUsages::ContactViewNotes);
    else if (tab == QStringLiteral("questionnaire")) FeatureUsage(AIFeatureUsages::ContactViewQuestionnary);
}

QUrl ContactCreationPage::HistoryUrl() const
{
    return HistoryPageUrl();
}

ContactQuestionnaryVM* ContactCreationPage::Questionnaire() const
{
    // The card keeps ownership, so the pointer is valid only as long as the card is.
    return questionnaire_.get();
}

bool ContactCreationPage::QuoteVisibility() const
{
    const auto person = services_.connectedPerson ? services_.connectedPerson() : nullptr;
    // Without a connected person the quote button is hidden, the same as without the permission.
    return person && person->HasPermission(PermissionTypes::CreateQuote);
}

bool ContactCreationPage::OpenInBCContactVisibility() const
{
    // A link needs a number to point to, so a contact that has not been numbered yet doesn't offer
    // it. The customer variant applies the same rule to the customer number.
    return modificationMode_ && contact_ && !contact_->No.isEmpty();
}

bool ContactCreationPage::OpenInBCCustomerVisibility() const
{
    return modificationMode_ && contact_ && !contact_->CustomerNo.isEmpty();
}
