import QtQuick
import QtQuick.Controls
import Till.Shell

// A window laid out like the main window around its content frame: the page shown by the
// frame, the notification banner and the dialog layer.
ApplicationWindow {
    id: window
    width: 1366
    height: 768
    visible: true

    required property ContentFrame frame

    function show() {
        content.setSource(frame.pageUrl, frame.pageViewModel ? { viewModel: frame.pageViewModel } : {})
    }
    Component.onCompleted: show()
    Connections {
        target: window.frame
        function onNavigated() { window.show() }
    }

    Loader {
        id: content
        objectName: "content"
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
