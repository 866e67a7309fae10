import QtQuick
import QtQuick.Controls
import Till.Shell
import Till.Register

// The register session page in a window laid out like the main window's content frame, with
// its dialog and notification layers.
ApplicationWindow {
    id: window
    required property CashRegisterSession viewModel
    visible: true

    CashRegisterSessionPage {
        anchors.fill: parent
        viewModel: window.viewModel
    }
    NotificationBanner {
        objectName: "mainBanner"
        notification: Dialogs.mainNotification
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
    }
    DialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
    }
}
