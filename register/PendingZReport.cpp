/*
 * Keeps one closing at a time in a JSON marker file and turns it into a fetched report once its
 * journal entry has a number. Remember writes the marker, Waiting reads it back and WaitingEntry
 * uses its three values to find the entry in the local database. FetchWhenPosted runs these steps
 * in order and ends in Forget and NotifyArrived.
 */
#include "PendingZReport.h"

#include "CashRegisterEntries.h"
#include "Config.h"
#include "Context.h"
#include "NotificationVM.h"
#include "ORCRealmConfig.h"
#include "Platform.h"
#include "PrivateFiles.h"
#include "Query.h"
#include "Telemetry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using Store::Field;

namespace {

QString MarkerPath()
{
    return QDir(Platform::LocalDataFolder()).filePath(QStringLiteral("ZCaisseEnAttente.json"));
}

// One fetch at a time: push runs may end one after the other while a report is on its way.
struct FetchState {
    bool fetching = false;
};
// Returned by reference, so that FetchWhenPosted tests, sets and clears the one flag held by the
// current context.
bool& Fetching()
{
    return Services::Current().Own<FetchState>().fetching;
}

} // namespace

namespace PendingZReport {

void Remember(const CashRegisterEntries& closing)
{
    const QString folder = Platform::LocalDataFolder();
    if (!PrivateFiles::CreateFolder(folder)) return;
    QJsonObject object;
    object[QStringLiteral("cashRegisterCode")] = closing.Cash_Register_Code;
    object[QStringLiteral("postingDate")] = closing.Posting_Date;
    object[QStringLiteral("postingTime")] = closing.Posting_Time;
    QString error;
    PrivateFiles::Replace(MarkerPath(), QJsonDocument(object).toJson(QJsonDocument::Compact), error);
}

std::optional<Closing> Waiting()
{
    QFile file(MarkerPath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(4096));
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    Closing closing{object.value(QStringLiteral("cashRegisterCode")).toString(),
                    object.value(QStringLiteral("postingDate")).toString(),
                    object.value(QStringLiteral("postingTime")).toString()};
    // A missing or non-text value reads as an empty string. The time may be empty: WaitingEntry
    // then matches only an entry whose time is empty too.
    if (closing.cashRegisterCode.isEmpty() || closing.postingDate.isEmpty()) return std::nullopt;
    return closing;
}

void Forget()
{
    QFile::remove(MarkerPath());
}

std::shared_ptr<CashRegisterEntries> WaitingEntry()
{
    const auto closing = Waiting();
    if (!closing) return nullptr;
    using C = CashRegisterEntries;
    const auto db = ORCRealmConfig::realm();
    db->Refresh();
    return db->All<C>()
        .Where(Field(&C::Cash_Register_Code) == closing->cashRegisterCode)
        .Where(Field(&C::EntryType) == GetEnumName(EntryTypeCodes::Closing))
        .Where(Field(&C::Posting_Date) == closing->postingDate)
        .Where(Field(&C::Posting_Time) == closing->postingTime)
        .First();
}

void NotifyArrived(const std::shared_ptr<IDialogHost>& dialogs, const QString& day, const QString& path)
{
    // "2024-03-05" is shown as "05/03/2024".
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    const QString text = QString(Arrived).replace(QStringLiteral("{0}"), date.toString(QStringLiteral("dd/MM/yyyy")));
    auto notification = std::make_shared<NotificationVM>(text, NotificationTypes::information, OpenButton,
                                                         Config::BtnCloseTitle, 0, dialogs);
    // The notification holds this action, so capturing it by shared pointer would make it own
    // itself and never be freed.
    const std::weak_ptr<NotificationVM> weak = notification;
    notification->PrimaryAction = [path, weak]() -> QCoro::Task<void> {
        Platform::Launcher().OpenFile(path);
        if (const auto shown = weak.lock()) shown->Dismiss();
        co_return;
    };
    notification->Show();
}

QCoro::Task<void> FetchWhenPosted(std::shared_ptr<IDialogHost> dialogs)
{
    if (Fetching()) co_return;
    // Set before the first suspension, so a call arriving while the report is awaited leaves at
    // the test above.
    Fetching() = true;
    try {
        if (Waiting()) {
            const auto entry = WaitingEntry();
            if (!entry) {
                // No entry matches the marker any more, so later runs would have nothing to fetch.
                Forget();
            } else if (entry->EntryNo != 0) {
                // Taken before the await: the entry may be replaced in the journal while the
                // coroutine is suspended. An entry still numbered 0 skips this branch and keeps
                // its marker for a later run.
                const QString id = entry->Id;
                const QString day = entry->Posting_Date;
                const QString prefix = ClosingReceipt::ZPrefix;
                AppInsightsHelper::AITrackEvent(AIEvents::FeatureUsage, std::nullopt, std::nullopt, std::nullopt,
                                                std::nullopt, std::nullopt, AIFeatureUsages::CashRegisterPrintZ);
                const ClosingReceipt::Fetched fetched = co_await ClosingReceipt::FetchClosingReceipt(id, prefix, false);
                // Any other outcome counts as arrived, and the marker goes before the notification
                // is shown.
                if (fetched.outcome != ClosingReceipt::Fetched::Outcome::NotDownloaded) {
                    Forget();
                    NotifyArrived(dialogs, day, fetched.path);
                }
            }
        }
    } catch (...) {
        // The report comes with a later run.
    }
    // Reached after an exception too, since the handler swallows it; otherwise one failed fetch
    // would block all later ones.
    Fetching() = false;
}

} // namespace PendingZReport
