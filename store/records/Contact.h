#pragma once
// The contacts: customers and prospects of a sale. They come down from Business Central, are
// made and edited at the till, travel inside tickets and quotes as the sell-to contact text and
// go back to Business Central in the contact upload.

#include "CustomFields.h"
#include "Database.h"
#include "EnumDescription.h"
#include "ORCRealmConfig.h"
#include "RecordSupport.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

enum class ContactTypes { Company = 0, Person = 1 };
TILL_ENUM_MEMBERS(ContactTypes, {ContactTypes::Company, "Company"}, {ContactTypes::Person, "Person"});

// A failure of the contact lookups (no register selected).
class ContactError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Contact : Store::Object {
    QString Id;
    QString No;
    QString Type;
    QString CompanyNo;
    QString SalutationCode;
    QString Name;
    QString FirstName;
    QString Surname;
    QDateTime BirthDate;
    QString Address;
    QString Address2;
    QString PostCode;
    QString City;
    QString CountryRegionCode;
    QString PhoneNo;
    QString MobilePhoneNo;
    QString EMail;
    QString VATBusPostingGroup;
    QString CustomerPriceGroup;
    QString SelltoVatRegistrationNumber;
    QString CustomerDiscountGroup;
    QString CustomerNo;
    double DefaultInvoiceDiscount = 0;
    QString CashRegisterCode;
    QString CustomerPostingGroup;
    QString GenBusinessPostingGroup;
    QString VatRegistrationNo;
    bool PrivacyBlocked = false;
    // (ProfileAnswersPayload, computed: see below; written after PrivacyBlocked)
    QDateTime modifiedAt;
    QString SalespersonCode;
    QString CustomFieldsPayload;
    QString RegistrationNumber;
    QString CustomFieldsData; // local: search text of the first two custom field values
    QString lastsync;         // local
    bool toPost = false;      // local
    bool Blocked = false;     // local

    static const Store::ClassInfo& Class();

    inline static const QString dateformatstring = QStringLiteral("yyyy-MM-dd");

    // ---- computed ----
    // Name, or FirstName + " " + Surname when Name is null or blank.
    QString GlobalName() const;
    // The comparison key of names in the duplicate check: NormalizedText of Name, or of FirstName
    // followed directly by Surname when Name is null or blank.
    QString ComparaisonGlobalName() const;
    // A text as the duplicate check compares it: spaces and hyphens removed, trimmed, lower case,
    // without diacritics.
    static QString NormalizedText(const QString& text);
    // Name of the country of CountryRegionCode; empty when none is found.
    QString CountryRegionName() const;
    // CustomFieldsPayload parsed; none when it is null or empty.
    std::optional<std::vector<::CustomFields>> CustomFields() const;
    // A new copy of CustomFields for the card; empty when there are none.
    std::vector<::CustomFields> OCCustomFields() const;
    // The questionnaire answers of the contact as JSON text (empty when none).
    QString ProfileAnswersPayload() const;

    // ---- lookups ----
    // The register's walk-in customer; made and stored on first use (never none).
    static std::shared_ptr<Contact> GetDefault(const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The same without refreshing the shared handle: the selected register as `db` holds it
    // (or the hook's). For the price and discount lookups, which run often, also inside write
    // transactions, and must not fail for a change elsewhere that is not saved yet.
    static std::shared_ptr<Contact> GetDefaultNoRefresh(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // A new stored contact with this name and the selected register's default contact number,
    // added at once (joining the write transaction open on the shared handle, if any).
    static std::shared_ptr<Contact> CreateWithName(
        const QString& name, const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The contact of the first ticket numbered `receiptNo`, of the quote of key `quoteId`; none
    // without such a document.
    static std::shared_ptr<Contact> GetTicketContact(const QString& receiptNo);
    static std::shared_ptr<Contact> GetDraftReceiptContact(const QString& quoteId);
    // Inside the open write transaction of `db`: every ticket and quote whose contact is `from`
    // gets `to` (the quotes are not marked waiting to be sent).
    static void RepointDocuments(Store::Database& db, const std::shared_ptr<Contact>& from,
                                 const std::shared_ptr<Contact>& to);
    // Whether a ticket that waits to be sent refers to `contact`.
    static bool HasTicketToPost(Store::Database& db, const std::shared_ptr<Contact>& contact);
    // The sell-to contact text of a document whose contact is `contact` (none without contact).
    static std::optional<QString> GetSellToContactPayload(const std::shared_ptr<Contact>& contact);
    static std::optional<std::vector<QString>> GetCustomerPostingGroups(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
};

// ---- what contacts need of other parts of the till: a service of the context ----

// The selected register: its code and its walk-in customer's number.
struct SelectedRegisterInfo {
    QString Code;
    QString defaultContactNo;
};

struct ContactHooks {
    // The selected register; none when no register is selected. When not set: the stored
    // register whose selection is set (CashRegister::GetCashRegisterSelected).
    std::function<std::optional<SelectedRegisterInfo>()> SelectedRegister;

    // Questionnaire answers: the payload text of a contact (empty when none), and the removal,
    // inside the open write transaction, of the answers filed under its number or its key.
    std::function<QString(const QString& contactNo, const QString& contactId)> GetContactProfileAnswerPayload;
    std::function<void(Store::Database& db, const QString& contactNo, const QString& contactId)> RemoveProfileAnswers;
};

// The context's ContactHooks are provided by the library of the questionnaires. Optional: without
// them (or with members left empty) there is no answer to read or remove, and the selected
// register is the stored selection — what the till does without that library.
namespace ContactLinks {
// The context's hooks, or empty ones.
std::shared_ptr<const ContactHooks> Get();
// The selected register through the hook, or the stored selection (the shared handle refreshed).
std::optional<SelectedRegisterInfo> SelectedRegister();
// The same without refreshing: the hook, or the selection as `db` holds it.
std::optional<SelectedRegisterInfo> SelectedRegisterNoRefresh(Store::Database& db);
} // namespace ContactLinks
