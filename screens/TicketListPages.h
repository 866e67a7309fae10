#pragma once
// The ticket list's page for the main page's content frame.

class ContentFrame;

// Registers Pages::TicketListPage: TicketListPage.qml over a new TicketLisPageVM at each
// navigation.
void RegisterTicketListPages(ContentFrame& frame);
