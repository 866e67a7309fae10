import QtQuick
import QtQuick.Controls
import Till.Shell

// A window laid out like the main window around its content frame: the order screen, the
// dialog layer and the notification banner.
ApplicationWindow {
    id: window
    width: 1366
    height: 768
    visible: true

    required property QtObject orderViewModel

    Loader {
        id: content
        objectName: "content"
        anchors.fill: parent
        Component.onCompleted: setSource("qrc:/Till/Screens/OrderPage.qml", { viewModel: window.orderViewModel })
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
