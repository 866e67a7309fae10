#pragma once
// What the till actions ask of the screens through the context: the numeric keypad in a dialog
// (the sign-in pages own the keypad; the actions only await a typed text) and the key layout
// preference of the till.

#include "Context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class IReceipt;

// How the keypad dialog is set up for one question.
struct KeypadRequest {
    QString title;
    bool HideValue = false;        // mask the typed value
    bool DisableComma = false;     // no decimal separator key
    bool showclosebtn = true;      // a close button that ends without a value
    bool hideV = false;            // no validate key
    int MaxLength = 9;             // characters at most
    bool displayplusminus = false; // the sign key
    QString InitialValue;          // the text shown at first
    bool Money = false;            // an amount of money: two decimals at most
};

// The numeric keypad in a modal dialog: the text validated, or none when the dialog was closed
// without validating. Required by the actions that ask a number.
class INumericKeypad {
public:
    virtual ~INumericKeypad() = default;
    virtual QCoro::Task<std::optional<QString>> AskNumber(KeypadRequest request) = 0;
};

// The till's local preferences that the key grid reads.
struct LayoutPreferences {
    // After an action key, the grid returns to its root page.
    bool GoHome = false;
};
// Reads them (the till's preference record); required by GetGridActionsKS.
using KeyLayoutPreferences = ServiceFunction<struct KeyLayoutPreferencesTag, LayoutPreferences()>;

// The main window's navigation as the actions use it (over the shell's INavigation): its main
// pages and the order screen opened on a document. Required by the actions that leave the order
// screen.
class IMainNavigation {
public:
    virtual ~IMainNavigation() = default;
    virtual void GoToHomePage() = 0;
    virtual void GoToContactListPage() = 0;
    virtual void GoToItemListPage() = 0;
    virtual void DisplayReceiptsList() = 0;
    virtual void DisplayDraftReceiptsList() = 0;
    // Opens the order screen on `document` (a ticket or a quote).
    virtual void OpenOrderWithTicket(std::shared_ptr<IReceipt> document) = 0;
};

// Whether the network is available now; required by the custom action.
using NetworkAvailability = ServiceFunction<struct NetworkAvailabilityTag, bool()>;

// The till actions' services: the key grid's preference, the network's availability and the
// navigation over the context's INavigation (provided before, by the shell).
void ProvideActionServices(Context& context);
