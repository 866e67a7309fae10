import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The printer search's picker: the receipt printers connected to this computer, one row each (a
// tap picks it), and the address of a network printer; "Fermer" closes it without a choice.
Dialog {
    id: dialog
    objectName: "printerPickerDialog"

    required property PrinterPickerVM viewModel
    property int answer: 0

    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 40 : 640)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.margin

    background: Rectangle {
        color: Theme.background
        border.color: Theme.border
        radius: Theme.radius
    }

    header: PlainLabel {
        text: "Rechercher une imprimante ticket"
        color: Theme.text
        font.pixelSize: Theme.fontLarge
        font.bold: true
        padding: Theme.margin
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacing

        PlainLabel {
            text: "Imprimantes de cet ordinateur"
            color: Theme.secondaryText
            font.pixelSize: Theme.fontNormal
        }
        ListView {
            id: devices
            objectName: "lvPrinters"
            Layout.fillWidth: true
            implicitHeight: Math.min(Math.max(count, 1) * 60, dialog.parent ? dialog.parent.height * 0.35 : 240)
            clip: true
            spacing: 4
            model: dialog.viewModel.devices
            delegate: ItemDelegate {
                id: row
                required property int index
                required property string modelData
                objectName: "printerRow" + index
                width: ListView.view.width
                height: 56
                background: Rectangle {
                    radius: Theme.radius
                    color: row.down ? Theme.buttonPressed : Theme.surface
                    border.color: Theme.border
                }
                contentItem: PlainLabel {
                    text: row.modelData
                    color: Theme.text
                    font.pixelSize: Theme.fontLarge
                    elide: Text.ElideMiddle
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    dialog.viewModel.pick(index)
                    dialog.answer = 1
                    dialog.close()
                }
            }
            PlainLabel {
                anchors.centerIn: parent
                visible: devices.count === 0
                text: "Aucune imprimante USB ou série trouvée."
                color: Theme.secondaryText
                font.pixelSize: Theme.fontNormal
            }
        }
        PlainLabel {
            text: "Imprimante réseau (adresse ou adresse:port)"
            color: Theme.secondaryText
            font.pixelSize: Theme.fontNormal
        }
        RowLayout {
            spacing: Theme.spacing
            Layout.fillWidth: true
            TextField {
                objectName: "tbNetworkPrinter"
                text: dialog.viewModel.networkAddress
                placeholderText: "192.168.1.50:9100"
                font.pixelSize: Theme.fontLarge
                implicitHeight: Theme.touchTarget
                Layout.fillWidth: true
                onTextEdited: dialog.viewModel.networkAddress = text
            }
            BasicButton {
                objectName: "btnPickNetworkPrinter"
                text: "Utiliser"
                enabled: dialog.viewModel.networkAddress.length > 0
                onClicked: {
                    dialog.viewModel.pickNetwork()
                    dialog.answer = 1
                    dialog.close()
                }
            }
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
