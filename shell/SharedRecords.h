#pragma once
// Small records and event arguments that several screens pass around.

#include <QString>

// A row of the list dialog: a code and its description.
struct CodeDesc {
    QString code;
    QString description;
};

// The numeric keypad's whole current text, sent on every change.
struct ValueChangedEventArgs {
    explicit ValueChangedEventArgs(QString newValue) : NewValue(std::move(newValue)) {}
    QString NewValue;
};

// The index of the selected line after the receipt line list refreshed its ticket.
struct TicketChangedEventArgs {
    int SelectedIndex = 0;
};
