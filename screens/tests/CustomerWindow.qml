import QtQuick
import Till.Screens

// The customer-screen window as the till opens it, at a display's size.
Window {
    id: window
    required property TicketSecondPageVM pageViewModel
    width: 1366
    height: 768
    visible: true

    TicketSecondPage {
        viewModel: window.pageViewModel
        anchors.fill: parent
    }
}
