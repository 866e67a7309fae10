/*
 * Finds, tests and remembers the receipt printer, and offers the dialog that picks one.
 * LoadPrintSettings starts from the stored identifier and FindPrinter_Click from the user's
 * choice; both open a PosPrinter and pass it to UsePrinter, which has ClaimAndEnable_Click try it.
 * The printer, its device and the claim live in ConfigPrinting::Shared(), which printing uses too
 * and which outlasts the page. Its claiming flag keeps a search and a print from taking the
 * printer from each other. An identifier is stored only after the printer was claimed and enabled.
 */
#include "SettingsPrinterVM.h"

#include "Async.h"
#include "Config.h"
#include "ConfigPrinting.h"
#include "ORCRealmConfig.h"
#include "Preferences.h"
#include "Telemetry.h"
#include "ToolsDialogs.h"

#include <QDir>
#include <QPointer>
#include <QUrl>

SettingsPrinterVM::SettingsPrinterVM(const SettingsCollaborators& with, QObject* parent)
    : BaseViewModel(parent), with_(with)
{
}

// The name shown to the user: a network device with host "till-printer" and port 9100 gives
// "till-printer:9100", any other kind its device path.
QString SettingsPrinterVM::PrinterName(const PosPrinterDevice& device)
{
    if (device.kind == PosPrinterDevice::Kind::Tcp)
        return device.host + QLatin1Char(':') + QString::number(device.port);
    return device.path;
}

void SettingsPrinterVM::SetCurrent(const QString& text)
{
    if (text == current_) return;
    current_ = text;
    Q_EMIT printerChanged();
}

