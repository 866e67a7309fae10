#pragma once
// The customer-screen window: the second window of the till that shows the ticket being rung
// up to the customer on another display, opened at start when the preferences ask for it, and
// the pass-through operations by which the selling screens feed it. Its state (the window and
// its page) belongs to the installed context; with no window open the pass-through operations
// do nothing.

#include <QList>
#include <QRect>

#include <memory>

class IReceipt;
class TicketSecondPageVM;

namespace CustomerScreen {

// The window's title.
inline constexpr const char* WindowTitle = "Deuxième écran";

// Opens the window when there are service settings and the customer-screen preference is
// Detection or Always (called by the main window when it is shown).
void TryOpenSecondPage();
// Opens the window on the right-most display when the system has two displays or more;
// nothing (silently) with one display or when it cannot be made.
void OpenSecondPage();
// The page shown in the open window, null when none is open.
TicketSecondPageVM* GetSecondPage();
// The open window shows `ticket`.
void SetSecondPageTicket(const std::shared_ptr<IReceipt>& ticket);
// The open window reads its lines again and selects line `index`.
void UpdateSecondScreen(int index);
// The open window goes back to its welcome view (the order screen is left).
void ClearSecondPageTicket();
// The window closes (the user closed it): the state forgets it.
void CloseSecondPage();

// The display the window goes to among `workAreas` (their work areas, in the system's order):
// the one whose left edge is the furthest right, the earlier one on equal edges; -1 for none.
int TargetScreen(const QList<QRect>& workAreas);

} // namespace CustomerScreen
