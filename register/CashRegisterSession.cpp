/*
 * Runs the opening or closing of the selected register: the cash is counted on a keypad or by
 * denominations, compared with the expected amount, and the difference is recorded as a session
 * entry. Both ways of counting end in Record, which checks, asks, writes the entry, pushes waiting
 * data and, for a closing, fetches the Z report. The entry is written locally before the push, so
 * a failed push does not lose it. Listeners hear of the change through the shared events object,
 * after which notices are shown and the busy state is lifted.
 */
#include "CashRegisterSession.h"

#include "Async.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Clock.h"
#include "ClosingReceipt.h"
#include "Config.h"
#include "DataSync.h"
#include "MainPage.h"
#include "Navigation.h"
#include "NotificationVM.h"
#include "ORCRealmConfig.h"
#include "PendingZReport.h"
#include "Preferences.h"
#include "ReceiptInvoices.h"
#include "Rounding.h"
#include "SalesPerson.h"
#include "Telemetry.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

#include <QDir>
#include <QLocale>

#include <cmath>

namespace {

// The amount as the keypad shows it: the current locale, two decimals, no group separator.
QString AmountText(double amount)
{
    // ReadCountedAmount must be able to read this text back, so both use the default locale. In a
    // French locale 1234.5 becomes "1234,50".
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(RoundHalfAwayFromZero(amount, 2), 'f', 2);
}

// An error notification that stays until it is closed.
void ShowLasting(const QString& text)
{
    auto notification = std::make_shared<NotificationVM>(text, NotificationTypes::error, QString(),
                                                         Config::BtnCloseTitle, 0, Tools::DialogHost());
    notification->Show();
}

} // namespace

std::optional<double> ReadCountedAmount(const QString& text)
{
    QString number = text.trimmed();
    const QString separator = QLocale().decimalPoint();
    // A number still being typed may end in the separator: "12," is read as 12, and "," alone
    // becomes empty and gives no amount.
    if (number.endsWith(separator)) number.chop(separator.size());
    if (number.isEmpty()) return std::nullopt;
    bool ok = false;
    const double amount = QLocale().toDouble(number, &ok);
    // An infinite or not-a-number value would spread into the difference and the entry, so it
    // counts as no amount.
    if (!ok || !std::isfinite(amount)) return std::nullopt;
    return amount;
}

CashRegisterSessionEvents& CashRegisterSession::Events()
{
    return Services::Current().Own<CashRegisterSessionEvents>();
}

// Shows the refusal itself, so callers only have to stop. The constructor asks before the page
// exists, and Record asks again because the person signed in may have changed since.
bool CashRegisterSession::CheckRight(bool opening)
{
    const auto person = MainPage::ConnectedPerson();
    const auto right = opening ? PermissionTypes::OpenCashRegister : PermissionTypes::CloseCashRegister;
    if (person && person->HasPermission(right)) return true;
    Tools::DetailedError(Config::noPermissionAction, QString(), Config::noPermissionActionTitle);
    return false;
}

