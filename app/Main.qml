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

    // The root frame: the page the launch chose (RootFrame), with its view model.
    Loader {
        id: rootFrame
        objectName: "rootFrame"
        anchors.fill: parent

        function show() {
            if (RootFrame.pageViewModel)
                setSource(RootFrame.pageUrl, {"viewModel": RootFrame.pageViewModel});
            else
                setSource(RootFrame.pageUrl);
        }
        Component.onCompleted: show()
        onStatusChanged: if (status === Loader.Error) RootFrame.navigationFailed()

        Connections {
            target: RootFrame
            function onPageChanged() { rootFrame.show() }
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
