// The contact upload: the outgoing bodies and the $batch sub-requests of the contacts that
// wait to be sent.

#include "ContactSync.h"

#include "BcJson.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "ReferenceTables.h"

#include <QLocale>

namespace {

std::optional<QString> Opt(const QString& text)
{
    if (text.isNull()) return std::nullopt;
    return text;
}

// A person when the stored salutation of the contact's code implies one; otherwise the contact
// is sent as a company.
bool IsPerson(const Contact& contact)
{
    if (contact.SalutationCode.isEmpty()) return false;
    const auto salutation = ORCRealmConfig::realm()
                                ->All<Salutation>()
                                .Where(Store::Field(&Salutation::Code) == contact.SalutationCode)
                                .First();
    return salutation && salutation->CustomerType == QStringLiteral("Person");
}

// The birth date as the till's local date, so that a date entered at local midnight is not
// sent as the day before.
std::optional<QString> LocalBirthDate(const QDateTime& birthDate)
{
    if (!birthDate.isValid()) return std::nullopt;
    return birthDate.toLocalTime().date().toString(Contact::dateformatstring);
}

QString SelectedRegisterCode()
{
    const auto selected = ContactLinks::SelectedRegister();
    if (!selected) throw ContactError("No cash register is selected");
    return selected->Code;
}

QString FormatGeneral(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

nlohmann::json Nullable(const std::optional<QString>& text)
{
    return text ? nlohmann::json(text->toStdString()) : nlohmann::json(nullptr);
}

std::vector<std::shared_ptr<Contact>> ContactsToPost()
{
    return ORCRealmConfig::realm()->All<Contact>().Where(Store::Field(&Contact::toPost) == true).ToList();
}

} // namespace

nlohmann::ordered_json BCContact::ToJson() const
{
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    const auto put = [&](const char* name, const std::optional<QString>& value) {
        if (value) j[name] = value->toStdString();
    };
    put("id", id);
    put("no", no);
    put("salespersonCode", salespersonCode);
    put("salutationCode", salutationCode);
    put("name", name);
    put("firstName", firstName);
    put("surname", surname);
    put("address", address);
    put("address2", address2);
    put("postCode", postCode);
    put("city", city);
    put("phoneNo", phoneNo);
    put("countryRegionCode", countryRegionCode);
    put("mobilePhoneNo", mobilePhoneNo);
    put("email", email);
    put("birthDate", birthDate);
    put("cashRegisterCode", cashRegisterCode);
    put("vatRegistrationNo", vatRegistrationNo);
    put("customerPriceGroup", customerPriceGroup);
    put("customerDiscountGroup", customerDiscountGroup);
    put("vatBusinessPostingGroup", vatBusinessPostingGroup);
    put("customerPostingGroup", customerPostingGroup);
    put("genBusinessPostingGroup", genBusinessPostingGroup);
    put("profileAnswersPayload", profileAnswersPayload);
    put("privacyBlocked", privacyBlocked);
    put("registrationNumber", registrationNumber);
    put("defaultInvoiceDiscount", defaultInvoiceDiscount);
    return j;
}

BCContact ContactSync::ToBCContact(const Contact& contact)
{
    BCContact body;
    body.localid = contact.Id;
    if (!contact.No.isEmpty()) {
        body.id = Opt(contact.Id);
        body.no = contact.No;
    } else {
        // A new contact carries its own key, so that a post whose answer was lost is found again.
        if (OData::IsGuid(contact.Id)) body.id = contact.Id;
        body.salespersonCode = Opt(contact.SalespersonCode);
    }
    body.salutationCode = Opt(contact.SalutationCode);
    body.name = Opt(contact.Name);
    body.firstName = Opt(contact.FirstName);
    body.surname = Opt(contact.Surname);
    body.address = Opt(contact.Address);
    body.address2 = Opt(contact.Address2);
    body.postCode = Opt(contact.PostCode);
    body.city = Opt(contact.City);
    body.phoneNo = Opt(contact.PhoneNo);
    body.countryRegionCode = Opt(contact.CountryRegionCode);
    body.mobilePhoneNo = Opt(contact.MobilePhoneNo);
    body.email = Opt(contact.EMail);
    const bool person = IsPerson(contact);
    if (person) body.birthDate = LocalBirthDate(contact.BirthDate);
    body.cashRegisterCode = SelectedRegisterCode();
    if (!person) body.vatRegistrationNo = Opt(contact.VatRegistrationNo);
    body.customerPriceGroup = Opt(contact.CustomerPriceGroup);
    body.customerDiscountGroup = Opt(contact.CustomerDiscountGroup);
    body.vatBusinessPostingGroup = Opt(contact.VATBusPostingGroup);
    body.customerPostingGroup = Opt(contact.CustomerPostingGroup);
    body.genBusinessPostingGroup = Opt(contact.GenBusinessPostingGroup);
    body.profileAnswersPayload = contact.ProfileAnswersPayload();
    body.privacyBlocked = contact.PrivacyBlocked ? QStringLiteral("True") : QStringLiteral("False");
    if (!person) body.registrationNumber = Opt(contact.RegistrationNumber);
    body.defaultInvoiceDiscount = FormatGeneral(contact.DefaultInvoiceDiscount);
    return body;
}

nlohmann::ordered_json ContactSync::ToUntypedBody(const Contact& contact)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    const auto put = [&](const char* name, const QString& value) { body[name] = Nullable(Opt(value)); };
    if (!contact.No.isEmpty()) {
        put("id", contact.Id);
        put("no", contact.No);
    } else {
        if (OData::IsGuid(contact.Id)) put("id", contact.Id);
        put("salespersonCode", contact.SalespersonCode);
    }
    if (IsPerson(contact)) {
        body["birthDate"] = Nullable(LocalBirthDate(contact.BirthDate));
    } else {
        put("vatRegistrationNo", contact.VatRegistrationNo);
        put("registrationNumber", contact.RegistrationNumber);
    }
    put("salutationCode", contact.SalutationCode);
    put("name", contact.Name);
    put("firstName", contact.FirstName);
    put("surname", contact.Surname);
    put("address", contact.Address);
    put("address2", contact.Address2);
    put("postCode", contact.PostCode);
    put("city", contact.City);
    put("phoneNo", contact.PhoneNo);
    put("countryRegionCode", contact.CountryRegionCode);
    put("mobilePhoneNo", contact.MobilePhoneNo);
    put("email", contact.EMail);
    put("cashRegisterCode", SelectedRegisterCode());
    put("customerPriceGroup", contact.CustomerPriceGroup);
    put("customerDiscountGroup", contact.CustomerDiscountGroup);
    put("vatBusinessPostingGroup", contact.VATBusPostingGroup);
    put("customerPostingGroup", contact.CustomerPostingGroup);
    put("genBusinessPostingGroup", contact.GenBusinessPostingGroup);
    put("privacyBlocked", contact.PrivacyBlocked ? QStringLiteral("True") : QStringLiteral("False"));
    put("profileAnswersPayload", contact.ProfileAnswersPayload());
    return body;
}

