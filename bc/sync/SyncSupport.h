#pragma once
// What the synchronisation of every record type shares: the effective service as the client
// takes it and the end of every Read (the paged read itself is DataProvider::ReadPages).

#include "ApiEnums.h"
#include "RecordSupport.h"
#include "ServiceConnection.h"
#include "ServiceSettings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <memory>

class CancellationSource;

// The service settings record as the Business Central client takes it.
ServiceConnection ToConnection(const ServiceSettings& settings);

// Progress text of a download, shown on the progress page when there is one.
using ProgressReporter = std::function<void(const QString& text)>;

// The end of every Read: the telemetry event of a failure, then the failure thrown again when
// a cancellation source was given, or returned in the result.
BaseResult ReadFailed(std::exception_ptr failure, const QString& className,
                      const std::shared_ptr<CancellationSource>& cts);

// The outcome of an existence read. `failed` means nothing is known of the server (no answer, an
// error, an unreadable answer): it is never taken as "the server has none".
struct ExistenceReadResult : BaseResult {
    bool failed = false;
};

// The pages of a paged read: the first page is owed, and so is each page a next link announces.
// An empty answer in place of an owed page (no text, not a collection) leaves it owed: the read
// is then incomplete, never a success.
class OwedPages {
public:
    // The values of `page`; none when it holds no record (an empty page ends the read, found
    // nothing) or is not a collection (the page stays owed).
    const nlohmann::json* Open(const nlohmann::json& page);
    // After the values of `page` were taken: its next link owes one more page.
    void Close(const nlohmann::json& page);
    // Every owed page came and each held records.
    bool Complete() const { return found_ && !owed_; }
    // A page is still owed: the answer was cut or unreadable.
    bool Incomplete() const { return owed_; }
    // The failure of an incomplete read, to hand to ReadFailed.
    static std::exception_ptr IncompleteFailure();

private:
    bool found_ = true;
    bool owed_ = true;
};

// A member of an answer that cannot be read: recorded (telemetry) and skipped, the rest of the
// answer goes on.
void ReportUnreadable(const QString& what, const QString& className, const QString& detail);
