#pragma once
// The primary-button actions of the till's proposal notifications, made by the code that creates
// the notification and given to it (NotificationVM::PrimaryAction). The navigation they are given
// is the context's, which outlives every banner.

#include "CashRegisterEntries.h"
#include "NotificationVM.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class INavigation;

namespace NotificationActions {

using Step = std::function<QCoro::Task<void>()>;

// "Télécharger": opens `link` in the system's browser, runs `unregisterAllTasks` and ends the
// process (Tools::ExitApplication). Only an https address on the host of the update address
// (Config::IsTrustedDownloadLink) is opened; anything else is logged and leaves the till running.
NotificationVM::PrimaryActionType DownloadLastVersion(QString link, std::function<void()> unregisterAllTasks);

// The follow-up of the quotes' save: under the progress dialog "Synchronisation en cours...",
// posts the records waiting to be sent, then refreshes the quote list, then hides the dialog.
NotificationVM::PrimaryActionType SyncSavedQuotes(Step postWaitingRecords, Step refreshList);

// The follow-up of a contact's save: posts the waiting records under the progress dialog, hides
// it, then goes back (to the order page, or to the customer list).
NotificationVM::PrimaryActionType SyncSavedContact(Step postWaitingRecords, Step goBack);

// The register keys. A banner may outlive the sign-out of the salesperson it was shown to, so the
// right is checked when the button is pressed, on the salesperson signed in then: with nobody
// signed in the sign-in page shows (when a register is selected), without the right the refusal
// "Vous n'avez pas les autorisations nécessaires pour effectuer cette action."; otherwise:
// "Ouvrir la caisse" (right OpenCashRegister): the register opening (`navigation`'s ShowOpening).
NotificationVM::PrimaryActionType OpenCashRegister(INavigation& navigation);
// "Faire un dépôt" (right Deposit) / "Faire un retrait" (right Withdrawal): the register page
// (Pages::CashRegisterPage) with the entry kind, EntryTypeCodes::Deposit or ::Withdrawal, as its
// parameter.
NotificationVM::PrimaryActionType GoToCashRegisterPage(INavigation& navigation, EntryTypeCodes entryType);

} // namespace NotificationActions
