import QtQuick
import QtQuick.Controls
import Till.Shell

// The till's main window: the content area, the two notification banners and the dialog layer.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1280
    height: 800
    visible: true
    title: "Caisse"
    color: "#FFFFFF"

    Item {
        id: content
        objectName: "contentFrame"
        anchors.fill: parent

        Label {
            anchors.centerIn: parent
            text: "Caisse"
            font.pixelSize: 32
        }
    }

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
