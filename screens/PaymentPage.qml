import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Register
import Till.Screens

// The payment screen of a ticket: the total and what is left to pay (or to give back), the
// payments taken, the keypad that proposes the amount left, one large button per payment
// method, change, the cash drawer and the validation. The view model decides; the page shows.
Item {
    id: page
    objectName: "PaymentPage"

    required property PaymentPageVM viewModel

    readonly property bool givingBack: viewModel.leftToPay < 0

    Component.onCompleted: viewModel.navigatedTo()

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.margin
        spacing: Theme.margin

        // ---- the amounts ----
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.margin
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 84
                radius: Theme.radius
                color: Theme.surface
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: Theme.spacing
                    spacing: 0
                    PlainLabel {
                        text: "Total du ticket"
                        font.pixelSize: Theme.fontNormal
                        color: Theme.secondaryText
                    }
                    PlainLabel {
                        objectName: "txtAmount"
                        text: page.viewModel.txtAmount
                        font.pixelSize: Theme.fontHuge
                        font.bold: true
                        color: Theme.text
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 84
                radius: Theme.radius
                color: page.givingBack ? Theme.warning : Theme.accent
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: Theme.spacing
                    spacing: 0
                    PlainLabel {
                        objectName: "leftToPayTitle"
                        text: page.viewModel.leftToPayTitle
                        font.pixelSize: Theme.fontNormal
                        color: Theme.accentText
                    }
                    // What to take or to give back, without a sign: the title says which.
                    PlainLabel {
                        objectName: "paymentAmountString"
                        text: page.viewModel.amountLeftText
                        font.pixelSize: Theme.fontHuge
                        font.bold: true
                        color: Theme.accentText
                    }
                }
            }
        }

        // ---- payments and keypad ----
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.margin

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: Theme.radius
                border.color: Theme.border
                color: Theme.background

                PlainLabel {
                    anchors.centerIn: parent
                    visible: payments.count === 0
                    text: "Aucun paiement"
                    color: Theme.secondaryText
                    font.pixelSize: Theme.fontLarge
                }
                ListView {
                    id: payments
                    objectName: "paymentsList"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    model: page.viewModel.paymentsList
                    delegate: Rectangle {
                        id: paymentRow
                        required property string entryId
                        required property string description
                        required property string amount
                        required property bool deletable
                        required property int index
                        // Narrow (the order screen's frame on a small screen): the amount goes
                        // under the method's name, so that both stay readable.
                        readonly property bool narrow: width < 320
                        width: ListView.view.width
                        height: narrow ? Theme.touchTarget + 24 : Theme.touchTarget + 8
                        color: index % 2 === 0 ? Theme.background : Theme.surface
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: paymentRow.narrow ? Theme.spacing : Theme.margin
                            anchors.rightMargin: Theme.spacing
                            spacing: paymentRow.narrow ? Theme.spacing : Theme.margin
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                PlainLabel {
                                    objectName: "paymentDescription" + paymentRow.index
                                    text: paymentRow.description
                                    Layout.fillWidth: true
                                    elide: Text.ElideRight
                                    font.pixelSize: paymentRow.narrow ? Theme.fontNormal : Theme.fontLarge
                                }
                                PlainLabel {
                                    visible: paymentRow.narrow
                                    text: paymentRow.amount
                                    font.pixelSize: Theme.fontLarge
                                    font.bold: true
                                }
                            }
                            PlainLabel {
                                visible: !paymentRow.narrow
                                text: paymentRow.amount
                                font.pixelSize: Theme.fontLarge
                                font.bold: true
                            }
                            Button {
                                objectName: "deletePayment" + paymentRow.index
                                visible: paymentRow.deletable
                                Layout.preferredWidth: Theme.touchTarget
                                Layout.preferredHeight: Theme.touchTarget
                                focusPolicy: Qt.NoFocus
                                text: Theme.icons["delete"]
                                font.family: Theme.iconFont
                                font.pixelSize: 26
                                onClicked: page.viewModel.deletePayment(paymentRow.entryId)
                            }
                        }
                    }
                }
            }

            SelectorPad {
                id: keypad
                objectName: "Selector"
                viewModel: page.viewModel.selector
                Layout.preferredWidth: Math.min(420, Math.max(300, page.width * 0.25))
                Layout.fillHeight: true
                Layout.maximumHeight: 560
                Layout.minimumHeight: 300 // keys of a touch target at least
                Layout.alignment: Qt.AlignTop
            }
        }

        // ---- the payment methods ----
        // A positioner, not a layout: its buttons are placed anew whenever the list changes (a
        // method that leaves the list, such as the points once spent, leaves no gap behind).
        Grid {
            id: methodGrid
            objectName: "paymentMethods"
            Layout.fillWidth: true
            Layout.preferredWidth: 100 // the column's width: not the buttons' own
            // Up to four methods a row, every button the same width, whatever its label.
            columns: Math.max(1, Math.min(methods.count, 4))
            spacing: Theme.spacing
            readonly property real buttonWidth: Math.max(Theme.touchTarget, Math.floor((width - (columns - 1) * spacing) / columns))
            Repeater {
                id: methods
                model: page.viewModel.paymentMethodsList
                delegate: Button {
                    id: method
                    required property string methodId
                    required property string code
                    required property string label
                    required property bool active
                    required property int index
                    objectName: "paymentMethod_" + code
                    width: methodGrid.buttonWidth
                    height: Theme.touchTarget + 24
                    padding: Theme.spacing
                    focusPolicy: Qt.NoFocus
                    enabled: page.viewModel.enableButtons && active
                    font.pixelSize: Theme.fontLarge
                    // A long label (the points' maximum on its second line) is drawn smaller
                    // rather than cut when the button is narrow.
                    contentItem: PlainLabel {
                        objectName: "paymentMethodLabel"
                        text: method.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        fontSizeMode: Text.Fit
                        minimumPixelSize: Theme.fontSmall
                        font: method.font
                        color: method.enabled ? Theme.accentText : Theme.disabledText
                    }
                    background: Rectangle {
                        radius: Theme.radius
                        color: !method.enabled ? Theme.buttonFace : (method.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent)
                        border.color: method.enabled ? Theme.accent : Theme.border
                    }
                    onClicked: page.viewModel.pay(methodId)
                }
            }
        }

        // ---- change, drawer, validation ----
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.margin
            BasicButton {
                objectName: "btnRendreMonnaie"
                visible: page.viewModel.btnRendreMonnaieVisibility
                enabled: page.viewModel.rendreMonnaieEnabled
                text: page.viewModel.rendreMonnaieDescription
                font.pixelSize: Theme.fontLarge
                font.bold: true
                Layout.preferredWidth: 280
                Layout.preferredHeight: Theme.touchTarget + 16
                onClicked: page.viewModel.rendreMonnaie()
            }
            BasicButton {
                objectName: "btnOpenCashDrawer"
                visible: page.viewModel.btnOpenCashDrawerVisibility
                text: "Ouvrir le tiroir"
                font.pixelSize: Theme.fontLarge
                Layout.preferredHeight: Theme.touchTarget + 16
                onClicked: page.viewModel.openCashDrawer()
            }
            Item { Layout.fillWidth: true }
            Button {
                id: validate
                objectName: "btnValidateTicket"
                enabled: page.viewModel.validateTicketEnabled && page.viewModel.isValidatingEnabled
                text: "VALIDER LE TICKET"
                focusPolicy: Qt.NoFocus
                font.pixelSize: Theme.fontLarge
                font.bold: true
                Layout.preferredWidth: 280
                Layout.preferredHeight: Theme.touchTarget + 16
                contentItem: PlainLabel {
                    text: validate.text
                    font: validate.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: validate.enabled ? Theme.accentText : Theme.disabledText
                }
                background: Rectangle {
                    radius: Theme.radius
                    color: !validate.enabled ? Theme.buttonFace : (validate.down ? Qt.darker(Theme.success, 1.2) : Theme.success)
                }
                onClicked: page.viewModel.validateTicket()
            }
        }
    }
}
