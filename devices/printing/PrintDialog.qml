import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Printing

// The print and send options: one large check box per output the document allows, the reason
// an e-mail or an invoice is refused, and the two buttons. `answer` tells the dialog host how
// it was closed: 1 confirmed, 2 cancelled.
Dialog {
    id: dialog
    objectName: "printDialog"

    required property PrintDialogVM viewModel
    property int answer: 0

    title: viewModel.title
    anchors.centerIn: parent
    width: Math.min(620, parent ? parent.width - 40 : 620)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.margin + 4

    onClosed: viewModel.closing()

    // One option: a large box the whole row wide. The view model decides: a tap asks it, and
    // the box shows what it answers.
    component OptionBox: CheckBox {
        id: check
        required property PrintOptionBox box
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.touchTarget + 8
        visible: box.shown
        enabled: box.enabled
        checkable: false
        checked: box.checked
        onClicked: box.toggle(!box.checked)
        text: box.text
        font.pixelSize: Theme.fontLarge
        spacing: Theme.margin
        indicator: Rectangle {
            implicitWidth: 32
            implicitHeight: 32
            x: check.leftPadding
            y: (check.height - height) / 2
            radius: Theme.radius
            color: check.checked ? Theme.accent : Theme.background
            border.width: 2
            border.color: check.enabled ? (check.checked ? Theme.accent : Theme.secondaryText) : Theme.border
            PlainLabel {
                anchors.centerIn: parent
                visible: check.checked
                text: Theme.icons.check
                font.family: Theme.iconFont
                font.pixelSize: 26
                color: Theme.accentText
            }
        }
        contentItem: PlainLabel {
            text: check.text
            font: check.font
            color: check.enabled ? Theme.text : Theme.disabledText
            verticalAlignment: Text.AlignVCenter
            leftPadding: check.indicator.width + check.spacing
            wrapMode: Text.Wrap
        }
        background: Rectangle {
            radius: Theme.radius
            color: check.checked ? Theme.selection : (check.pressed ? Theme.buttonPressed : "transparent")
        }
    }

    background: Rectangle {
        color: Theme.background
        border.color: Theme.border
        radius: Theme.radius
    }

    header: PlainLabel {
        objectName: "titleLabel"
        text: dialog.title
        font.pixelSize: Theme.fontTitle
        font.bold: true
        color: Theme.text
        elide: Text.ElideRight
        padding: Theme.margin + 4
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacing

        // PrintOptionsList, in display order.
        OptionBox { objectName: "chbDoNotPrint"; box: dialog.viewModel.chbDoNotPrint }
        OptionBox { objectName: "chbPrintReceipt"; box: dialog.viewModel.chbPrintReceipt }
        OptionBox { objectName: "chbPrintInvoice"; box: dialog.viewModel.chbPrintInvoice }
        OptionBox { objectName: "chbSendByMailReceipt"; box: dialog.viewModel.chbSendByMailReceipt }
        OptionBox { objectName: "chbSendByMailInvoice"; box: dialog.viewModel.chbSendByMailInvoice }

        PlainLabel {
            objectName: "ErrorMsg"
            Layout.fillWidth: true
            visible: dialog.viewModel.errorMsgVisible
            text: dialog.viewModel.errorMsg
            color: Theme.error
            font.pixelSize: Theme.fontNormal
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        PlainLabel {
            objectName: "CannotSendInvoiceMsg"
            Layout.fillWidth: true
            visible: dialog.viewModel.cannotSendInvoiceMsgVisible
            text: dialog.viewModel.cannotSendInvoiceMsg
            color: Theme.error
            font.pixelSize: Theme.fontNormal
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 2 * Theme.margin
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: Theme.margin + 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacing + 4
            BasicButton {
                objectName: "secondaryButton"
                text: "Annuler"
                font.pixelSize: Theme.fontLarge
                onClicked: { dialog.viewModel.cancel(); dialog.answer = 2; dialog.close() }
            }
            BasicButton {
                id: confirmButton
                objectName: "primaryButton"
                text: "Valider"
                font.pixelSize: Theme.fontLarge
                contentItem: PlainLabel {
                    text: confirmButton.text
                    font: confirmButton.font
                    color: Theme.accentText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 140
                    implicitHeight: Theme.touchTarget
                    radius: Theme.radius
                    color: confirmButton.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
                }
                onClicked: { dialog.viewModel.confirm(); dialog.answer = 1; dialog.close() }
            }
        }
    }
}
