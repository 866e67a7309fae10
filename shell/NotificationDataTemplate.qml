import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// What a banner shows of its notification: the text, the two buttons and the two colours.
Rectangle {
    id: template
    objectName: "NotificationDataTemplate"

    required property NotificationVM notification

    color: notification ? notification.frameBackground : "transparent"
    border.color: notification ? notification.borderColor : "transparent"
    border.width: 1
    radius: 4
    implicitWidth: row.implicitWidth + 24
    // A line of text with its buttons is as high as the top bar whose place the general banner takes.
    implicitHeight: row.implicitHeight + 8

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 10
        PlainLabel {
            objectName: "notificationContent"
            Layout.fillWidth: true
            text: template.notification ? template.notification.content : ""
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 16
        }
        BasicButton {
            objectName: "primaryButton"
            text: template.notification ? template.notification.primaryButtonTitle : ""
            visible: template.notification ? template.notification.primaryButtonVisibility : false
            onClicked: if (template.notification) template.notification.primaryCommand.execute(undefined)
        }
        BasicButton {
            objectName: "secondaryButton"
            text: template.notification ? template.notification.secondaryButtonTitle : ""
            visible: template.notification ? template.notification.secondaryButtonVisibility : false
            onClicked: if (template.notification) template.notification.secondaryCommand.execute(undefined)
        }
    }
}
