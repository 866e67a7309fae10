#pragma once
// What travels of the contacts: their download and the answers to their upload, the existence
// check of the upload, the upload's bodies and sub-requests, the notes' reads, saves and
// answers, and the downloads of the reference tables (salutations, countries, post codes,
// customer price and discount groups) and of the companies.

#include "BatchRecords.h"
#include "Contact.h"
#include "ContactNotes.h"
#include "PostingJournal.h"
#include "SyncSupport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class CancellationSource;
struct ServiceSettings;

// The outgoing contact body of the upload: texts, a member that is not set is left out.
struct BCContact {
    std::optional<QString> localid; // never written
    std::optional<QString> id;
    std::optional<QString> no;
    std::optional<QString> salespersonCode;
    std::optional<QString> salutationCode;
    std::optional<QString> name;
    std::optional<QString> firstName;
    std::optional<QString> surname;
    std::optional<QString> address;
    std::optional<QString> address2;
    std::optional<QString> postCode;
    std::optional<QString> city;
    std::optional<QString> phoneNo;
    std::optional<QString> countryRegionCode;
    std::optional<QString> mobilePhoneNo;
    std::optional<QString> email;
    std::optional<QString> birthDate;
    std::optional<QString> cashRegisterCode;
    std::optional<QString> vatRegistrationNo;
    std::optional<QString> customerPriceGroup;
    std::optional<QString> customerDiscountGroup;
    std::optional<QString> vatBusinessPostingGroup;
    std::optional<QString> customerPostingGroup;
    std::optional<QString> genBusinessPostingGroup;
    std::optional<QString> profileAnswersPayload;
    std::optional<QString> privacyBlocked;
    std::optional<QString> registrationNumber;
    std::optional<QString> defaultInvoiceDiscount;

    // Members in declaration order, those not set (and `localid`) left out.
    nlohmann::ordered_json ToJson() const;
};

namespace ContactSync {
// ---- downloads and answers ----
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& localentityid, bool throwexception);
// The existence check of the upload: asks Business Central for contacts matching `filter` and
// lets each one found replace the local contact `localentity`.
QCoro::Task<BaseResult> Read(ServiceSettings serviceSettings, QString lastsync, QString filter,
                             std::shared_ptr<CancellationSource> cts, std::optional<BCContact> localentity,
                             bool performingSyncCheck);

// ---- upload ----
BatchRequests GetAllContactsToPostBatchRequests(const QString& companyid);
std::optional<std::vector<std::pair<nlohmann::ordered_json, QString>>> GetContactsToPostNotFromTicket();
// The body of the first builder for one contact.
BCContact ToBCContact(const Contact& contact);
// The untyped body of the second builder for one contact.
nlohmann::ordered_json ToUntypedBody(const Contact& contact);
// The sub-request of one body: PATCH of "(id)" when the body has an id and a number (the contact
// is known to Business Central), otherwise POST (a new contact, which carries its own key as id).
BatchRequest ContactBatchRequest(const nlohmann::ordered_json& body, const QString& localId, const QString& companyid);
} // namespace ContactSync

namespace ContactNotesSync {
// Reads the server's notes of the contact and stores them; true when they were stored.
QCoro::Task<bool> ReadContactNotes(QString contactId);
// Saves the edited list: sent at once for a contact known to Business Central, merged into the
// local record to send later otherwise. A save that does not succeed keeps the edits locally,
// marked to send, and tells the user. True when the notes were saved on the server.
QCoro::Task<bool> UpdateContactNotes(std::vector<Note> notesToUpdate, QString contactId);
// The batch of the notes waiting to be sent, one PATCH per note, for contacts known to Business
// Central.
BatchRequests GetContactNotesToPost(const QString& companyid);
// The new notes that a PATCH of GetContactNotesToPost sends, as journal keys.
std::set<PostingJournal::Update> NewNotesOf(const BatchRequest& request);
// The new notes sent without a conclusive answer (PostingJournal) looked up on the server: a
// server note with the same text that the till did not know yet stands for one of them, which
// then counts as answered. A failed look-up throws (the run ends with it).
QCoro::Task<void> ConfirmInDoubt(QString companyid, QString serviceId);
// Removes from the journal the new notes that no longer wait.
void PruneJournal(const QString& serviceId);
// Answer to one PATCH of the synchronisation.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& localentityid, bool throwexception);
} // namespace ContactNotesSync

// ---- reference tables ----
namespace SalutationSync {
// Stores a downloaded page, then the blank salutation (key "0") with the run's stamp.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
} // namespace SalutationSync
namespace CountryRegionSync {
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
}
namespace PostCodeSync {
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
}
namespace CustomerPriceGroupSync {
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
}
namespace CustomerDiscountGroupSync {
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& id = {});
}

namespace CompanySync {
// Downloads every company of the service described by `serviceSettings` (stored or not) into
// the master file, page by page. With a cancellation source a failure is thrown after its
// telemetry event; without one it is returned in the result.
QCoro::Task<BaseResult> Read(ProgressReporter progress, ServiceSettings serviceSettings,
                             std::shared_ptr<CancellationSource> cts);
} // namespace CompanySync
