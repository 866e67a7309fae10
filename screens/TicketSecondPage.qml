import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The customer screen: a welcome view while nothing is rung up, else the lines of the ticket
// and its total, in large type for a customer standing at the counter.
Rectangle {
    id: page
    objectName: "ticketSecondPage"

    required property TicketSecondPageVM viewModel

    color: Theme.background
    implicitWidth: 1366
    implicitHeight: 768

    ColumnLayout {
        objectName: "welcomeView"
        anchors.centerIn: parent
        visible: page.viewModel.showWelcome
        spacing: Theme.margin
        PlainLabel {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Bienvenue")
            font.pixelSize: 72
            font.bold: true
            color: Theme.accent
        }
        PlainLabel {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Merci de votre visite")
            font.pixelSize: Theme.fontHuge
            color: Theme.secondaryText
        }
    }

    ColumnLayout {
        objectName: "ticketView"
        anchors.fill: parent
        anchors.margins: 2 * Theme.margin
        visible: page.viewModel.showTicket
        spacing: Theme.margin

        ListView {
            id: list
            objectName: "customerLines"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.viewModel.salesLineList
            currentIndex: page.viewModel.selectedIndex
            boundsBehavior: Flickable.StopAtBounds

            delegate: Rectangle {
                id: row
                required property int index
                required property string rowKind
                required property string description
                required property string quantityText
                required property string amount
                required property string discount

                readonly property bool selected: index === page.viewModel.selectedIndex
                objectName: "customerLine" + index
                width: ListView.view.width
                height: content.implicitHeight + 2 * Theme.spacing
                color: row.selected ? Theme.selection
                                              : (rowKind === "subtotal" ? Theme.surface : Theme.background)

                ColumnLayout {
                    id: content
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: Theme.margin
                    anchors.rightMargin: Theme.margin
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        PlainLabel {
                            Layout.fillWidth: true
                            text: row.description
                            font.pixelSize: Theme.fontTitle
                            font.italic: row.rowKind === "comment"
                            font.bold: row.rowKind === "subtotal"
                            color: row.rowKind === "comment" ? Theme.secondaryText : Theme.text
                            wrapMode: Text.Wrap
                        }
                        PlainLabel {
                            visible: row.rowKind !== "comment"
                            text: row.amount
                            font.pixelSize: Theme.fontTitle
                            font.bold: row.rowKind === "subtotal"
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        visible: row.rowKind === "item"
                        PlainLabel {
                            Layout.fillWidth: true
                            text: row.quantityText
                            font.pixelSize: Theme.fontLarge
                            color: Theme.secondaryText
                        }
                        PlainLabel {
                            visible: row.discount !== ""
                            text: row.discount
                            font.pixelSize: Theme.fontLarge
                            color: Theme.accent
                        }
                    }
                }
            }

            Connections {
                target: page.viewModel
                function onScrollRequested(index) { list.positionViewAtIndex(index, ListView.Contain) }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: totalRow.implicitHeight + 2 * Theme.margin
            color: Theme.accent
            radius: Theme.radius
            RowLayout {
                id: totalRow
                anchors.fill: parent
                anchors.margins: Theme.margin
                PlainLabel {
                    Layout.fillWidth: true
                    text: qsTr("Total TTC")
                    font.pixelSize: 40
                    font.bold: true
                    color: Theme.accentText
                }
                PlainLabel {
                    objectName: "TotalAmountIncVAT"
                    text: page.viewModel.totalAmountIncVAT
                    font.pixelSize: 48
                    font.bold: true
                    color: Theme.accentText
                }
            }
        }
    }
}
