import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Register

// The register's opening or closing: the title and the request, the count (the keypad, or the
// denomination list) beside the amount the journal expects, the amount counted and the
// difference; the command bar switches between the two ways of counting.
Page {
    id: page
    objectName: "CashRegisterSession"

    required property CashRegisterSession viewModel

    background: Rectangle { color: Theme.surface }

    // The keypad takes the keyboard, so that a count can be typed and validated with Enter.
    function focusKeypad() {
        if (!page.viewModel.denominations) pad.forceActiveFocus()
    }
    Component.onCompleted: focusKeypad()
    Connections {
        target: page.viewModel
        function onMethodChanged() { page.focusKeypad() }
    }

    header: ToolBar {
        background: Rectangle { color: Theme.background; border.color: Theme.border }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.margin
            anchors.rightMargin: Theme.margin
            spacing: Theme.margin
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacing
                Layout.bottomMargin: Theme.spacing
                spacing: 2
                PlainLabel {
                    objectName: "Titre"
                    text: page.viewModel.titre
                    font.pixelSize: Theme.fontTitle
                    font.bold: true
                    color: Theme.text
                }
                PlainLabel {
                    objectName: "Message"
                    text: page.viewModel.message
                    font.pixelSize: Theme.fontNormal
                    color: Theme.secondaryText
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                }
            }
            BasicButton {
                objectName: "CRControlButton"
                visible: !page.viewModel.denominations
                text: "Compter billets et pièces"
                focusPolicy: Qt.NoFocus
                onClicked: page.viewModel.useDenominations()
            }
            BasicButton {
                objectName: "NumpadButton"
                visible: page.viewModel.denominations
                text: "Saisir un montant"
                focusPolicy: Qt.NoFocus
                onClicked: page.viewModel.useNumpad()
            }
        }
    }

    component Figure: ColumnLayout {
        property alias caption: captionLabel.text
        property alias value: valueLabel.text
        property alias valueName: valueLabel.objectName
        property color valueColor: Theme.text
        spacing: 2
        Layout.fillWidth: true
        PlainLabel {
            id: captionLabel
            font.pixelSize: Theme.fontNormal
            color: Theme.secondaryText
        }
        PlainLabel {
            id: valueLabel
            font.pixelSize: Theme.fontHuge
            font.bold: true
            color: parent.valueColor
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Theme.margin
        spacing: Theme.margin

        // The count.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.background
            border.color: Theme.border

            Item {
                id: countingFrame
                objectName: "CountingMethodFrame"
                anchors.fill: parent
                anchors.margins: Theme.margin

                SelectorPad {
                    id: pad
                    viewModel: page.viewModel.selector
                    visible: !page.viewModel.denominations
                    enabled: !page.viewModel.busy
                    focus: visible
                    width: Math.min(300, parent.width)
                    height: Math.min(implicitHeight + 120, parent.height)
                    anchors.centerIn: parent
                }
                ScrollView {
                    visible: page.viewModel.denominations
                    enabled: !page.viewModel.busy
                    anchors.fill: parent
                    contentWidth: availableWidth
                    clip: true
                    CashRegisterControlView {
                        viewModel: page.viewModel.cashRegisterControl
                        width: parent.width
                    }
                }
            }
        }

        // What the journal expects, what was counted, the difference.
        Rectangle {
            Layout.preferredWidth: Math.max(280, page.width * 0.25)
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.background
            border.color: Theme.border

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.margin
                spacing: Theme.margin
                Figure {
                    caption: "Montant attendu"
                    value: page.viewModel.expectedText
                    valueName: "expectedAmount"
                }
                Figure {
                    caption: "Montant compté"
                    value: page.viewModel.countedText
                    valueName: "countedAmount"
                }
                Figure {
                    caption: "Écart"
                    value: page.viewModel.differenceText
                    valueName: "difference"
                    valueColor: page.viewModel.differenceSign < 0 ? Theme.error
                              : page.viewModel.differenceSign > 0 ? Theme.warning : Theme.success
                }
                PlainLabel {
                    text: page.viewModel.denominations
                          ? "Touchez une ligne pour saisir le nombre de billets ou de pièces, puis validez le comptage."
                          : "Saisissez le montant compté puis validez avec la touche ✓."
                    font.pixelSize: Theme.fontSmall
                    color: Theme.secondaryText
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Item { Layout.fillHeight: true }
            }
        }
    }
}
