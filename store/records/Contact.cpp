/*
 * Describes contacts for the store and for JSON, finds or creates the register's walk-in customer,
 * and writes the sell-to contact text. The selected register and the questionnaire answers come
 * through optional hooks of the context, with the stored register selection and an empty text as
 * fallbacks. The walk-in lookups first resolve the register, then search by its default contact
 * number, and create the contact only when the search finds nothing. The sell-to text picks a list
 * of members to leave out from the contact's kind, number and toPost flag, writes the rest, then
 * inserts the computed answers at their place.
 */
#include "Contact.h"

#include "CashRegister.h"
#include "Config.h"
#include "ContactNotes.h"
#include "Context.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "RecordJson.h"
#include "ReferenceTables.h"
#include "ToolsFormat.h"

#include <QLocale>

#include "IgnorePropertiesResolver.h"

namespace {

std::shared_ptr<const ContactHooks> Hooks()
{
    return ContactLinks::Get();
}

// The members that the sell-to contact text leaves out, by contact kind and by whether the
// contact is known to Business Central.
const IgnorePropertiesResolver newCompanyContractresolver{
    "modifiedAt", "customFieldsPayload", "id", "no", "firstName", "surname", "birthDate", "cashRegisterCode"};
// A person leaves out the name, where a company leaves out the first name, surname and birth date.
const IgnorePropertiesResolver newPersonContractresolver{"modifiedAt", "customFieldsPayload", "id", "no",
                                                         "name",       "cashRegisterCode"};
// A known contact keeps "id" and "no", which the two lists for new contacts drop.
const IgnorePropertiesResolver companyContractresolver{"modifiedAt", "customFieldsPayload", "firstName",
                                                       "surname",    "birthDate",           "cashRegisterCode"};
const IgnorePropertiesResolver personContractresolver{"modifiedAt", "customFieldsPayload", "name", "cashRegisterCode"};

// Writer settings of the sell-to contact text: nulls and defaults left out, dates as the local
// date "yyyy-MM-dd" (the birth date's field flag), the resolver's members left out.
Store::JsonOptions ContactSettings(const IgnorePropertiesResolver& resolver)
{
    // With defaults omitted, an unset member disappears from the text altogether, so
    // WithProfileAnswers cannot count on any given member being there.
    Store::JsonOptions options;
    options.omitNull = true;
    options.omitDefaults = true;
    options.exclude = resolver.ignoreProps;
    return options;
}

// The members written after the computed "profileAnswersPayload" in declaration order.
bool FollowsProfileAnswers(const std::string& member)
{
    return member == "modifiedAt" || member == "salespersonCode" || member == "customFieldsPayload"
        || member == "registrationNumber";
}

// Copies the members one by one into a new object, because an ordered object keeps insertion order
// and the answers belong in the middle, not at the end.
nlohmann::ordered_json WithProfileAnswers(const nlohmann::ordered_json& written, const QString& payload)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    bool inserted = false;
    for (auto it = written.begin(); it != written.end(); ++it) {
        // The first member of the trailing group that is present triggers the insertion, whichever
        // it is. If salespersonCode was omitted as empty, registrationNumber does it; the flag
        // stops later ones from inserting again.
        if (!inserted && FollowsProfileAnswers(it.key())) {
            out["profileAnswersPayload"] = payload.toStdString();
            inserted = true;
        }
        out[it.key()] = it.value();
    }
    // None of the trailing members was written, so the end of the object is the right place. The
    // answers are thus present in the text even when empty.
    if (!inserted) out["profileAnswersPayload"] = payload.toStdString();
    return out;
}

} // namespace

// Never returns null: without a registered service, callers share one object whose hooks are all
// unset. They can therefore dereference the result at once and test only the single hook they
// need.
std::shared_ptr<const ContactHooks> ContactLinks::Get()
{
    static const auto none = std::make_shared<const ContactHooks>();
    auto hooks = Services::Find<ContactHooks>();
    return hooks ? std::shared_ptr<const ContactHooks>(std::move(hooks)) : none;
}

