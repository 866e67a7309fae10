#pragma once
// The ticket list's page for the main page's content frame.

#include "Context.h"

// Registers Pages::TicketListPage on the context's content frame: TicketListPage.qml over a new
// TicketLisPageVM at each navigation, with the context's navigation and after-sale posting.
void RegisterTicketListPages(Context& context);