CashRegisterSession::CashRegisterSession(bool Opening, std::shared_ptr<INumericKeypad> keypad, INavigation& navigation,
                                         QObject* parent)
    : BaseViewModel(parent),
      Opening_(Opening),
      keypad_(keypad),
      navigation_(navigation),
      cashRegisterControl(std::move(keypad))
{
    if (!CheckRight(Opening_)) throw SessionNotAuthorizedError("The salesperson may not open or close the register");
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    if (!cashRegister) throw std::runtime_error("No cash register is selected");

    slctOpening.Init(SelectorHosts::CashCount());
    // The slot cannot wait for the recording, so it starts the coroutine and returns; Record takes
    // its text by value because the signal's argument may be gone by then.
    const auto record = [this](const std::optional<ResultEventArgs>& args) {
        // The keypad of this page has no close key; a result without text records nothing.
        if (args) Async::Start(Record(args->Result));
    };
    connect(&slctOpening, &Selector::onResult, this, record);
    connect(&cashRegisterControl, &CashRegisterControl::onResult, this, record);
    // The counted amount and its difference are computed when read, so a change in either source
    // has to announce them.
    connect(&slctOpening, &Selector::OnValueChanged, this, [this] { Q_EMIT countChanged(); });
    connect(&cashRegisterControl, &CashRegisterControl::TotalCashRegisterControlAmountChanged, this,
            [this] { Q_EMIT countChanged(); });

    const auto db = ORCRealmConfig::realm();
    const bool anyEntry = db->All<CashRegisterEntries>()
                              .Where(Store::Field(&CashRegisterEntries::Cash_Register_Code) == cashRegister->Code)
                              .Count()
        > 0;
    // A register without entries has no expected amount to propose, so the keypad is not filled
    // in. Otherwise the amount is read once here for display, while Record computes the total
    // afresh.
    if (anyEntry) {
        sessionDefaultAmount = CashRegisterEntries::TotalAmountOfCashRegister(*cashRegister);
        slctOpening.SetInitialValue(AmountText(sessionDefaultAmount));
        slctOpening.SetFocus();
    }

    OpeningClosingMethods method = OpeningClosingMethods::Numpad;
    try {
        method = OtherSettings::GetOtherSettings()->GetOpeningClosingMethod();
    } catch (const std::exception&) {
        // A preference that names no method: the keypad.
    }
    // Assigned without methodChanged, since nothing outside can be connected during construction.
    denominations_ = method == OpeningClosingMethods::CashRegisterControl;

    // The register's expected cash against its recommended fund, as a notification.
    CashRegister::CheckRecommendedCashFund(true);
}

CashRegisterSession::~CashRegisterSession() = default;

QString CashRegisterSession::ExpectedText() const
{
    return Tools::FormatToMonetary(RoundHalfAwayFromZero(sessionDefaultAmount, 2));
}

std::optional<double> CashRegisterSession::Counted() const
{
    // The denomination total has a value even before the first note is counted, so it reads as 0,
    // whereas an empty keypad reads as no amount.
    if (denominations_) return cashRegisterControl.TotalCashRegisterControlAmount();
    return ReadCountedAmount(slctOpening.SelectorValue());
}

QString CashRegisterSession::CountedText() const
{
    const auto counted = Counted();
    return counted ? Tools::FormatToMonetary(*counted) : QStringLiteral("—");
}

QString CashRegisterSession::DifferenceText() const
{
    const auto counted = Counted();
    if (!counted) return QStringLiteral("—");
    // The expected amount is rounded first so that the difference agrees with the one ExpectedText
    // shows: 149.996 is displayed as 150.00, and a count of 150.00 then gives 0, not a stray
    // fraction.
    const double difference = RoundHalfAwayFromZero(*counted - RoundHalfAwayFromZero(sessionDefaultAmount, 2), 2);
    return (difference > 0 ? QStringLiteral("+") : QString()) + Tools::FormatToMonetary(difference);
}

int CashRegisterSession::DifferenceSign() const
{
    const auto counted = Counted();
    if (!counted) return 0;
    // Rounded in the same way as DifferenceText so that sign and text agree. Unrounded, 0.1 + 0.2
    // against 0.3 leaves about 0.00000000000000006 and would count as a surplus.
    const double difference = RoundHalfAwayFromZero(*counted - RoundHalfAwayFromZero(sessionDefaultAmount, 2), 2);
    return difference > 0 ? 1 : difference < 0 ? -1 : 0;
}