void SettingsPrinterVM::SetBusy(bool busy)
{
    if (busy == busy_) return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

// Other tags are ignored. The tag is written even when the choice is unchanged, while the signal
// is emitted only on a real change. LoadPrintSettings relies on this to store InkPrinter in place
// of a blank or unknown value.
void SettingsPrinterVM::choosePrinting(const QString& tag)
{
    if (tag != u"ThermalPrinter" && tag != u"InkPrinter") return;
    auto settings = OtherSettings::GetOtherSettings();
    with_.store->Write([&] { settings->PrintOnPOS = tag; });
    const bool thermal = tag == u"ThermalPrinter";
    if (thermal == thermal_) return;
    thermal_ = thermal;
    Q_EMIT printingChanged();
}

// Gives up the claim before dropping the printer it was made on. The device information is left
// for the caller to clear.
void SettingsPrinterVM::ReleaseAllPrinters()
{
    auto& state = ConfigPrinting::Shared();
    ConfigPrinting::ReleaseClaimedPrinter();
    state.Printer.reset();
}

QCoro::Task<void> SettingsPrinterVM::LoadPrintSettings()
{
    SetBusy(true);
    const auto settings = OtherSettings::GetOtherSettings();
    choosePrinting(settings->PrintOnPOS == u"ThermalPrinter" ? QStringLiteral("ThermalPrinter")
                                                             : QStringLiteral("InkPrinter"));
    auto& state = ConfigPrinting::Shared();
    // Found earlier in this run: shown without opening it again.
    if (state.deviceInfo && state.Printer) {
        SetCurrent(PrinterPrefix + PrinterName(*state.deviceInfo));
        SetBusy(false);
        co_return;
    }
    const QString id = settings->POSTicketPrinterId;
    // No printer was ever stored, so there is nothing to open.
    if (id.trimmed().isEmpty()) {
        SetCurrent(NoPrinter);
        SetBusy(false);
        co_return;
    }
    std::shared_ptr<PosPrinter> printer;
    // A stored address that no longer opens shows no printer.
    try {
        state.deviceInfo = PosPrinterDevice::FromId(id);
        printer = PosPrinter::FromId(id, state.timeouts);
    } catch (const std::exception&) {
        printer.reset();
    }
    // After a failed opening this passes a null printer, which UsePrinter shows as no printer.
    auto use = UsePrinter(std::move(printer));
    co_await std::move(use);
}

void SettingsPrinterVM::findPrinter()
{
    // One search or load at a time: busy_ is set by both and cleared when they end.
    if (busy_) return;
    Async::Start(FindPrinter_Click());
}

// Drops the current printer before asking for a new one. A cancelled dialog is not an error: the
// printer stays null and UsePrinter shows that there is none. The stored identifier isn't cleared,
// so a later LoadPrintSettings tries it again.
QCoro::Task<void> SettingsPrinterVM::FindPrinter_Click()
{
    QPointer<SettingsPrinterVM> self(this);
    auto& state = ConfigPrinting::Shared();
    // A receipt being printed keeps its printer.
    if (state.claiming) co_return;
    SetBusy(true);
    ReleaseAllPrinters();
    state.deviceInfo.reset();
    // Copied before the wait, because the page may be gone when the dialog closes; the error can
    // then still be shown.
    const auto picker = with_.printerPicker;
    const auto dialogs = with_.dialogs;
    std::shared_ptr<PosPrinter> printer;
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that an absent picker is reported in the same way as a failed
        // pairing.
        if (!picker) throw std::runtime_error("No printer picker");
        auto pick = picker->PickPrinter();
        const std::optional<QString> chosen = co_await std::move(pick);
        if (chosen) {
            state.deviceInfo = PosPrinterDevice::FromId(*chosen);
            printer = PosPrinter::FromId(*chosen, state.timeouts);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Forgets the device that couldn't be opened, so that it isn't paired with another printer
        // later.
        state.deviceInfo.reset();
        const QString message = Config::MessageOf(failure);
        AppInsightsHelper::AITrackEvent(AIEvents::Exception, Config::ReadDeepException(failure), std::nullopt, message,
                                        QStringLiteral("SettingsPage"), QStringLiteral("FindPrinter_Click"));
        dialogs->DetailedError(PairingFailed, message, PairingFailedTitle);
    }
    // With the page closed, the chosen printer is neither tried nor stored.
    if (!self) co_return;
    auto use = UsePrinter(std::move(printer));
    co_await std::move(use);
}

QCoro::Task<void> SettingsPrinterVM::UsePrinter(std::shared_ptr<PosPrinter> printer)
{
    QPointer<SettingsPrinterVM> self(this);
    auto& state = ConfigPrinting::Shared();
    // A printer is tried only if it reports a receipt station and its device is known.
    // ClaimAndEnable_Click takes no argument and reads both from the shared state, so Printer must
    // be set before the call.
    if (printer && printer->IsReceiptPresent() && state.deviceInfo) {
        state.Printer = printer;
        auto claim = ClaimAndEnable_Click();
        co_await std::move(claim);
    } else {
        SetCurrent(NoPrinter);
    }
    if (self) SetBusy(false);
}

// A trial run: claims the printer, enables it, and on success shows its name and stores its
// identifier. The claim is given up again afterwards, since each print makes its own.
QCoro::Task<void> SettingsPrinterVM::ClaimAndEnable_Click()
{
    QPointer<SettingsPrinterVM> self(this);
    auto& state = ConfigPrinting::Shared();
    const auto dialogs = with_.dialogs;
    const auto store = with_.store;
    // Local copies, so that the name and identifier used after the waits belong to the printer
    // being tried, even if the shared state has changed.
    const auto printer = state.Printer;
    const auto device = state.deviceInfo;
    if (!printer || !device) co_return;
    if (state.claiming) {
        // A print holds it: it was checked when the print claimed it.
        SetCurrent(PrinterPrefix + PrinterName(*device));
        co_return;
    }
    // Set before the first wait: from here on FindPrinter_Click returns at once instead of
    // releasing the printer under this claim.
    state.claiming = true;
    // The claim is released on every path: a claim left held would keep the receipts, and any
    // other program, from the printer until the next search.
    try {
        auto claim = printer->ClaimPrinterAsync();
        state.ClaimedPrinter = co_await std::move(claim);
        // A null result means that the claim was refused. The stored identifier is left as it was,
        // as it is when enabling fails below.
        if (!state.ClaimedPrinter) {
            dialogs->SimpleError(Config::UnableToClaimPrinter);
        } else {
            auto claimed = state.ClaimedPrinter;
            auto enable = claimed->EnableAsync();
            const bool enabled = co_await std::move(enable);
            if (!enabled) {
                dialogs->SimpleError(Config::CouldNotEnablePrinter);
            } else {
                if (self) self->SetCurrent(PrinterPrefix + PrinterName(*device));
                auto settings = OtherSettings::GetOtherSettings();
                const QString id = device->Id;
                // Stored even if the page was closed during the claim; only the display needs
                // self.
                store->Write([&] { settings->POSTicketPrinterId = id; });
            }
        }
    } catch (...) {
        ConfigPrinting::ReleaseClaimedPrinter();
        state.claiming = false;
        throw;
    }
    ConfigPrinting::ReleaseClaimedPrinter();
    // Cleared after the release, so that whoever tests the flag doesn't find it false while the
    // claim is still held.
    state.claiming = false;
}

// ---- the window's printer picker ----

PrinterPickerVM::PrinterPickerVM(QStringList devices, QObject* parent)
    : BaseViewModel(parent), devices_(std::move(devices))
{
}

void PrinterPickerVM::SetNetworkAddress(const QString& address)
{
    if (address == address_) return;
    address_ = address;
    Q_EMIT networkAddressChanged();
}

// Only notes the choice; PickPrinter reads it once the dialog has closed. An index outside the
// list leaves the earlier choice in place.
void PrinterPickerVM::pick(int index)
{
    if (index < 0 || index >= devices_.size()) return;
    chosen_ = devices_[index];
}

void PrinterPickerVM::pickNetwork()
{
    chosen_ = NetworkUri(address_);
}

QString PrinterPickerVM::NetworkUri(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive)) return trimmed;
    // "host" or "host:port"; the URI is checked as any stored one before it is opened.
    return QStringLiteral("tcp://") + trimmed;
}

