import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The receipt pane: the document's contact and number, its lines (item, comment and sub-total
// rows), the buttons that jump to the first and last line and move the selected line, and the
// totals. Everything it does goes to the view model.
Rectangle {
    id: pane
    objectName: "receiptPage"

    required property ReceiptPageVM viewModel
    readonly property ReceiptTemplate lines: viewModel.lines

    color: Theme.surface
    implicitWidth: 420
    implicitHeight: 600

    component IconButton: Button {
        id: iconButton
        property string glyph
        focusPolicy: Qt.NoFocus
        implicitWidth: Theme.touchTarget
        implicitHeight: Theme.touchTarget
        font.family: Theme.iconFont
        font.pixelSize: 28
        contentItem: PlainLabel {
            text: iconButton.glyph
            font: iconButton.font
            color: iconButton.enabled ? Theme.text : Theme.disabledText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Theme.radius
            color: iconButton.down ? Theme.buttonPressed : (iconButton.hovered ? Theme.buttonHovered : Theme.buttonFace)
            border.color: Theme.border
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacing
        spacing: Theme.spacing

        // The contact and the top button.
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing
            IconButton {
                objectName: "TopButton"
                glyph: Theme.glyph(pane.viewModel.glyphValue)
                onClicked: pane.lines.topButton()
            }
            // The contact: the whole area beside the top button opens its card.
            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(Theme.touchTarget, contactColumn.implicitHeight)
                ColumnLayout {
                    id: contactColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    PlainLabel {
                        objectName: "ReceiptContactName"
                        Layout.fillWidth: true
                        text: pane.viewModel.receiptContactName
                        font.pixelSize: Theme.fontLarge
                        font.underline: true
                        color: Theme.accent
                        elide: Text.ElideRight
                    }
                    PlainLabel {
                        objectName: "receiptKind"
                        text: pane.viewModel.isQuote ? qsTr("Devis") : qsTr("Ticket")
                        font.pixelSize: Theme.fontSmall
                        color: Theme.secondaryText
                    }
                }
                MouseArea {
                    objectName: "ModifyContact"
                    anchors.fill: parent
                    onClicked: pane.lines.modifyContact()
                }
            }
        }

        // The lines.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.background
            border.color: Theme.border
            radius: Theme.radius

        ListView {
            id: list
            objectName: "SalesLines"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: pane.lines
            currentIndex: pane.lines.selectedIndex
            highlightFollowsCurrentItem: false
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: Rectangle {
                id: row
                required property int index
                required property string rowKind
                required property string description
                required property string quantityText
                required property string amount
                required property string discount
                required property bool deleted

                // The selection is the line list's own, whatever the view does on a reset.
                readonly property bool selected: index === pane.lines.selectedIndex
                objectName: "line" + index
                width: ListView.view.width
                height: Math.max(Theme.touchTarget, content.implicitHeight + 2 * Theme.spacing)
                color: row.selected ? Theme.selection
                                              : (rowKind === "subtotal" ? Theme.buttonFace : Theme.background)
                border.color: row.selected ? Theme.accent : "transparent"

                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: Theme.surface
                }

                ColumnLayout {
                    id: content
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacing
                    anchors.rightMargin: Theme.spacing
                    anchors.topMargin: Theme.spacing / 2
                    anchors.bottomMargin: Theme.spacing / 2
                    spacing: 2

                    RowLayout {
                        Layout.fillWidth: true
                        PlainLabel {
                            objectName: "description"
                            Layout.fillWidth: true
                            text: row.description
                            font.pixelSize: Theme.fontNormal
                            font.italic: row.rowKind === "comment"
                            font.bold: row.rowKind === "subtotal"
                            font.strikeout: row.deleted
                            color: row.rowKind === "comment" ? Theme.secondaryText : Theme.text
                            wrapMode: row.rowKind === "comment" ? Text.Wrap : Text.NoWrap
                            elide: row.rowKind === "comment" ? Text.ElideNone : Text.ElideRight
                        }
                        PlainLabel {
                            objectName: "amount"
                            visible: row.rowKind !== "comment"
                            text: row.amount
                            font.pixelSize: Theme.fontNormal
                            font.bold: row.rowKind === "subtotal"
                            font.strikeout: row.deleted
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        visible: row.rowKind === "item"
                        PlainLabel {
                            objectName: "quantity"
                            Layout.fillWidth: true
                            text: row.quantityText
                            font.pixelSize: Theme.fontSmall
                            color: Theme.secondaryText
                            elide: Text.ElideRight
                        }
                        PlainLabel {
                            objectName: "discount"
                            visible: row.discount !== ""
                            text: row.discount
                            font.pixelSize: Theme.fontSmall
                            color: Theme.accent
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: pane.lines.select(row.index)
                    onDoubleClicked: pane.lines.doubleTap(row.index)
                }
            }

            Connections {
                target: pane.lines
                function onScrollRequested(index) { list.positionViewAtIndex(index, ListView.Contain) }
            }

            PlainLabel {
                anchors.centerIn: parent
                visible: list.count === 0
                text: qsTr("Aucune ligne")
                color: Theme.disabledText
                font.pixelSize: Theme.fontNormal
            }
        }
        }

        // First and last line, move the selected line.
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing
            IconButton {
                objectName: "btnUpOneLine"
                glyph: Theme.icons.firstLine
                enabled: pane.lines.count > 0
                onClicked: pane.lines.selectFirstLine()
            }
            IconButton {
                objectName: "btnDownOneLine"
                glyph: Theme.icons.lastLine
                enabled: pane.lines.count > 0
                onClicked: pane.lines.selectLastLine()
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "btnMoveUpOneLine"
                glyph: Theme.icons.moveUp
                enabled: pane.lines.moveUpEnabled
                onClicked: pane.lines.moveUp()
            }
            IconButton {
                objectName: "btnMoveDownOneLine"
                glyph: Theme.icons.moveDown
                enabled: pane.lines.moveDownEnabled
                onClicked: pane.lines.moveDown()
            }
        }

        // The totals.
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            Layout.leftMargin: Theme.spacing
            Layout.rightMargin: Theme.spacing
            columnSpacing: Theme.spacing
            rowSpacing: 2

            PlainLabel {
                Layout.fillWidth: true
                text: qsTr("Quantité :")
                color: Theme.secondaryText
                font.pixelSize: Theme.fontSmall
            }
            PlainLabel {
                objectName: "tbTotalQuantity"
                Layout.alignment: Qt.AlignRight
                text: pane.viewModel.totalQuantityText
                font.pixelSize: Theme.fontSmall
            }
            PlainLabel {
                visible: pane.viewModel.totalDRMItemsVisible
                text: qsTr("Consignes :")
                color: Theme.secondaryText
                font.pixelSize: Theme.fontSmall
            }
            PlainLabel {
                objectName: "tbTotalDRMItems"
                visible: pane.viewModel.totalDRMItemsVisible
                Layout.alignment: Qt.AlignRight
                text: pane.viewModel.totalDRMItemsText
                font.pixelSize: Theme.fontSmall
            }
            PlainLabel {
                visible: pane.viewModel.invoiceDiscountAmountVisibility
                text: pane.viewModel.invoiceDiscountDesc
                color: Theme.secondaryText
                font.pixelSize: Theme.fontSmall
            }
            PlainLabel {
                objectName: "Discount"
                visible: pane.viewModel.invoiceDiscountAmountVisibility
                Layout.alignment: Qt.AlignRight
                text: pane.viewModel.invoiceDiscountText
                font.pixelSize: Theme.fontSmall
            }
            PlainLabel { text: qsTr("Total HT :"); color: Theme.secondaryText; font.pixelSize: Theme.fontSmall }
            PlainLabel {
                objectName: "HT"
                Layout.alignment: Qt.AlignRight
                text: pane.viewModel.totalExclVatText
                font.pixelSize: Theme.fontSmall
            }
            PlainLabel { text: qsTr("Total TVA :"); color: Theme.secondaryText; font.pixelSize: Theme.fontSmall }
            PlainLabel {
                objectName: "txtTVA"
                Layout.alignment: Qt.AlignRight
                text: pane.viewModel.vatText
                font.pixelSize: Theme.fontSmall
            }
            PlainLabel { text: qsTr("Total TTC"); font.pixelSize: Theme.fontTitle; font.bold: true }
            PlainLabel {
                objectName: "Price"
                Layout.alignment: Qt.AlignRight
                text: pane.viewModel.totalText
                font.pixelSize: Theme.fontTitle
                font.bold: true
                color: Theme.accent
            }
        }
    }
}
