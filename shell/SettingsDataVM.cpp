/*
 * Shows the selected register and the last synchronisation, and runs the commands that change
 * them. The load methods copy the stored state into fields and signal the page; the editor of the
 * last receipt number works on a separate text until validation stores it. The register change and
 * the full synchronisation are coroutines that hold the user interface's task lock from before
 * their first wait until they end, then load the fields again if the view model still exists.
 */
#include "SettingsDataVM.h"

#include "Async.h"
#include "BackgroundTaskLog.h"
#include "CashRegister.h"
#include "Config.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

#include <QPointer>

namespace {

// Config::taskRunning taken for the user interface without waiting, and given back on every path
// only while the user interface still holds it (the last-chance handler may have freed it, and
// the background run taken it, meanwhile).
class UiTaskLock {
public:
    // TryAcquire does not wait, so the caller must test the object before going on; a failed
    // attempt leaves nothing to give back.
    UiTaskLock() : owns_(Config::taskRunning.TryAcquire(LockHolder::UserInterface)) {}
    ~UiTaskLock()
    {
        if (owns_) Config::taskRunning.ReleaseIfHeldBy(LockHolder::UserInterface);
    }
    // A copy would give the lock back a second time, possibly while a later user interface command
    // holds it.
    UiTaskLock(const UiTaskLock&) = delete;
    UiTaskLock& operator=(const UiTaskLock&) = delete;
    explicit operator bool() const { return owns_; }

private:
    bool owns_;
};

} // namespace

SettingsDataVM::SettingsDataVM(const SettingsCollaborators& with, std::function<void()> reloadConnection,
                               QObject* parent)
    : BaseViewModel(parent), with_(with), reloadConnection_(std::move(reloadConnection))
{
}

int SettingsDataVM::EditMaxLength() const
{
    return static_cast<int>(Config::padreceiptno.size());
}

int SettingsDataVM::SequenceWidth(const QString& receiptNoPrefix)
{
    // Each "#" stands for one digit: "C1-#####" gives a width of 5 here and the fixed part "C1-"
    // in FixedPart.
    const int hashes = static_cast<int>(receiptNoPrefix.count(QLatin1Char('#')));
    return hashes > 0 ? hashes : static_cast<int>(Config::padreceiptno.size());
}

QString SettingsDataVM::FixedPart(const QString& receiptNoPrefix)
{
    return QString(receiptNoPrefix).remove(QLatin1Char('#'));
}

void SettingsDataVM::LoadCashRegister()
{
    // Without a selected register the fields are emptied, so nothing of a former register stays on
    // the page.
    const auto cashRegister = CashRegister::IsSelected(with_.store) ? CashRegister::GetCashRegisterSelected(with_.store)
                                                                    : nullptr;
    selected_ = cashRegister != nullptr;
    code_ = selected_ ? cashRegister->Code : QString();
    name_ = selected_ ? cashRegister->Name : QString();
    priceList_ = selected_ ? cashRegister->priceList : QString();
    vbpg_ = selected_ ? cashRegister->defaultVatBusinessPostingGroup : QString();
    lastNo_ = selected_ ? cashRegister->LastReceiptNo : QString();
    prefix_ = selected_ ? cashRegister->receiptNoPrefix : QString();
    // Loading drops a number being typed and closes the editor.
    edited_ = lastNo_;
    SetEditing(false);
    Q_EMIT registerChanged();
    Q_EMIT editedNoChanged();
}

void SettingsDataVM::LoadLastSync()
{
    QDateTime date;
    const bool succeeded = BackgroundTaskLog::CheckLastSync(date, with_.store);
    // An empty log gives the smallest date and an empty line.
    const bool empty = !date.isValid() || date == QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    lastSync_ = empty ? QString()
                      : date.toLocalTime().toString(QStringLiteral("dd/MM/yy HH:mm:ss")) + QStringLiteral(" - ")
            + (succeeded ? Config::LogSyncOK : Config::LogSyncNotOK);
    // The colour follows the result alone, even when the line is empty.
    lastSyncColor_ = Tools::GetColorFromHexa(succeeded ? QStringLiteral("#000000") : QStringLiteral("#EC3635"), 255);
    Q_EMIT lastSyncChanged();
}

void SettingsDataVM::SetEditedNo(const QString& text)
{
    // An unchanged text sends no signal, so a field bound both ways does not keep notifying
    // itself.
    if (text == edited_) return;
    edited_ = text;
    Q_EMIT editedNoChanged();
}

void SettingsDataVM::SetEditing(bool editing)
{
    if (editing == editing_) return;
    editing_ = editing;
    Q_EMIT editingChanged();
}

// Shows the message itself and returns true when the command must stop, so callers just return.
// Without the callback nobody counts as signed in.
bool SettingsDataVM::RefuseWhileSignedIn()
{
    if (!with_.someoneSignedIn || !with_.someoneSignedIn()) return false;
    with_.dialogs->SimpleError(SettingsMessages::SignOutFirst);
    return true;
}

void SettingsDataVM::editLastReceiptNo()
{
    // The same button closes an open editor. This comes before the sign-in check because closing
    // stores nothing.
    if (editing_) {
        SetEditing(false);
        return;
    }
    if (!selected_ || RefuseWhileSignedIn()) return;
    const QString fixed = FixedPart(prefix_);
    QString shown = lastNo_;
    // Only the digits are edited: with the pattern "C1-#####", a stored "C1-00041" is shown as
    // "00041".
    if (!fixed.isEmpty()) shown.remove(fixed);
    SetEditedNo(shown.left(EditMaxLength()));
    SetEditing(true);
}

