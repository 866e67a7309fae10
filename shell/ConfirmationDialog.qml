import QtQuick
import QtQuick.Controls

// A confirmation with a primary and a close button. `answer` tells the host how it was closed:
// 1 by the primary button, 0 any other way.
Dialog {
    id: dialog
    objectName: "confirmationDialog"

    property int answer: 0
    property string content: ""
    property string primaryText: ""
    property string closeText: ""
    property real cornerRadius: 0

    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 40 : 560)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 20

    background: Rectangle {
        radius: dialog.cornerRadius
        color: "#ffffff"
        border.color: "#c8c8c8"
    }

    contentItem: Label {
        objectName: "content"
        text: dialog.content
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 16
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 24
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            BasicButton {
                objectName: "primaryButton"
                text: dialog.primaryText
                visible: text.length > 0
                onClicked: { dialog.answer = 1; dialog.close() }
            }
            BasicButton {
                objectName: "closeButton"
                text: dialog.closeText
                visible: text.length > 0
                onClicked: dialog.close()
            }
        }
    }
}
