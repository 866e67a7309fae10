#pragma once
// The synchronisation runs: the push run that sends what the till recorded (contacts, notes,
// tickets with their entries, cash entries, quotes), the full download, the background download,
// the task-group wait of their post-processing, and the forced synchronisation owed after a
// migration of the master file.
//
// Exactly once, in order: every push run of the process waits for the one before it (one
// asynchronous lock of the context, besides Config::taskRunning), and a record whose posting
// reached Business Central without the till seeing the answer is looked up on the server before
// it is posted again (PostingJournal.h).

#include "BatchRecords.h"
#include "PostingJournal.h"
#include "Context.h"
#include "RecordSupport.h"
#include "ServiceSettings.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include <coroutine>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// An asynchronous lock: Lock() is awaited and resumes the waiters one at a time, in the order
// they came (each on the event loop, never inside Unlock).
class AsyncMutex {
public:
    struct Awaiter {
        AsyncMutex& mutex;
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}
    };
    Awaiter Lock() { return Awaiter{*this}; }
    void Unlock();
    bool IsLocked() const { return locked_; }

private:
    bool locked_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};

// The progress dialog that the forced synchronisation shows around the full synchronisation
// (the shell's "Synchronisation en cours..."), a service of the context; required there.
class ISyncProgress {
public:
    virtual ~ISyncProgress() = default;
    virtual void DisplaySync(const QString& title, const QString& message) = 0;
    virtual void HideSync() = 0;
};

// Called when a download run (UpdateAll, BackgroundUpdateLocalData) ends, on every path: the
// composition root signs out a salesperson whom the new data no longer holds. Optional.
using DownloadEnded = ServiceFunction<struct DownloadEndedTag, void()>;

// Called when a push run (UpdateOnlyDataToPost) has ended, with its result, on every path but a
// thrown failure: the register fetches a closing report that waited for its closing to reach
// Business Central. It must not wait for the run (it is called while the run still holds its
// lock). Optional.
using PostingEnded = ServiceFunction<struct PostingEndedTag, void(bool success)>;

// Waiting documents as their owners deliver them: (body, local key), in posting order.
using WaitingBodies = std::vector<std::pair<nlohmann::ordered_json, QString>>;

class DataSync {
public:
    DataSync() = delete;

    // ---- posting what the till recorded ----
    // The push run: contacts, then notes, then one envelope of tickets and cash entries, then
    // (after the entries' repair) the quotes; each step only when the one before succeeded.
    // Silent, time-out 600 s. True when every send it attempted succeeded (also when nothing
    // waited). A failed existence query is thrown to the caller.
    static QCoro::Task<bool> UpdateOnlyDataToPost();
    // Appends the waiting contacts (not those of a waiting ticket), tickets and cash entries,
    // merged by posting moment.
    static void BatchRequestsToPost(BatchRequests& batchrequests, const QString& companyid);
    // The same from the lists given (empty lists: nothing of that kind). A posting date or time
    // that does not read as "yyyy-MM-dd HH:mm:ss" throws BatchFormatError.
    static void FillEnvelope(BatchRequests& batchrequests, const QString& companyid, const WaitingBodies& contacts,
                             const WaitingBodies& tickets, const WaitingBodies& entries);
    // How the push run handles the answers of one reply: all in one write transaction of the
    // store (each handler's writes savepoints of it), committed before any answer is reported
    // or the next envelope goes (BatchHandlers::GroupAnswers).
    static void HandleAnswersTogether(const std::function<void()>& handleAnswers);
    // Removes the posts of documents that Business Central already has (those the journal names,
    // and the first of each kind, again while the last query of a pass found its document), then
    // appends the activity-log updates of posted tickets when the envelope held a request.
    static QCoro::Task<BatchRequests> CheckIfEntitiesExist(BatchRequests batchrequests,
                                                           ServiceSettings serviceSettings);

    // ---- downloads ----
    // The full synchronisation: the push run, then the four download runs (interactive, 600 s),
    // the loyalty data, the reason codes and the post-processing. False when the posting or one
    // of the runs failed; otherwise the post-processing group's result.
    static QCoro::Task<bool> UpdateAll();
    // The background download (silent, `timeout` seconds): what changed since the newest stored
    // records, the price lines and recent tickets, then the post-processing with the quotes.
    // False without service settings or register, or when a run or the group failed.
    static QCoro::Task<bool> BackgroundUpdateLocalData(int timeout);
    // Waits for every operation (already started) of the group; true when none threw or
    // answered false. A failure is sent to telemetry ("DataSync", "HandleTasks").
    static QCoro::Task<bool> HandleTasks(std::vector<QCoro::Task<bool>> tsks);

    // The first day of the ticket history: one year before `now`, "yyyy-MM-dd".
    static QString HistoryCutOff(const QDateTime& now);
    // The change marks of the background download, as the store holds them now.
    struct ChangeMarks {
        std::optional<QString> items;          // "yyyy-MM-ddTHH:mm:ssZ"
        std::optional<QString> itemReferences; // same
        std::optional<QString> contacts;       // same
        int entryNo = 0;                       // highest numbered entry of the register, 0: none
        bool postCodesStored = false;
    };
    static ChangeMarks ReadChangeMarks(const QString& registerCode);
    // The requests of the background download's first run.
    static BatchRequests BackgroundRequests(const QString& companyid, const QString& registerCode,
                                            const QString& locationCode, const ChangeMarks& marks,
                                            const std::optional<QString>& priceListOptions);

    // The lock of the push runs of the installed context.
    static AsyncMutex& PushLock();
};

namespace ServiceSettingsSync {
// Runs the full synchronisation owed after a migration (the effective service settings' ForceSync)
// when nothing holds Config::taskRunning, under the progress dialog; the debt is cleared only
// when the synchronisation succeeded. Never throws; started without being awaited.
QCoro::Task<void> CheckForceSync();
} // namespace ServiceSettingsSync
