import QtQuick
import QtQuick.Controls
import Till.Shell
import Till.Screens

// The payment screen filling a window, with the window's notification and dialog layers.
ApplicationWindow {
    id: window
    required property PaymentPageVM paymentViewModel
    visible: true

    PaymentPage {
        objectName: "paymentPage"
        anchors.fill: parent
        viewModel: window.paymentViewModel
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
