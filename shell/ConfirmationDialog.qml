import QtQuick
import QtQuick.Controls
import Till.Shell

// A confirmation with a primary and a close button. `answer` tells the host how it was closed:
// 1 by the primary button, 0 any other way.
Dialog {
    id: dialog
    objectName: "confirmationDialog"

    required property ConfirmationDialogVM viewModel
    property int answer: 0

    title: viewModel.title
    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 40 : 560)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 20

    background: Rectangle {
        radius: dialog.viewModel.cornerRadius
        color: "#ffffff"
        border.color: "#c8c8c8"
    }

    // The title, large enough to read from where a salesperson stands.
    header: PlainLabel {
        objectName: "titleLabel"
        text: dialog.title
        font.pixelSize: 20
        font.bold: true
        elide: Text.ElideRight
        padding: 20
        bottomPadding: 0
    }

    contentItem: PlainLabel {
        objectName: "content"
        text: dialog.viewModel.content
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
                text: dialog.viewModel.primaryText
                visible: text.length > 0
                onClicked: { dialog.answer = 1; dialog.close() }
            }
            BasicButton {
                objectName: "closeButton"
                text: dialog.viewModel.closeText
                visible: text.length > 0
                onClicked: dialog.close()
            }
        }
    }
}