// Lists candidate devices by file name alone, without opening them. Folders are searched under
// devRoot, but the identifiers always name /dev: "lp0" in the usb folder gives "usb:/dev/usb/lp0".
// A folder that doesn't exist adds nothing. A serial adapter can appear twice, by its id and by
// its tty name, as duplicates aren't removed.
QStringList PrinterPickerVM::FindDevices(const QString& devRoot)
{
    QStringList found;
    const auto add = [&](const QString& folder, const QStringList& patterns, const QString& scheme) {
        const QDir dir(devRoot + folder);
        // QDir::System is needed because device nodes aren't regular files and QDir::Files alone
        // would leave them out.
        for (const QString& name :
             dir.entryList(patterns, QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            found << scheme + QStringLiteral("/dev") + folder + QLatin1Char('/') + name;
    };
    add(QStringLiteral("/usb"), {QStringLiteral("lp*")}, QStringLiteral("usb:"));
    add(QString(), {QStringLiteral("lp[0-9]*")}, QStringLiteral("usb:"));
    add(QStringLiteral("/serial/by-id"), {QStringLiteral("*")}, QStringLiteral("serial:"));
    add(QString(), {QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*"), QStringLiteral("rfcomm*")},
        QStringLiteral("serial:"));
    return found;
}

// Returns nothing when there is no dialog host or the dialog is closed by anything but its primary
// button; FindPrinter_Click takes both as a cancelled search.
QCoro::Task<std::optional<QString>> DialogPrinterPicker::PickPrinter()
{
    const auto host = Tools::DialogHost();
    if (!host) co_return std::nullopt;
    // Shared with the dialog: its page writes the choice into this object, and holding it here
    // keeps it alive to be read after the dialog has closed.
    auto vm = std::make_shared<PrinterPickerVM>(PrinterPickerVM::FindDevices());
    ContentDialogRequest request{QUrl(QStringLiteral("qrc:/Till/Shell/PrinterPickerDialog.qml")),
                                 ContentDialogTypes::list, vm};
    auto shown = host->ShowContentDialog(std::move(request));
    const ContentDialogResult result = co_await std::move(shown);
    if (result != ContentDialogResult::Primary) co_return std::nullopt;
    const std::optional<QString> chosen = vm->Chosen();
    co_return chosen;
}
