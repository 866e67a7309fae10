#pragma once
// What every record class shares: local keys, the errors of TreatResponse, storing a downloaded
// page, the result of a download or a bulk update, and DeleteAll.

#include "Database.h"
#include "RecordJson.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

// The result of a download, a paged read or a bulk update.
struct BaseResult {
    bool success = false;
    QString error;
};

// A new local key: 36 lower-case hexadecimal digits and hyphens, without braces.
QString NewGuid();

// A failure of TreatResponse: a missing body or a method the class does not handle.
class TreatResponseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Throws "TreatResponse:Body cannot be null" when `body` is absent (null).
void RequireBody(const nlohmann::json& body);
// Throws "Not implemented parameter requestMethod: {method}".
[[noreturn]] void NotImplementedMethod(const QString& method);

// The text of member `key` of an object; empty when absent, null or not a text.
QString JsonText(const nlohmann::json& object, const char* key);

// The "value" array of a collection envelope; an error when the answer is not one (not an
// object, or without "value").
const nlohmann::json& EnvelopeValues(const nlohmann::json& envelope);
// The "value" array of a downloaded page; none when the answer is not a collection (not an
// object, or without "value"), a reply that must store, block and remove nothing. An error when
// "value" is there but not an array.
const nlohmann::json* CollectionValues(const nlohmann::json& envelope);
// The "@odata.nextLink" of an envelope, empty on the last page.
QString EnvelopeNextLink(const nlohmann::json& envelope);

// Stores the records of one downloaded page in one write transaction of `db`: each record of
// "value" is read from its JSON, gets `stamp` (when a stamp member is given) and replaces the
// stored record with the same key. Answers the live records in page order.
template <class T>
std::vector<std::shared_ptr<T>> StoreDownloadedPage(Store::Database& db, const nlohmann::json& envelope,
                                                    QString T::*stamp, const QString& lastsync)
{
    std::vector<std::shared_ptr<T>> stored;
    const auto& values = EnvelopeValues(envelope);
    db.Write([&] {
        for (const auto& value : values) {
            auto record = std::make_shared<T>();
            Store::FromJson(value, *record, T::Class());
            if (stamp) (*record).*stamp = lastsync;
            stored.push_back(db.AddOrUpdate(record));
        }
    });
    return stored;
}

// Stores the records of one downloaded page (its "value" array) in one write transaction of
// `db` without keeping them (large downloads): each record is read from its JSON, completed by
// `prepare` (the stamp and what the class derives) and written over the stored record with the
// same key. `prepare` takes one record, or the whole page (a std::vector<T>, in page order: what
// is best looked up for all the records at once), before any record is written. `durability` is
// the commit's: relaxed for a page that another page follows. The first download of a class into
// its empty table makes the class's indexes (but its key's) once, with its last page, instead of
// row by row (Store::Database::LeaveIndexesForLater); a relaxed page of a write of its own leaves
// the text indexes to the last page's commit too (adding each page to a large text index costs
// more than writing its rows).
template <class T, class Prepare>
void PutDownloadedPage(Store::Database& db, const nlohmann::json& values, Prepare prepare,
                       Store::Durability durability = Store::Durability::Full);

// The same for the records of a page already read from its JSON (in page order): completed by
// `prepare` and each written over the stored record with the same key.
template <class T, class Prepare>
void PutDownloadedPage(Store::Database& db, std::vector<T>& records, Prepare prepare,
                       Store::Durability durability = Store::Durability::Full)
{
    const bool outermost = !db.IsInTransaction();
    db.Write([&] {
        if (durability == Store::Durability::Relaxed) {
            db.LeaveIndexesForLater(T::Class());
            if (outermost) db.LeaveTextIndexesForLater();
        }
        if constexpr (std::is_invocable_v<Prepare&, std::vector<T>&>) prepare(records);
        for (auto& record : records) {
            if constexpr (!std::is_invocable_v<Prepare&, std::vector<T>&>) prepare(record);
            db.Put(record);
        }
        if (durability == Store::Durability::Full) db.MakeIndexes(T::Class());
    }, durability);
}

template <class T, class Prepare>
void PutDownloadedPage(Store::Database& db, const nlohmann::json& values, Prepare prepare, Store::Durability durability)
{
    // Read whole before anything is written: a record that cannot be read stores nothing of the
    // page.
    std::vector<T> records(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) Store::FromJson(values[i], records[i], T::Class());
    PutDownloadedPage(db, records, prepare, durability);
}

// The commit of a downloaded page: a page that announces another is fetched again if it is
// lost, so it need not wait for the disk; the last page of a set commits durably, with the
// pages before it.
Store::Durability PageDurability(const nlohmann::json& envelope);

// The "GET" answer of a master-data class: one downloaded page stored on the shared handle,
// each record stamped. Other methods are refused, as is a missing body.
template <class T>
void TreatGetResponse(Store::Database& db, const QString& requestMethod, const nlohmann::json& body, QString T::*stamp,
                      const QString& lastsync)
{
    if (requestMethod != QStringLiteral("GET")) NotImplementedMethod(requestMethod);
    RequireBody(body);
    StoreDownloadedPage<T>(db, body, stamp, lastsync);
}

// Removes every record of a class without blocking the calling thread while it waits for the
// file's write lock.
template <class T>
QCoro::Task<void> DeleteAllRecords(std::shared_ptr<Store::Database> db)
{
    // Named before the co_await: g++ 12 destroys a lambda written inside the expression twice.
    auto removeAll = [db] { db->RemoveAll<T>(); };
    co_await db->WriteAsync(removeAll);
}
