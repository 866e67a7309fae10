import QtQuick
import QtQuick.Controls
import Till.Shell

// The till's main window: the page the launch chose (the main page holds the notification
// banners) and the dialog layer. It is loaded hidden: the loader shows it over its screen, or as
// a window when the installation asks for one.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    visible: false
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