void SettingsDataVM::cancelLastReceiptNo()
{
    // The text goes back to the stored number, not to what was typed before; nothing is written.
    const QString fixed = FixedPart(prefix_);
    QString shown = lastNo_;
    if (!fixed.isEmpty()) shown.remove(fixed);
    SetEditedNo(shown);
    SetEditing(false);
}

void SettingsDataVM::validateLastReceiptNo()
{
    if (!editing_ || !selected_) return;
    // Checked again because a salesperson may have signed in since the editor was opened.
    if (RefuseWhileSignedIn()) return;
    const int width = SequenceWidth(prefix_);
    bool read = false;
    // Base 10 reads "00042" as 42 despite the leading zeros. Empty text, letters and a value too
    // large for an int all fail here and get the format message.
    const int number = edited_.trimmed().toInt(&read, 10);
    if (!read) {
        with_.dialogs->SimpleError(QString(NoFormat).replace(QStringLiteral("{0}"), QString::number(width)));
        return;
    }
    // The number stored now: the digits left once the fixed characters are taken out (none: no
    // receipt numbered yet).
    const QString fixed = FixedPart(prefix_);
    QString current = lastNo_;
    if (!fixed.isEmpty()) current.remove(fixed);
    bool hasCurrent = false;
    const qint64 last = current.trimmed().toLongLong(&hasCurrent, 10);
    // An equal number is accepted. When no number is stored yet, anything from 0 up passes.
    if (number < 0 || (hasCurrent && number < last)) {
        with_.dialogs->SimpleError(
            QString(NoBelowLast)
                .replace(QStringLiteral("{0}"), QString::number(number))
                .replace(QStringLiteral("{1}"), hasCurrent ? current.trimmed() : QStringLiteral("0")));
        return;
    }
    // With the pattern "C1-#####", typing 42 over a stored "C1-00041" passes the check above and
    // is stored as "C1-00042".
    const QString stored = fixed + QString::number(number).rightJustified(width, QLatin1Char('0'));
    CashRegister::SetLastReceiptNo(stored);
    // The field follows the stored value at once, so the next validation compares with the new
    // number without a reload.
    lastNo_ = stored;
    QString shown = stored;
    if (!fixed.isEmpty()) shown.remove(fixed);
    SetEditedNo(shown);
    SetEditing(false);
    Q_EMIT registerChanged();
}

void SettingsDataVM::changeRegister()
{
    Async::Start(ChangeRegister_Click());
}

QCoro::Task<void> SettingsDataVM::ChangeRegister_Click()
{
    if (!with_.chooseCashRegister) co_return;
    if (RefuseWhileSignedIn()) co_return;
    // The lock below lives in the coroutine's frame, so it stays held across the wait and until
    // the fields are loaded again.
    QPointer<SettingsDataVM> self(this);
    // The register's binding and the synchronisation after it are kept apart from the
    // background run like every other synchronisation.
    UiTaskLock lock;
    if (!lock) {
        with_.dialogs->SimpleError(SettingsMessages::BackgroundRunning);
        co_return;
    }
    // The local copy keeps the function object, and whatever it captured, alive while its task
    // runs, even if the view model is destroyed.
    auto choose = with_.chooseCashRegister;
    auto change = choose();
    co_await std::move(change);
    if (self) self->LoadCashRegister();
}

void SettingsDataVM::syncAll()
{
    Async::Start(btnSyncAll_Click());
}

QCoro::Task<void> SettingsDataVM::btnSyncAll_Click()
{
    QPointer<SettingsDataVM> self(this);
    // What the run needs once the page may have gone.
    const auto dialogs = with_.dialogs;
    const auto updateAll = with_.updateAll;
    const auto stop = with_.stopAutoLogout;
    const auto restart = with_.restartAutoLogout;
    // Taken before the question, so the background run cannot start between the answer and the
    // synchronisation. Answering no gives it back.
    UiTaskLock lock;
    if (!lock) {
        dialogs->SimpleError(SettingsMessages::BackgroundRunning);
        co_return;
    }
    auto asked = dialogs->CheckYesNo(SyncAllQuestion, QStringLiteral("Confirmation"));
    const bool yes = co_await std::move(asked);
    if (!yes) co_return;
    // The inactivity period must not run out during a long synchronisation. It is stopped only
    // after a yes, so the earlier returns have nothing to restart.
    if (stop) stop();
    // Keeping the exception instead of letting it leave the coroutine ensures that the steps
    // below, hiding the progress and restarting the timer, run after a failure too.
    std::exception_ptr failure;
    try {
        auto debug = Config::LogDebug(QStringLiteral("btnSyncAll_Click"));
        co_await std::move(debug);
        dialogs->DisplaySync(Tools::Syncing);
        // The result is not looked at: a run that answers false still reloads the page, since part
        // of the data may have changed. Only an exception skips the reload.
        auto run = updateAll();
        co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    dialogs->HideSync();
    // A failure ends the command without a message; the full synchronisation reports its own.
    if (!failure && self) {
        if (self->reloadConnection_) self->reloadConnection_();
        self->LoadLastSync();
        self->LoadCashRegister();
    }
    // Outside the check on the view model, because the timer was stopped for the whole till and
    // must run again even when the page has gone.
    if (restart) restart();
}

void SettingsDataVM::showSyncLog()
{
    with_.dialogs->DisplayLastSyncError();
}