std::optional<SelectedRegisterInfo> ContactLinks::SelectedRegister()
{
    const auto hooks = Hooks();
    // A hook that is set has the final word. If it answers none, the stored selection is not
    // consulted.
    if (hooks->SelectedRegister) return hooks->SelectedRegister();
    const auto selected = CashRegister::GetCashRegisterSelected();
    if (!selected) return std::nullopt;
    return SelectedRegisterInfo{selected->Code, selected->defaultContactNo};
}

std::optional<SelectedRegisterInfo> ContactLinks::SelectedRegisterNoRefresh(Store::Database& db)
{
    const auto hooks = Hooks();
    if (hooks->SelectedRegister) return hooks->SelectedRegister();
    // Reads the selection through the caller's handle, which is why this variant takes a database
    // and the other does not.
    const auto selected = CashRegister::GetCashRegisterSelectedNoRefresh(db);
    if (!selected) return std::nullopt;
    return SelectedRegisterInfo{selected->Code, selected->defaultContactNo};
}

// The JSON members registered after PrivacyBlocked are the ones FollowsProfileAnswers lists. A new
// one added there must also join that list, or the answers will be written after it. The Local
// members carry no JSON name.
const Store::ClassInfo& Contact::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<Contact>("Contact")
        .Key(&Contact::Id, "Id", "id")
        .Field(&Contact::No, "No", "no", Store::Indexed | Store::Search)
        .Field(&Contact::Type, "Type", "type")
        .Field(&Contact::CompanyNo, "CompanyNo", "companyNo")
        .Field(&Contact::SalutationCode, "SalutationCode", "salutationCode")
        .Field(&Contact::Name, "Name", "name", Store::Search | Store::FullText)
        .Field(&Contact::FirstName, "FirstName", "firstName", Store::Search | Store::FullText)
        .Field(&Contact::Surname, "Surname", "surname", Store::Search | Store::FullText)
        .Field(&Contact::BirthDate, "BirthDate", "birthDate", Store::JsonDate)
        .Field(&Contact::Address, "Address", "address")
        .Field(&Contact::Address2, "Address2", "address2")
        .Field(&Contact::PostCode, "PostCode", "postCode", Store::Search | Store::FullText)
        .Field(&Contact::City, "City", "city", Store::Search | Store::FullText)
        .Field(&Contact::CountryRegionCode, "CountryRegionCode", "countryRegionCode")
        .Field(&Contact::PhoneNo, "PhoneNo", "phoneNo", Store::Search | Store::FullText)
        .Field(&Contact::MobilePhoneNo, "MobilePhoneNo", "mobilePhoneNo", Store::Search | Store::FullText)
        .Field(&Contact::EMail, "EMail", "email", Store::Search | Store::FullText)
        .Field(&Contact::VATBusPostingGroup, "VATBusPostingGroup", "vatBusinessPostingGroup")
        .Field(&Contact::CustomerPriceGroup, "CustomerPriceGroup", "customerPriceGroup")
        .Field(&Contact::SelltoVatRegistrationNumber, "SelltoVatRegistrationNumber", "selltoVatRegistrationNumber")
        .Field(&Contact::CustomerDiscountGroup, "CustomerDiscountGroup", "customerDiscountGroup")
        .Field(&Contact::CustomerNo, "CustomerNo", "customerNo")
        .Field(&Contact::DefaultInvoiceDiscount, "DefaultInvoiceDiscount", "defaultInvoiceDiscount")
        .Field(&Contact::CashRegisterCode, "CashRegisterCode", "cashRegisterCode")
        .Field(&Contact::CustomerPostingGroup, "CustomerPostingGroup", "customerPostingGroup")
        .Field(&Contact::GenBusinessPostingGroup, "GenBusinessPostingGroup", "genBusinessPostingGroup")
        .Field(&Contact::VatRegistrationNo, "VatRegistrationNo", "vatRegistrationNo")
        .Field(&Contact::PrivacyBlocked, "PrivacyBlocked", "privacyBlocked")
        .Field(&Contact::modifiedAt, "modifiedAt", "modifiedAt")
        .Field(&Contact::SalespersonCode, "SalespersonCode", "salespersonCode")
        .Field(&Contact::CustomFieldsPayload, "CustomFieldsPayload", "customFieldsPayload")
        .Field(&Contact::RegistrationNumber, "RegistrationNumber", "registrationNumber")
        .Local(&Contact::CustomFieldsData, "CustomFieldsData", Store::Search | Store::FullText)
        .Local(&Contact::lastsync, "lastsync")
        .Local(&Contact::toPost, "toPost", Store::Indexed)
        .Local(&Contact::Blocked, "Blocked")
        .Build();
    // clang-format on
    return info;
}