void CashRegisterSession::SetBusy(bool busy)
{
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

// Stores the choice, which the constructor reads for the next page, and starts the chosen count
// anew. Choosing the method already shown therefore discards what was entered.
void CashRegisterSession::ShowMethod(bool denominations)
{
    const auto settings = OtherSettings::GetOtherSettings();
    const auto db = ORCRealmConfig::realm();
    const QString name = GetEnumName(denominations ? OpeningClosingMethods::CashRegisterControl
                                                   : OpeningClosingMethods::Numpad);
    db->Write([&] { settings->OpeningClosingMethodString = name; });
    if (denominations) {
        cashRegisterControl.Clear();
    } else {
        slctOpening.Init(SelectorHosts::CashCount());
        slctOpening.SetInitialValue(AmountText(sessionDefaultAmount));
        slctOpening.SetFocus();
    }
    if (denominations_ != denominations) {
        denominations_ = denominations;
        Q_EMIT methodChanged();
    }
    // Emitted after the switch because Counted reads the source that denominations_ names; a
    // signal raised by the reset above may still have been answered from the old source.
    Q_EMIT countChanged();
}

void CashRegisterSession::useNumpad()
{
    ShowMethod(false);
}

void CashRegisterSession::useDenominations()
{
    ShowMethod(true);
}

QCoro::Task<void> CashRegisterSession::Record(QString result)
{
    // The page may be left while the handler runs (the session events change the page): it stays
    // alive until the handler ends.
    const auto keep = weak_from_this().lock();
    // A second confirmation while one is being recorded does nothing; the lock goes back on
    // every way out.
    TryLockGuard guard(Config::semCrOpeningClosing);
    // The guard is held across the question and the exchanges below, so it also covers the time
    // the dialog is open.
    if (!guard) co_return;
    const auto counted = ReadCountedAmount(result);
    if (!counted) co_return;
    if (!CheckRight(Opening_)) co_return;

    // With false and the counted amount, the check returns its advice as text for the question.
    // Refusing ends here with nothing recorded and the page not yet busy.
    const QString advice = CashRegister::CheckRecommendedCashFund(false, *counted);
    if (!advice.isEmpty()) {
        const QString question = advice + ConfirmSuffix;
        const QString title = QStringLiteral("Confirmation");
        const bool goOn = co_await Tools::CheckYesNo(question, title);
        if (!goOn) co_return;
    }

    // From here on there must be no early return: the busy state and the progress dialog are
    // undone only at the end, which the catch-all below makes reachable after a failure.
    SetBusy(true);
    Tools::DisplaySync(Tools::Syncing, QString());
    std::optional<SessionChangedEventArgs> args;
    std::exception_ptr failure;
    // What the closing has to tell; shown once the session events have changed the page, so that
    // no notice of the page that follows takes its place.
    QString lasting;
    try {
        const auto cashRegister = CashRegister::GetCashRegisterSelected();
        if (!cashRegister) throw std::runtime_error("No cash register is selected");
        const QString code = cashRegister->Code;
        const EntryTypeCodes type = Opening_ ? EntryTypeCodes::Opening : EntryTypeCodes::Closing;
        // The entry carries the gap, not the count: 195.50 counted against 200.00 expected records
        // -4.50.
        const double difference = RoundHalfAwayFromZero(
            *counted - CashRegisterEntries::TotalAmountOfCashRegister(*cashRegister), 2);
        QString description;
        QString postingDate;
        if (CashRegisterEntries::ClosingRequired()) {
            // Open since an earlier day: the entry goes on the day of that opening.
            if (const auto opening = CashRegisterEntries::NewestSessionEntry(code)) postingDate = opening->Posting_Date;
            // As the entry is dated on the day of the opening, its description keeps the real date
            // and time.
            const QDateTime now = Time::Clock().Now();
            description = QString(ForcedTimestamp)
                              .replace(QStringLiteral("{0}"), now.toString(QStringLiteral("yyyy-MM-dd")))
                              .replace(QStringLiteral("{1}"), now.toString(QStringLiteral("HH:mm:ss")));
        }
        const auto newest = CashRegisterEntries::NewestSessionEntry(code);
        // A repeated opening or closing adds no second entry, and args stays empty. The steps
        // below still run, so a closing recorded earlier but not yet sent gets another try.
        if (!newest || newest->EntryType != GetEnumName(type)) {
            CashRegisterEntries::AddSessionToCashRegister(difference, type, description, postingDate);
            args = SessionChangedEventArgs{*counted};
            // The invoices of tickets kept for a reprint live for one register period.
            if (!Opening_) co_await ReceiptInvoices::DeleteAll();
        }

        // What waits goes now; a failed push leaves it waiting for the next one.
        bool pushed = false;
        try {
            pushed = co_await DataSync::UpdateOnlyDataToPost();
        } catch (const std::exception&) {
            pushed = false;
        }

        if (!Opening_) {
            // Brings in what the push stored, so that the closing read next carries the entry
            // number it may have been given.
            ORCRealmConfig::realm()->Refresh();
            const auto closing = CashRegisterEntries::NewestSessionEntry(code);
            // Business Central renders the Z report of a closing it has.
            if (!pushed || !closing || closing->EntryNo == 0) {
                // Reached also after a successful push when the entry number is still 0, as the
                // report cannot be asked for yet.
                lasting = ClosingNotSent;
                // Its report is fetched after the push run that gets it to Business Central.
                if (closing) PendingZReport::Remember(*closing);
            } else {
                if (const auto popup = Tools::DownloadPopup()) popup->SetTitle(DownloadingZ);
                AppInsightsHelper::AITrackEvent(AIEvents::FeatureUsage, std::nullopt, std::nullopt, std::nullopt,
                                                std::nullopt, std::nullopt, AIFeatureUsages::CashRegisterPrintZ);
                const QString id = closing->Id;
                const QString prefix = ClosingReceipt::ZPrefix;
                const ClosingReceipt::Fetched fetched = co_await ClosingReceipt::FetchClosingReceipt(id, prefix);
                using Outcome = ClosingReceipt::Fetched::Outcome;
                // A file that was downloaded but could not be opened counts as obtained, so its
                // reminder is dropped as well. Register, posting date and time must all match, or
                // the reminder of another closing would be lost.
                if (fetched.outcome == Outcome::NotDownloaded) lasting = ZReportMissing;
                else if (const auto waiting = PendingZReport::Waiting();
                         waiting && waiting->cashRegisterCode == code && waiting->postingDate == closing->Posting_Date
                         && waiting->postingTime == closing->Posting_Time)
                    PendingZReport::Forget();
                if (fetched.outcome == Outcome::NotOpened)
                    lasting = QString(ZReportNotOpened)
                                  .replace(QStringLiteral("{0}"), QDir::toNativeSeparators(fetched.path));
            }
        }
        if (CashRegisterEntries::ClosingRequired()) navigation_.EnableNavigation();
    } catch (...) {
        // Kept for later because a coroutine cannot await inside a handler and the steps below
        // must run first.
        failure = std::current_exception();
    }
    // The main window follows what the journal says now: after a failed step it hears of the
    // opening (closing) only when the register's newest session entry is one.
    bool tell = !failure;
    // A step may fail after the entry was written, for instance the deletion of the kept invoices.
    // The register is then really opened or closed, and listeners must hear it despite the error.
    if (failure) {
        try {
            const auto cashRegister = CashRegister::GetCashRegisterSelected();
            const auto newest = cashRegister ? CashRegisterEntries::NewestSessionEntry(cashRegister->Code) : nullptr;
            tell = newest
                && newest->EntryType == GetEnumName(Opening_ ? EntryTypeCodes::Opening : EntryTypeCodes::Closing);
        } catch (...) {
            // If even the journal cannot be read, nothing is announced, and the first failure
            // remains the one reported.
            tell = false;
        }
    }
    if (tell) {
        // An empty args tells listeners that this run added no entry of its own.
        if (Opening_) Q_EMIT Events().OnSessionOpened(args);
        else Q_EMIT Events().OnSessionClosed(args);
    }
    if (!lasting.isEmpty()) ShowLasting(lasting);
    Tools::HideSync();
    SetBusy(false);
    // Reported last, once the page is usable again.
    if (failure) Async::ReportFailure(failure);
}
