#pragma once
// What the settings page works with, given to its view models by the page's maker: the
// navigation, the dialogs, the launcher and the clipboard, the two database files, the
// synchronisation, the register's choice, the automatic sign-out, the update check, the
// customer window and the printer picker. The window's collaborators come from the context
// (WindowSettingsCollaborators); a test gives fakes.

#include "Context.h"
#include "Database.h"
#include "Navigation.h"
#include "Platform.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Restarts the automatic sign-out's inactivity period (after a long synchronisation, a click on
// a link of the about section); given by the register library. Optional: without it nothing
// restarts.
using RestartAutoLogout = ServiceFunction<struct RestartAutoLogoutTag, void()>;
// Opens the customer window now unless one is open; given by the selling screens. Optional:
// without it the settings page offers no such button.
using OpenCustomerScreenNow = ServiceFunction<struct OpenCustomerScreenNowTag, void()>;

namespace SettingsMessages {
// The commands that could rebind the till or move its receipt numbering wait until nobody is
// signed in: the page itself asks for no sign-in, and a salesperson's session must not be
// changed under them.
inline const QString SignOutFirst = QStringLiteral(
    "Un vendeur est connecté. Déconnectez-vous avant de changer de service ou de caisse, ou de modifier le "
    "dernier n° de ticket.");
// The synchronisations wait for the background one.
inline const QString BackgroundRunning = QStringLiteral(
    "Cette opération ne peut être lancée pendant la mise à jour en tâche de fond. Veuillez patienter quelques "
    "minutes.");
} // namespace SettingsMessages

// The dialogs the settings page shows (the window's ones are the shared dialog operations).
class ISettingsDialogs {
public:
    virtual ~ISettingsDialogs() = default;
    // The error notification.
    virtual void SimpleError(const QString& message) = 0;
    // The detailed error dialog; not awaited.
    virtual void DetailedError(const QString& message, const QString& details, const QString& title) = 0;
    // "Oui" / "Non"; true only for "Oui".
    virtual QCoro::Task<bool> CheckYesNo(QString message, QString title) = 0;
    // A message the user reads; not awaited.
    virtual void Message(const QString& message, const QString& title) = 0;
    virtual void DisplaySync(const QString& title) = 0;
    virtual void HideSync() = 0;
    // The synchronisation log's newest record in the detailed error dialog (nothing when empty).
    virtual void DisplayLastSyncError() = 0;
};
std::shared_ptr<ISettingsDialogs> WindowSettingsDialogs();

// The device picker of the printer search: the address (device URI) of the printer chosen,
// none when the picker was dismissed.
class IPrinterPicker {
public:
    virtual ~IPrinterPicker() = default;
    virtual QCoro::Task<std::optional<QString>> PickPrinter() = 0;
};

struct SettingsCollaborators {
    INavigation* navigation = nullptr;
    std::shared_ptr<ISettingsDialogs> dialogs;
    ILauncher* launcher = nullptr;
    IClipboard* clipboard = nullptr;
    std::shared_ptr<Store::Database> store;  // the per-service file
    std::shared_ptr<Store::Database> master; // the master file (service settings, companies)
    // The full synchronisation (DataSync::UpdateAll); false when a part of it failed.
    std::function<QCoro::Task<bool>()> updateAll;
    // The register change (the version gate, the dialog, the binding and the synchronisation);
    // empty: the page offers none.
    std::function<QCoro::Task<void>()> chooseCashRegister;
    // The automatic sign-out's timer (each may be empty).
    std::function<void()> stopAutoLogout;
    std::function<void()> restartAutoLogout;
    // Whether a salesperson is signed in.
    std::function<bool()> someoneSignedIn;
    // Config::CheckForUpdates.
    std::function<QCoro::Task<std::optional<QString>>(bool noUpdateNotice, bool updateNotice)> checkForUpdates;
    // Opens the customer window unless one is open; empty: no such button.
    std::function<void()> openCustomerScreen;
    std::shared_ptr<IPrinterPicker> printerPicker;
};

// The window's collaborators, from the context.
SettingsCollaborators WindowSettingsCollaborators(Context& context);
