import QtQuick
import QtQuick.Controls
import Till.Shell

// A window laid out like the main window: the page under test in a loader, the dialog and
// notification layers above it.
ApplicationWindow {
    width: 1024
    height: 768
    visible: true

    // The page shown with its view model, as the main window's frame shows it.
    function showPage(url, viewModel) {
        pageLoader.setSource(url, {"viewModel": viewModel})
    }
    Loader {
        id: pageLoader
        objectName: "pageLoader"
        anchors.fill: parent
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
