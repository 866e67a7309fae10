import QtQuick
import QtQuick.Controls
import Till.Shell

// The till's main window: the page the launch chose (the main page holds the notification
// banners) and the dialog layer.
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

    DialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
    }
}
