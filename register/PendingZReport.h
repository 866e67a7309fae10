#pragma once
// The Z report of a closing that could not reach Business Central when it was recorded: the
// closing is written down (a small file of the application's folder, so that a restart keeps
// it), and the first push run after which Business Central has the closing fetches its report,
// writes it and says so with a notification whose button opens it.
//
// A closing is known by its register, posting date and time: its local key changes when Business
// Central's copy replaces it.

#include "ClosingReceipt.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

struct CashRegisterEntries;
class IDialogHost;

namespace PendingZReport {

// "Le Z de caisse du {0} est arrivé de Business Central." ({0}: the closing's day, dd/MM/yyyy).
inline const QString Arrived = QStringLiteral("Le Z de caisse du {0} est arrivé de Business Central.");
inline const QString OpenButton = QStringLiteral("Ouvrir");

struct Closing {
    QString cashRegisterCode;
    QString postingDate;
    QString postingTime;
};

// Writes `closing` down as the one waiting (replacing an earlier one).
void Remember(const CashRegisterEntries& closing);
// The closing waiting, none when there is none (or the file cannot be read).
std::optional<Closing> Waiting();
void Forget();
// The journal entry of the waiting closing, null when it is not (or no longer) in the journal.
std::shared_ptr<CashRegisterEntries> WaitingEntry();

// After a successful push run: when the waiting closing is now numbered by Business Central,
// fetches its Z report (written, not opened) and shows the notification on `dialogs`; the
// closing stays written down while the report does not come. A closing that left the journal is
// forgotten. Runs once at a time; never throws.
QCoro::Task<void> FetchWhenPosted(std::shared_ptr<IDialogHost> dialogs);

// The notification that the report at `path` of the closing of `day` ("yyyy-MM-dd") has come.
void NotifyArrived(const std::shared_ptr<IDialogHost>& dialogs, const QString& day, const QString& path);

} // namespace PendingZReport
