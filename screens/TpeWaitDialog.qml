import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The wait of a card terminal request: its title, the busy indicator while the terminal works,
// the terminal's error when it failed, and the two ways out. `answer` tells the dialog host how
// it was closed: 1 manual validation, 2 cancel. Only its buttons close it.
Dialog {
    id: dialog
    objectName: "tpeWaitDialog"

    required property TpeWaitDialogVM viewModel
    property int answer: 0

    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 40 : 560)
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: Theme.margin + 4

    contentItem: ColumnLayout {
        spacing: Theme.margin
        PlainLabel {
            objectName: "tpeTitle"
            text: dialog.viewModel.title
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: dialog.viewModel.busy ? Theme.text : Theme.error
        }
        BusyIndicator {
            objectName: "tpeProgress"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            visible: dialog.viewModel.busy
            running: visible
        }
        PlainLabel {
            objectName: "tpeText"
            text: dialog.viewModel.text
            visible: text.length > 0
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontLarge
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 2 * Theme.margin
        RowLayout {
            id: buttons
            anchors.fill: parent
            anchors.margins: Theme.margin
            spacing: Theme.margin
            BasicButton {
                objectName: "manualValidationButton"
                text: "Valider manuellement"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.touchTarget + 8
                font.pixelSize: Theme.fontLarge
                onClicked: { dialog.answer = 1; dialog.close() }
            }
            BasicButton {
                objectName: "cancelTpeButton"
                text: "Annuler"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.touchTarget + 8
                font.pixelSize: Theme.fontLarge
                onClicked: { dialog.answer = 2; dialog.close() }
            }
        }
    }
}