QString Contact::GlobalName() const
{
    if (Name.trimmed().isEmpty()) return FirstName + QStringLiteral(" ") + Surname;
    return Name;
}

QString Contact::NormalizedText(const QString& text)
{
    // Removing spaces and hyphens first makes spelling variants equal: "Anne-Lise Noël" and "anne
    // lise noel" both become "annelisenoel". The later trim still matters for other white space at
    // the ends, such as tabs. Lower-casing follows the default locale.
    QString out = text;
    out.remove(QLatin1Char(' '));
    out.remove(QLatin1Char('-'));
    return StringExtension::RemoveDiacritics(QLocale().toLower(out.trimmed()));
}

QString Contact::ComparaisonGlobalName() const
{
    if (!Name.trimmed().isEmpty()) return NormalizedText(Name);
    // No separator is needed, since NormalizedText would remove it: first name "Anna" with surname
    // "Lind" gives "annalind", the same key as a Name of "Anna Lind".
    return NormalizedText(FirstName + Surname);
}

QString Contact::CountryRegionName() const
{
    const auto country = CountryRegion::GetFromCode(CountryRegionCode);
    return country ? country->Name : QStringLiteral("");
}

std::optional<std::vector<::CustomFields>> Contact::CustomFields() const
{
    return ::CustomFields::Parse(CustomFieldsPayload);
}

std::vector<::CustomFields> Contact::OCCustomFields() const
{
    auto fields = CustomFields();
    return fields ? *fields : std::vector<::CustomFields>();
}

QString Contact::ProfileAnswersPayload() const
{
    // The local pointer keeps the hooks object alive while the reference into it is used; taking
    // the reference from a temporary would leave it dangling.
    const auto hooks = Hooks();
    const auto& hook = hooks->GetContactProfileAnswerPayload;
    return hook ? hook(No, Id) : QStringLiteral("");
}

// ---- lookups ----

namespace {

// A new stored contact with this name and the number of `selected`'s walk-in customer.
std::shared_ptr<Contact> CreateNamed(const std::optional<SelectedRegisterInfo>& selected, const QString& name,
                                     const std::shared_ptr<Store::Database>& db)
{
    // Tested here as well as in DefaultOf, because CreateWithName comes straight to this function.
    if (!selected) throw ContactError("No cash register is selected");
    auto contact = std::make_shared<Contact>();
    contact->No = selected->defaultContactNo;
    contact->Name = name;
    // The walk-in customer has no key. The store holds one keyless contact at most: when the
    // register's number changed since it was made, the new one gets a local key instead; it
    // is never sent all the same (toPost stays false).
    if (db->Find<Contact>(QString())) contact->Id = NewGuid();
    // The key has to be settled before this point, as the record is added under it. The pointer is
    // replaced by the one Add returns, so callers hold the stored contact rather than the object
    // filled above.
    db->Write([&] { contact = db->Add(contact); });
    return contact;
}

// The walk-in customer of `selected`, made and stored on first use.
std::shared_ptr<Contact> DefaultOf(const std::optional<SelectedRegisterInfo>& selected,
                                   const std::shared_ptr<Store::Database>& db)
{
    if (!selected) throw ContactError("No cash register is selected");
    std::shared_ptr<Contact> found;
    if (selected->defaultContactNo.isEmpty())
        // Without a number, only the keyless walk-in customer is the default, never a contact
        // made at the till and not yet numbered.
        found = db->All<Contact>().Where(Store::Field(&Contact::Id) == QString()).First();
    else found = db->All<Contact>().Where(Store::Field(&Contact::No) == selected->defaultContactNo).First();
    // Creation happens only after a failed search, so repeated calls return the stored contact.
    // The search by number takes the first match and does not look at the name, so a contact
    // already carrying the register's number is used as it is.
    if (found) return found;
    return CreateNamed(selected, Config::WalkInCustomerName, db);
}

} // namespace

