import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Register

// The cash count note by note and coin by coin: the notes and coins of 500 to 1 beside the cent
// coins, one row each (denomination, number counted, amount); a tap on a row asks its number on
// the keypad. The total and the confirm button below.
Item {
    id: control
    objectName: "cashRegisterControl"

    required property CashRegisterControl viewModel
    // The confirm button (off where the count only adds up).
    property bool confirmVisible: true

    implicitWidth: groups.implicitWidth
    implicitHeight: groups.implicitHeight + totalRow.implicitHeight + Theme.margin

    component CountRow: Button {
        id: row
        required property int index
        required property string cashString
        required property int quantity
        required property string amountString
        property bool cents: false
        objectName: (cents ? "centsRow" : "notesRow") + index
        focusPolicy: Qt.NoFocus
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.touchTarget
        leftPadding: Theme.spacing
        rightPadding: Theme.margin
        onClicked: control.viewModel.editRow(cents, index)
        background: Rectangle {
            radius: Theme.radius
            color: row.down ? Theme.buttonPressed : (row.quantity > 0 ? Theme.selection : Theme.buttonFace)
            border.color: Theme.border
        }
        contentItem: RowLayout {
            spacing: Theme.spacing
            PlainLabel {
                text: row.cashString
                font.pixelSize: Theme.fontLarge
                font.bold: true
                color: Theme.text
                Layout.preferredWidth: 90
                horizontalAlignment: Text.AlignRight
            }
            PlainLabel {
                text: "×"
                font.pixelSize: Theme.fontLarge
                color: Theme.secondaryText
            }
            PlainLabel {
                objectName: "quantity"
                text: row.quantity
                font.pixelSize: Theme.fontLarge
                color: Theme.text
                Layout.preferredWidth: 60
                horizontalAlignment: Text.AlignHCenter
            }
            PlainLabel {
                objectName: "amount"
                text: row.amountString
                font.pixelSize: Theme.fontNormal
                color: row.quantity > 0 ? Theme.text : Theme.secondaryText
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
            }
        }
    }

    RowLayout {
        id: groups
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.margin

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: Theme.spacing / 2
            PlainLabel {
                text: "Billets et pièces"
                font.pixelSize: Theme.fontNormal
                font.bold: true
                color: Theme.secondaryText
            }
            Repeater {
                model: control.viewModel.notes
                delegate: CountRow {}
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: Theme.spacing / 2
            PlainLabel {
                text: "Centimes"
                font.pixelSize: Theme.fontNormal
                font.bold: true
                color: Theme.secondaryText
            }
            Repeater {
                model: control.viewModel.cents
                delegate: CountRow { cents: true }
            }
        }
    }

    RowLayout {
        id: totalRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: groups.bottom
        anchors.topMargin: Theme.margin
        spacing: Theme.margin
        PlainLabel {
            text: "Total compté"
            font.pixelSize: Theme.fontLarge
            color: Theme.text
        }
        PlainLabel {
            objectName: "TotalCashRegisterControlAmountString"
            text: control.viewModel.totalCashRegisterControlAmountString
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: Theme.text
            Layout.fillWidth: true
        }
        Button {
            id: confirm
            objectName: "btnConfirm"
            visible: control.confirmVisible
            text: "Valider le comptage"
            focusPolicy: Qt.NoFocus
            font.pixelSize: Theme.fontLarge
            Layout.preferredHeight: 64
            onClicked: control.viewModel.confirm()
            contentItem: PlainLabel {
                text: confirm.text
                font: confirm.font
                color: Theme.accentText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitWidth: 220
                radius: Theme.radius
                color: confirm.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
            }
        }
    }
}
