import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The register and data section ("Données"): the selected register with its last receipt
// number and its editor, the register change, "Synchroniser tout", the last synchronisation and
// the synchronisation log.
ScrollView {
    id: section
    objectName: "DataSection"

    required property SettingsDataVM viewModel

    contentWidth: availableWidth
    clip: true

    component Caption: PlainLabel {
        color: Theme.secondaryText
        font.pixelSize: Theme.fontNormal
        Layout.preferredWidth: 240
    }
    component Value: PlainLabel {
        color: Theme.text
        font.pixelSize: Theme.fontLarge
        elide: Text.ElideRight
        Layout.fillWidth: true
    }

    ColumnLayout {
        width: section.availableWidth
        spacing: Theme.margin

        PlainLabel {
            text: "Caisse"
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: Theme.text
        }
        PlainLabel {
            objectName: "Warning"
            visible: !section.viewModel.registerSelected
            text: section.viewModel.warning
            color: Theme.warning
            font.pixelSize: Theme.fontLarge
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        GridLayout {
            objectName: "CashRegisterBox"
            visible: section.viewModel.registerSelected
            columns: 2
            columnSpacing: Theme.margin
            rowSpacing: Theme.spacing
            Layout.fillWidth: true

            Caption { text: "Code" }
            Value { objectName: "CashRegisterCode"; text: section.viewModel.cashRegisterCode }
            Caption { text: "Nom" }
            Value { objectName: "CashRegisterName"; text: section.viewModel.cashRegisterName }
            Caption { text: "Liste de prix" }
            Value { objectName: "tbPriceList"; text: section.viewModel.priceList }
            Caption { text: "Groupe compta. marché TVA" }
            Value { objectName: "tbCashRegisterVBPG"; text: section.viewModel.vatBusinessPostingGroup }
            Caption { text: "Dernier n° de ticket" }
            RowLayout {
                spacing: Theme.spacing
                Layout.fillWidth: true
                PlainLabel {
                    objectName: "tbLastTicketNo"
                    visible: !section.viewModel.editing
                    text: section.viewModel.lastTicketNo
                    color: Theme.text
                    font.pixelSize: Theme.fontLarge
                    Layout.minimumWidth: 160
                }
                TextField {
                    id: txtLastTicketNo
                    objectName: "txtLastTicketNo"
                    visible: section.viewModel.editing
                    text: section.viewModel.editedNo
                    maximumLength: section.viewModel.editMaxLength
                    inputMethodHints: Qt.ImhDigitsOnly
                    font.pixelSize: Theme.fontLarge
                    implicitHeight: Theme.touchTarget
                    Layout.preferredWidth: 160
                    onTextEdited: section.viewModel.editedNo = text
                    onVisibleChanged: if (visible) forceActiveFocus()
                    onAccepted: section.viewModel.validateLastReceiptNo()
                }
                BasicButton {
                    objectName: "btnEditLastReceiptNo"
                    visible: !section.viewModel.editing
                    text: "Modifier"
                    onClicked: section.viewModel.editLastReceiptNo()
                }
                BasicButton {
                    objectName: "btnValidateLastReceiptNo"
                    visible: section.viewModel.editing
                    text: "Valider"
                    onClicked: section.viewModel.validateLastReceiptNo()
                }
                BasicButton {
                    objectName: "btnCancelLastReceiptNo"
                    visible: section.viewModel.editing
                    text: "Annuler"
                    onClicked: section.viewModel.cancelLastReceiptNo()
                }
            }
        }

        BasicButton {
            objectName: "btnChooseCashRegister"
            text: "Choisir la caisse"
            font.pixelSize: Theme.fontLarge
            enabled: section.viewModel.canChangeRegister
            onClicked: section.viewModel.changeRegister()
        }

        Rectangle { color: Theme.border; implicitHeight: 1; Layout.fillWidth: true }

        PlainLabel {
            text: "Synchronisation"
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: Theme.text
        }
        RowLayout {
            spacing: Theme.margin
            Layout.fillWidth: true
            BasicButton {
                objectName: "btnSyncAll"
                text: "Synchroniser tout"
                font.pixelSize: Theme.fontLarge
                onClicked: section.viewModel.syncAll()
            }
            BasicButton {
                objectName: "btnSyncLog"
                text: "Journal de synchronisation"
                font.pixelSize: Theme.fontLarge
                onClicked: section.viewModel.showSyncLog()
            }
        }
        RowLayout {
            spacing: Theme.margin
            Layout.fillWidth: true
            Caption { text: "Dernière synchronisation" }
            PlainLabel {
                objectName: "tbLastBkgSyncBehavior"
                text: section.viewModel.lastSyncText
                color: section.viewModel.lastSyncColor
                font.pixelSize: Theme.fontLarge
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }
}
