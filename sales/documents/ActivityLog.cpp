/*
 * Records what happens to a ticket, builds the JSON that carries waiting entries to Business
 * Central, and stores the log that comes back. Recording and reading first resolve the ticket by
 * its number, and an unknown number throws before anything is written. An entry starts with toPost
 * set, and building a payload or handing an update over does not clear it; storing the returned
 * log replaces it with an entry that no longer waits. Reads go through RenumberedEntries, so
 * listing a log can also write to the store.
 */
#include "ActivityLog.h"

#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Config.h"
#include "ORCRealmConfig.h"
#include "RecordJson.h"
#include "RecordSupport.h"

#include <set>

namespace {

using A = ActivityLog;
using Store::Field;

std::shared_ptr<Store::Database> Db()
{
    return ORCRealmConfig::realm();
}

ActivityLogTicket RequireTicket(const QString& no)
{
    auto ticket = ActivityLog::FindTicket(no);
    if (!ticket) throw ActivityLogError("No ticket has the number " + no.toStdString());
    return *ticket;
}

// The ticket's entries, those recorded under its Id (before it was numbered) included, each of
// these first given the ticket's number in one write transaction.
Store::Query<A> RenumberedEntries(const ActivityLogTicket& ticket, bool waitingOnly)
{
    auto db = Db();
    // Matches both the number and the Id, so the result holds the same entries whether it is
    // evaluated before or after the renumbering below.
    auto query = db->All<A>().Where(Field(&A::ReceiptNo).In({ticket.No, ticket.Id}));
    if (waitingOnly) query.Where(Field(&A::toPost) == true);
    // Until a ticket is numbered its No equals its Id, and there is nothing to move.
    if (ticket.Id != ticket.No) {
        auto underId = db->All<A>().Where(Field(&A::ReceiptNo) == ticket.Id);
        if (waitingOnly) underId.Where(Field(&A::toPost) == true);
        // Taken as a list before the write, because the write changes the very field this query
        // filters on.
        const auto entries = underId.ToList();
        if (!entries.empty())
            db->Write([&] {
                for (const auto& entry : entries) entry->ReceiptNo = ticket.No;
            });
    }
    return query;
}

bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace

nlohmann::ordered_json ActivityLogs::ToJson() const
{
    // The payload goes in as a string, so the receiver finds a JSON array encoded as text inside
    // this object.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["activityLogPayload"] = activityLogPayload.toStdString();
    j["deviceId"] = deviceId.toStdString();
    return j;
}

// ReceiptNo and toPost are Local and get no JSON name; TreatBCPayload therefore sets both itself
// on entries read from JSON.
const Store::ClassInfo& ActivityLog::Class()
{
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<A>("ActivityLog")
        .Key(&A::Id, "Id", "id")
        .Local(&A::ReceiptNo, "ReceiptNo", Store::Indexed)
        .Field(&A::Timestamp, "Timestamp", "timestamp")
        .Field(&A::ActivityType, "ActivityType", "activityType")
        .Field(&A::Description, "Description", "description")
        .Field(&A::DeviceId, "DeviceId", "deviceId")
        .Local(&A::toPost, "toPost")
        .Build();
    // clang-format on
    return info;
}

QString ActivityLog::ActivityTypeStr() const
{
    // "RECEIPTPRINTED" gives "Impression ticket"; a name outside the enum falls through and is
    // shown as stored.
    for (const auto& member : EnumTable<ActivityTypes>::Members())
        if (ActivityType.compare(QString::fromUtf8(member.name), Qt::CaseInsensitive) == 0)
            return GetDescription(member.value);
    return ActivityType;
}

std::vector<TicketActivity> ActivityLog::TicketActivities(const QString& receiptNo)
{
    std::vector<TicketActivity> activities;
    for (const auto& entry : GetActivityLogs(receiptNo).ToList())
        activities.push_back({entry->ActivityType, entry->ActivityTypeStr(), entry->Description});
    return activities;
}

std::optional<ActivityLogTicket> ActivityLog::FindTicket(const QString& no)
{
    using H = CashRegisterReceiptHeader;
    const auto ticket = Db()->All<H>().Where(Field(&H::No) == no).First();
    if (!ticket) return std::nullopt;
    return ActivityLogTicket{ticket->Id, ticket->No, ticket->toPost};
}

std::shared_ptr<ActivityLog> ActivityLog::LogActivity(ActivityTypes activityType,
                                                      const std::optional<QString>& description,
                                                      const QString& ticketEntry_No)
{
    const auto ticket = RequireTicket(ticketEntry_No);
    auto entry = std::make_shared<A>();
    entry->Id = NewGuid();
    // On a ticket not yet numbered this is its Id, which RenumberedEntries later replaces.
    entry->ReceiptNo = ticket.No;
    entry->ActivityType = GetEnumName(activityType);
    // TreatBCPayload compares this text exactly, so the format must stay in step with the server's
    // time once its suffix is removed.
    entry->Timestamp = Time::Clock().Now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    entry->Description = description.value_or(QString());
    entry->toPost = true;
    auto db = Db();
    db->Write([&] { db->Add(entry); });

    // Business Central has the ticket: the entry goes at once as an update of it, when the
    // document exchange is there to send it; otherwise it waits for the next posting run.
    if (ticket.IsPosted())
        if (const auto sendNow = Services::Find<ActivityLogSendNow>()) (*sendNow)(ticket.Id, UpdateBody(entry));
    return entry;
}

QString ActivityLog::GetActivityLogPayload(const QString& ticketEntry_No)
{
    const auto ticket = RequireTicket(ticketEntry_No);
    return Payload(RenumberedEntries(ticket, true).ToList());
}

Store::Query<ActivityLog> ActivityLog::GetActivityLogs(const QString& ticketEntry_No)
{
    return RenumberedEntries(RequireTicket(ticketEntry_No), false);
}

void ActivityLog::TreatBCPayload(const QString& payload, const QString& receiptNo)
{
    if (IsBlank(payload)) return;
    // Parsing and conversion finish before the transaction opens, so a malformed entry throws
    // while the stored log is still untouched.
    const auto list = nlohmann::json::parse(payload.toStdString());
    if (!list.is_array()) throw ActivityLogError("The activity log of a ticket is not a list of entries");
    std::vector<std::shared_ptr<A>> entries;
    for (const auto& element : list) {
        if (!element.is_object()) throw ActivityLogError("An entry of the activity log is not an object");
        entries.push_back(Store::FromJson<A>(element));
    }

    auto db = Db();
    db->Write([&] {
        // The entries this answer has stored: one of them is never taken for a local entry that
        // a later one confirms (two activities of the same second).
        std::set<QString> answered;
        for (auto& entry : entries) {
            // Works on a copy: "2024-05-02T10:15:30.0000000Z" is looked up as
            // "2024-05-02T10:15:30", while the entry keeps the server's full text.
            const QString time = QString(entry->Timestamp).remove(QStringLiteral(".0000000Z"));
            for (const auto& stored :
                 db->All<A>().Where(Field(&A::ReceiptNo) == receiptNo && Field(&A::Timestamp) == time).ToList())
                if (!answered.count(stored->Id)) db->Remove(stored);
            entry->ReceiptNo = receiptNo;
            entry->toPost = false;
            // An entry already stored under the same Id is updated, so receiving the same answer
            // twice creates no duplicate.
            const auto live = db->AddOrUpdate(entry);
            answered.insert(live->Id);
        }
    });
}

QString ActivityLog::Payload(const std::vector<std::shared_ptr<ActivityLog>>& entries)
{
    // Starting from an explicit array makes an empty list come out as "[]" and not "null".
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& entry : entries)
        list.push_back(Store::ToJson(*entry, {.omitNull = true, .omitDefaults = true, .exclude = {"id"}}));
    return QString::fromStdString(list.dump());
}

ActivityLogs ActivityLog::UpdateBody(const std::shared_ptr<ActivityLog>& entry)
{
    return ActivityLogs{Payload({entry}), Config::UniqueDeviceId};
}
