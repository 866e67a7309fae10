import QtQuick
import QtQuick.Controls
import Till.Shell
import Till.Screens

// A window laid out like the order screen: the receipt pane on the left, the key area on the
// right (empty here), and the main window's dialog layer over both.
ApplicationWindow {
    id: window
    required property ReceiptPageVM paneViewModel
    width: 1366
    height: 768
    visible: true

    ReceiptPage {
        viewModel: window.paneViewModel
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: Math.round(parent.width * 0.4)
    }
    DialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
    }
}
