import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// One ticket, read-only: its date, state and customer, its lines and its total; "Fermer" closes.
Dialog {
    id: dialog
    objectName: "ticketDialog"

    required property TicketDialogVM viewModel
    property int answer: 0

    anchors.centerIn: parent
    width: Math.min(720, parent ? parent.width - 40 : 720)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.margin

    background: Rectangle {
        color: Theme.background
        border.color: Theme.border
        radius: Theme.radius
    }

    header: PlainLabel {
        objectName: "tbTitle"
        text: dialog.viewModel.title
        color: Theme.text
        font.pixelSize: Theme.fontLarge
        font.bold: true
        padding: Theme.margin
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacing
        PlainLabel {
            text: dialog.viewModel.header
            visible: text.length > 0
            color: Theme.secondaryText
            font.pixelSize: Theme.fontNormal
        }
        ListView {
            objectName: "lines"
            Layout.fillWidth: true
            implicitHeight: Math.min(count * 40, dialog.parent ? dialog.parent.height * 0.5 : 400)
            clip: true
            model: dialog.viewModel.lines
            delegate: RowLayout {
                required property var modelData
                width: ListView.view.width
                height: 40
                PlainLabel {
                    Layout.fillWidth: true
                    text: modelData.description
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontNormal
                    color: Theme.text
                }
                PlainLabel {
                    Layout.preferredWidth: 80
                    horizontalAlignment: Text.AlignRight
                    text: modelData.quantity
                    font.pixelSize: Theme.fontNormal
                    color: Theme.text
                }
                PlainLabel {
                    Layout.preferredWidth: 120
                    horizontalAlignment: Text.AlignRight
                    text: modelData.amount
                    font.pixelSize: Theme.fontNormal
                    color: Theme.text
                }
            }
        }
        PlainLabel {
            Layout.alignment: Qt.AlignRight
            text: dialog.viewModel.total
            visible: text.length > 0
            font.pixelSize: Theme.fontLarge
            font.bold: true
            color: Theme.text
        }
    }

    footer: Item {
        implicitHeight: btnClose.implicitHeight + 2 * Theme.margin
        BasicButton {
            id: btnClose
            objectName: "btnClose"
            anchors.right: parent.right
            anchors.rightMargin: Theme.margin
            anchors.verticalCenter: parent.verticalCenter
            text: "Fermer"
            onClicked: dialog.close()
        }
    }
}
