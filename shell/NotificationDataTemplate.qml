import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// What a banner shows of its notification: the text, the two buttons and the two colours.
Rectangle {
    id: template
    objectName: "NotificationDataTemplate"

    property QtObject notification: null // a NotificationVM

    color: notification ? notification.FrameBackground : "transparent"
    border.color: notification ? notification.BorderColor : "transparent"
    border.width: 1
    radius: 4
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10
        Label {
            objectName: "notificationContent"
            Layout.fillWidth: true
            text: template.notification ? template.notification.Content : ""
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 16
        }
        BasicButton {
            objectName: "primaryButton"
            text: template.notification ? template.notification.PrimaryButtonTitle : ""
            visible: template.notification ? template.notification.PrimaryButtonVisibility : false
            onClicked: if (template.notification) template.notification.OnPrimaryCommand.execute(undefined)
        }
        BasicButton {
            objectName: "secondaryButton"
            text: template.notification ? template.notification.SecondaryButtonTitle : ""
            visible: template.notification ? template.notification.SecondaryButtonVisibility : false
            onClicked: if (template.notification) template.notification.OnSecondaryCommand.execute(undefined)
        }
    }
}
