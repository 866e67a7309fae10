import QtQuick

// An in-app notification area of the main window. The dialog host sets `notification` and
// `shown`; the banner has no dismiss button of its own.
Item {
    id: banner
    objectName: "NotificationBanner"

    property QtObject notification: null // a NotificationVM
    property bool shown: false

    visible: shown && notification !== null
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    NotificationDataTemplate {
        id: content
        anchors.fill: parent
        notification: banner.notification
    }
}