std::shared_ptr<Contact> Contact::GetDefault(const std::shared_ptr<Store::Database>& db)
{
    return DefaultOf(ContactLinks::SelectedRegister(), db);
}

std::shared_ptr<Contact> Contact::GetDefaultNoRefresh(const std::shared_ptr<Store::Database>& db)
{
    // The same handle serves the register lookup and the contact search. It is dereferenced here,
    // so it must not be null.
    return DefaultOf(ContactLinks::SelectedRegisterNoRefresh(*db), db);
}

std::shared_ptr<Contact> Contact::CreateWithName(const QString& name, const std::shared_ptr<Store::Database>& db)
{
    return CreateNamed(ContactLinks::SelectedRegister(), name, db);
}

// Three outcomes: none without a contact, an empty text for a numbered contact with nothing to
// send, and otherwise a JSON object.
std::optional<QString> Contact::GetSellToContactPayload(const std::shared_ptr<Contact>& contact)
{
    if (!contact) return std::nullopt;
    QString kind;
    // The salutation decides the kind when there is one. A code that is not found leaves the kind
    // empty, which is then treated as a person.
    if (!contact->SalutationCode.isEmpty()) {
        const auto salutation = Salutation::GetFromCode(contact->SalutationCode);
        kind = salutation ? salutation->CustomerType : QStringLiteral("");
    } else {
        // Without a salutation, both Name and CompanyNo must be filled to make a company; a Name
        // alone gives a person.
        kind = !contact->Name.isEmpty() && !contact->CompanyNo.isEmpty() ? QStringLiteral("Company")
                                                                         : QStringLiteral("Person");
    }
    const bool company = kind == QStringLiteral("Company");
    const auto& newResolver = company ? newCompanyContractresolver : newPersonContractresolver;
    const auto& knownResolver = company ? companyContractresolver : personContractresolver;
    const IgnorePropertiesResolver* resolver = nullptr;
    // The missing number is tested first, so an unnumbered contact is written whatever its toPost
    // flag says. A numbered one is written only while toPost is set.
    if (contact->No.isEmpty()) resolver = &newResolver;
    else if (contact->toPost) resolver = &knownResolver;
    else return QStringLiteral("");
    const auto written = Store::ToJson(*contact, Class(), ContactSettings(*resolver));
    return QString::fromStdString(WithProfileAnswers(written, contact->ProfileAnswersPayload()).dump());
}

std::optional<std::vector<QString>> Contact::GetCustomerPostingGroups(const std::shared_ptr<Store::Database>& db)
{
    const auto contacts = db->All<Contact>().Where(Store::Field(&Contact::Blocked) == false).ToList();
    // None means there is no unblocked contact at all. If contacts exist but none has a group, the
    // result is an empty list instead.
    if (contacts.empty()) return std::nullopt;
    std::vector<QString> groups;
    for (const auto& contact : contacts) {
        // Only null is skipped; a group that is empty but not null is kept as a value.
        if (contact->CustomerPostingGroup.isNull()) continue;
        // The linear search keeps the groups in the order they are first met: "A", null, "B", "A"
        // gives "A", "B". Its cost grows with contacts times distinct groups.
        if (std::find(groups.begin(), groups.end(), contact->CustomerPostingGroup) == groups.end())
            groups.push_back(contact->CustomerPostingGroup);
    }
    return groups;
}

// ---- downloads and answers ----
