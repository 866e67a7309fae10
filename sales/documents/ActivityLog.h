#pragma once
// The activity log of the tickets: what happened to a ticket after it was made (each print of
// its receipt, the links to the tickets that cancel, return or correct it). Entries are written
// at the till and wait (toPost) until Business Central's answer for their ticket carries an
// entry of the same time, which then takes their place. They leave the till inside the ticket
// body when the ticket is posted (GetActivityLogPayload), at once as an update of a ticket that
// Business Central already has (LogActivity, through ActivityLogSendNow), or as updates in the
// next posting run (ActivityLogSync::GetActivityLogPatchRequests, bc/sync).

#include "Context.h"
#include "Database.h"
#include "EnumDescription.h"
#include "Query.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The kinds of activity; ActivityType stores the member name, screens show the description.
enum class ActivityTypes {
    receiptPrinted = 0,
    cancelledByReceiptNo = 1,
    linkedToReceiptNo = 2,
    invoicePrinted = 3,
};

TILL_ENUM_MEMBERS(ActivityTypes,
    {ActivityTypes::receiptPrinted, "receiptPrinted", "Impression ticket"},
    {ActivityTypes::cancelledByReceiptNo, "cancelledByReceiptNo", "Annulé par ticket n°"},
    {ActivityTypes::linkedToReceiptNo, "linkedToReceiptNo", "Lié au ticket n°"},
    {ActivityTypes::invoicePrinted, "invoicePrinted", "Impression facture"});

// A number that names no ticket, a payload that is no list of entries.
class ActivityLogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the log reads of a ticket: its Id, its number and whether it waits to be posted.
struct ActivityLogTicket {
    QString Id;
    QString No;
    bool toPost = false;

    // Business Central has the ticket: it was posted (no longer waiting) and carries its
    // definitive number (a ticket's No is its Id until it is validated).
    bool IsPosted() const { return !toPost && No != Id; }
};

// The body of the update of a posted ticket.
struct ActivityLogs {
    QString activityLogPayload; // a JSON array of entries, as ActivityLog::Payload writes it
    QString deviceId;           // this till's device identifier

    // {"activityLogPayload": ..., "deviceId": ...}
    nlohmann::ordered_json ToJson() const;
};

struct ActivityLog;

// One entry of a ticket's activity log as the ticket and the ticket lists show it: its kind (a
// member name of ActivityTypes), that kind's description, and the entry's own description.
struct TicketActivity {
    QString ActivityType;
    QString KindDescription;
    QString Description;
};

// Sends the update `body` of the posted ticket `ticketId` at once, without being awaited (the
// document exchange provides it; a failure there leaves the entry waiting). Optional: without it
// nothing is sent at once and the next posting run sends the waiting entry.
using ActivityLogSendNow = ServiceFunction<struct ActivityLogSendNowTag,
                                           void(const QString& ticketId, const ActivityLogs& body)>;

struct ActivityLog : Store::Object {
    QString Id;           // a new GUID for an entry made here; the server's id for one from it
    QString ReceiptNo;    // the ticket's number (its Id for an entry recorded before numbering)
    QString Timestamp;    // local time "yyyy-MM-ddTHH:mm:ss"; the server's text for its entries
    QString ActivityType; // an ActivityTypes member name
    QString Description;  // for a link, the other ticket's number; otherwise none
    QString DeviceId;     // none for entries made here
    bool toPost = false;  // waiting to be sent

    static const Store::ClassInfo& Class();

    // The description of the member named by ActivityType (the name matched ignoring case);
    // ActivityType itself when it names none.
    QString ActivityTypeStr() const;

    // Records an entry of `activityType` on the ticket numbered `ticketEntry_No`, in a write
    // transaction of its own, and, when Business Central already has that ticket, hands it to
    // ActivityLogSendNow. A number that names no ticket fails and records nothing.
    static std::shared_ptr<ActivityLog> LogActivity(ActivityTypes activityType,
                                                    const std::optional<QString>& description,
                                                    const QString& ticketEntry_No);
    // The payload of the waiting entries of the ticket numbered `ticketEntry_No`, for its body
    // when it is posted; entries recorded under the ticket's Id take its number first. "[]" when
    // nothing waits. A number that names no ticket fails.
    static QString GetActivityLogPayload(const QString& ticketEntry_No);
    // Stores the activity log that Business Central returned for the ticket `receiptNo`: each
    // returned entry replaces the ticket's entries of the same time (its own time without
    // ".0000000Z") and the stored entry with its Id, and is no longer waiting. A blank payload
    // changes nothing; a payload that is no list of entries fails and changes nothing.
    static void TreatBCPayload(const QString& payload, const QString& receiptNo);
    // Every entry of the ticket numbered `ticketEntry_No` (waiting or not, every kind), in store
    // order, entries recorded under its Id renumbered first. A number that names no ticket fails.
    static Store::Query<ActivityLog> GetActivityLogs(const QString& ticketEntry_No);

    // ---- shared with the synchronisation ----
    // The JSON array of `entries` as Business Central receives it: members without value or
    // with their default value left out, "id" left out.
    static QString Payload(const std::vector<std::shared_ptr<ActivityLog>>& entries);
    // The update of a posted ticket that carries `entry` alone, with this till's device id.
    static ActivityLogs UpdateBody(const std::shared_ptr<ActivityLog>& entry);
    // The ticket numbered `no`; none when there is none.
    static std::optional<ActivityLogTicket> FindTicket(const QString& no);
    // The ticket's log as the ticket and the ticket lists show it (GetActivityLogs, each entry
    // with its kind's description).
    static std::vector<TicketActivity> TicketActivities(const QString& receiptNo);
};
