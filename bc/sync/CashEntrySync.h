#pragma once
// What travels of the money journal (CashRegisterEntries): the entries posted on their own, the
// answers that replace a local entry by Business Central's copy, the downloads, the existence
// read of the push run, the matching of a posted ticket's answered entries to the local ones,
// and the removal of waiting entries that Business Central already has, and the entries that
// travel inside a ticket's body.
//
// Every amount crosses the boundary negated: the till keeps money received as positive,
// Business Central as negative.

#include "BatchRecords.h"
#include "CashRegisterEntries.h"
#include "SyncSupport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CancellationSource;
struct CashRegisterReceiptHeader;
struct ServiceSettings;

// The body of one entry posted on its own. Members without value are left out; `localId` is
// never written.
struct BCCashRegisterEntries {
    QString localId; // the local entry's Id, kept to match the answer
    std::optional<QString> postingGroup;
    std::optional<QString> postingDate; // "yyyy-MM-dd"
    std::optional<QString> postingTime; // "HH:mm:ss"
    std::optional<QString> cashRegisterCode;
    double amount = 0; // minus the local amount, to the cent
    std::optional<QString> salespersonCode;
    std::optional<QString> entryType;
    std::optional<QString> paymentMethodCode;
    std::optional<QString> description; // at most 100 characters
    std::optional<QString> clientAppVersion;
    std::optional<QString> receiptNo; // only for a payment added to a validated ticket
    std::optional<QString> deviceId;

    nlohmann::ordered_json ToJson() const;
    // The body of `entry`, with the installed version `appVersion`.
    static BCCashRegisterEntries FromEntry(const CashRegisterEntries& entry, const QString& appVersion);
};

namespace CashRegisterEntriesSync {

// The "relatedEntriesPayload" of a ticket: its entries (postPaid ones left out) with their
// amounts negated, after moving them from the ticket's key to its number and creating or
// updating its sale or return line (minus the ticket total). Each change in a write
// transaction of its own: called outside any.
QString GetTicketEntriesToPost(const CashRegisterReceiptHeader& ticket);

// The entries posted on their own (no ticket, or a payment added to a validated ticket) still
// waiting (EntryNo 0), by posting date then time: each body with its local Id; none when nothing
// waits.
std::optional<std::vector<std::pair<BCCashRegisterEntries, QString>>> GetEntryToPost();

// The POST sub-request of one body to "cashRegisterEntries" of company `companyid`, keyed by
// the body's localId.
BatchRequest EntryBatchRequest(const BCCashRegisterEntries& body, const QString& companyid);

// "GET": stores a downloaded page (amounts negated, stamped `lastsync`, added or replaced by
// id; an entry without a GUID "id" is reported and skipped). "POST"/"PATCH": Business Central's
// copy replaces the local entry `localentityid` (its id without braces, in lower case); nothing
// when that entry is gone, nor when the copy's id is already another local entry's (reported). Throws for a missing body, a copy without a GUID "id" (the local
// entry stays) and any other method.
void TreatResponse(const QString& requestMethod, const nlohmann::json& Body, const QString& lastsync,
                   const QString& localentityid = {});

// The local entry that each entry of a posted ticket's answer (its "relatedEntriesPayload", in
// order) stands for: among the entries of ticket `ticketNo` still waiting (EntryNo 0, payments
// added after validation left out), the first not taken by an earlier answer entry with the
// same payment method, type and amount (the answer's amount negated, to the cent). An empty Id
// where none is left, and for an answer entry without a GUID "id" (it replaces nothing).
std::vector<QString> MatchTicketReplyEntries(const QString& ticketNo, const nlohmann::json& replyEntries);

// Stores the entries of a posted ticket's answer: each one matched as above replaces its local
// entry ("POST" answer); an answer entry without a match stores nothing (one without a GUID
// "id" is reported to telemetry).
void TreatTicketReplyEntries(const QString& ticketNo, const nlohmann::json& replyEntries);

// The filter of the existence read of `body`: same posting date, time, salesperson, register,
// type and amount, and its payment method, posting group, ticket number and description when not
// blank (two movements of one second may differ only by their description).
// Throws std::invalid_argument when the posting date is not a "yyyy-MM-dd" date.
QString ExistenceFilter(const BCCashRegisterEntries& body);

// Paged GET of "cashRegisterEntries" with `filter` (the query text after the set, such as
// "?$filter=..."). With `performingSyncCheck`, the first entry found that is not already the
// copy of another local entry replaces the local entry `localentity` ("POST" answer); otherwise
// each page is stored as a download. False when the
// answer is empty or holds no entry, or on a failure (thrown instead when `cts` is given).
QCoro::Task<BaseResult> Read(ServiceSettings serviceSettings, QString lastsync, QString filter,
                             std::shared_ptr<CancellationSource> cts = nullptr,
                             std::optional<BCCashRegisterEntries> localentity = std::nullopt,
                             bool performingSyncCheck = false);

// Removes the waiting entries of tickets already posted whose server copy is stored: a waiting
// entry goes when a synced entry of its ticket matches what the ticket body carried of it
// (payment method, type, amount, description; Business Central gives a ticket's entries the
// ticket's register, salesperson and posting moment); each synced entry accounts for one
// waiting entry only. Payments added after validation (postPaid) are never removed here.
void CheckEntriesBlocked();

} // namespace CashRegisterEntriesSync
