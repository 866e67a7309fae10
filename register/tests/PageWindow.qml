import QtQuick
import QtQuick.Controls
import Till.Shell

// A window laid out like the main window's content area: one page with its view model, under
// the dialog and notification layers.
ApplicationWindow {
    id: window
    width: 1366
    height: 768
    visible: true

    required property url pageUrl
    required property QtObject pageViewModel

    Loader {
        objectName: "contentFrame"
        anchors.fill: parent
        Component.onCompleted: setSource(window.pageUrl, { viewModel: window.pageViewModel })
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