BatchRequest ContactSync::ContactBatchRequest(const nlohmann::ordered_json& body, const QString& localId,
                                              const QString& companyid)
{
    // A contact Business Central numbered is changed; any other is created with its own key.
    const QString id = BcJson::Text(body, "id");
    if (!BcJson::IsBlank(id) && !BcJson::IsBlank(BcJson::Text(body, "no")))
        return BatchRequest::CreateBatchRequest(QStringLiteral("PATCH"), OrvaneAPIs::contacts,
                                                QStringLiteral("(") + id + QStringLiteral(")"), companyid, body,
                                                localId);
    return BatchRequest::CreateBatchRequest(QStringLiteral("POST"), OrvaneAPIs::contacts, QString(), companyid, body,
                                            localId);
}

namespace {

// A known contact is addressed by its key, which must be a GUID; one that is not cannot be
// sent and keeps waiting.
bool Addressable(const nlohmann::ordered_json& body)
{
    const QString id = BcJson::Text(body, "id");
    return BcJson::IsBlank(id) || OData::IsGuid(id);
}

} // namespace

BatchRequests ContactSync::GetAllContactsToPostBatchRequests(const QString& companyid)
{
    SelectedRegisterCode(); // a register must be selected
    BatchRequests batch;
    for (const auto& contact : ContactsToPost()) {
        const auto body = ToBCContact(*contact).ToJson();
        if (!Addressable(body)) continue;
        batch.Add(ContactBatchRequest(body, contact->Id, companyid));
    }
    return batch;
}

std::optional<std::vector<std::pair<nlohmann::ordered_json, QString>>> ContactSync::GetContactsToPostNotFromTicket()
{
    SelectedRegisterCode();
    const auto contacts = ContactsToPost();
    if (contacts.empty()) return std::nullopt;
    auto db = ORCRealmConfig::realm();
    std::vector<std::pair<nlohmann::ordered_json, QString>> result;
    for (const auto& contact : contacts) {
        if (Contact::HasTicketToPost(*db, contact)) continue;
        auto body = ToUntypedBody(*contact);
        if (!Addressable(body)) continue;
        result.emplace_back(std::move(body), contact->Id);
    }
    return result;
}
