#pragma once
// What every record class shares: local keys, the errors of TreatResponse, storing a downloaded
// page, the paged Read and DeleteAll.

#include "BatchRecords.h"
#include "Database.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <stdexcept>

class CancellationSource;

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

// Progress text of a download, shown on the progress page when there is one.
using ProgressReporter = std::function<void(const QString& text)>;

// The "value" array of a collection envelope; an error when the answer is not one.
const nlohmann::json& EnvelopeValues(const nlohmann::json& envelope);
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

// Removes every record of a class without blocking the calling thread while it waits for the
// file's write lock.
template <class T>
QCoro::Task<void> DeleteAllRecords(std::shared_ptr<Store::Database> db)
{
    co_await db->WriteAsync([db] { db->RemoveAll<T>(); });
}
