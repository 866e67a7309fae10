import QtQuick
import Till.Shell

// An in-app notification area of the main window: shows `notification` (the dialog host's
// notification of this banner, null when there is none); it has no dismiss button of its own.
Item {
    id: banner
    objectName: "NotificationBanner"

    required property NotificationVM notification

    visible: notification !== null
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    NotificationDataTemplate {
        id: content
        anchors.fill: parent
        notification: banner.notification
    }
}
