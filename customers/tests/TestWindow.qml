import QtQuick
import QtQuick.Controls
import Till.Shell

// A window laid out like the main window's dialog and notification layers.
ApplicationWindow {
    width: 1024
    height: 768
    visible: true

    NotificationBanner {
        objectName: "mainBanner"
        notification: Dialogs.mainNotification
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
    }
    NotificationBanner {
        objectName: "autoLogoutBanner"
        notification: Dialogs.autoLogoutNotification
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
    }
    DialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
    }
}
