import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Register

// The operations log: the period (two date pickers) and the payment method, the X and Z reports,
// the balances and totals of the period, and the grid of the movements, newest first.
Item {
    id: page

    required property OperationsLogPageVM viewModel

    component Figure: ColumnLayout {
        property alias caption: captionLabel.text
        property alias value: valueLabel.text
        property alias valueName: valueLabel.objectName
        spacing: 0
        PlainLabel {
            id: captionLabel
            font.pixelSize: Theme.fontSmall
            color: Theme.secondaryText
        }
        PlainLabel {
            id: valueLabel
            font.pixelSize: Theme.fontLarge
            font.bold: true
            color: Theme.text
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacing

        Flow {
            Layout.fillWidth: true
            spacing: Theme.spacing
            RowLayout {
                height: Theme.touchTarget
                PlainLabel { text: "Du"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                DatePicker {
                    objectName: "dpStart"
                    day: page.viewModel.startDay
                    minimumDay: page.viewModel.minimumDay
                    maximumDay: page.viewModel.maximumDay
                    onPicked: (year, month, day) => page.viewModel.setStartDay(year, month, day)
                }
                PlainLabel { text: "au"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                DatePicker {
                    objectName: "dpEnd"
                    day: page.viewModel.endDay
                    minimumDay: page.viewModel.minimumDay
                    maximumDay: page.viewModel.maximumDay
                    onPicked: (year, month, day) => page.viewModel.setEndDay(year, month, day)
                }
            }
            RowLayout {
                height: Theme.touchTarget
                PlainLabel { text: "Paiement"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                TouchComboBox {
                    objectName: "cbxOpertationTypes"
                    implicitHeight: Theme.touchTarget
                    implicitWidth: 200
                    font.pixelSize: Theme.fontNormal
                    model: page.viewModel.paymentMethods
                    currentIndex: page.viewModel.paymentMethodIndex
                    onActivated: (index) => page.viewModel.paymentMethodIndex = index
                }
            }
            BasicButton {
                objectName: "OpenTicketButton"
                visible: page.viewModel.displayReceiptBtnVisibility
                text: "Voir le ticket"
                focusPolicy: Qt.NoFocus
                onClicked: page.viewModel.openTicket()
            }
            BasicButton {
                objectName: "btnXCaisse"
                text: "X de caisse"
                enabled: !page.viewModel.busy
                focusPolicy: Qt.NoFocus
                onClicked: page.viewModel.printX()
            }
            BasicButton {
                objectName: "btnZCaisse"
                visible: page.viewModel.zReportAvailable
                text: "Z de caisse"
                enabled: !page.viewModel.busy
                focusPolicy: Qt.NoFocus
                onClicked: page.viewModel.printZ()
            }
            BasicButton {
                objectName: "btnColumnDisplay"
                text: "Colonnes"
                focusPolicy: Qt.NoFocus
                onClicked: page.viewModel.chooseColumns()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: figures.implicitHeight + 2 * Theme.spacing
            radius: Theme.radius
            color: Theme.background
            border.color: Theme.border
            RowLayout {
                id: figures
                anchors.fill: parent
                anchors.margins: Theme.spacing
                anchors.leftMargin: Theme.margin
                spacing: Theme.margin
                Figure {
                    caption: "Solde en début de période"
                    value: page.viewModel.startDateTotalAmounts
                    valueName: "StartDateTotalAmounts"
                    Layout.fillWidth: true
                }
                Figure {
                    caption: "Mouvements"
                    value: page.viewModel.totalEntries
                    valueName: "TotalEntries"
                    Layout.fillWidth: true
                }
                Figure {
                    caption: "Total de la période"
                    value: page.viewModel.totalAmounts
                    valueName: "TotalAmounts"
                    Layout.fillWidth: true
                }
                Figure {
                    caption: "Solde en fin de période"
                    value: page.viewModel.endDateTotalAmounts
                    valueName: "EndDateTotalAmounts"
                    Layout.fillWidth: true
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.background
            border.color: Theme.border
            DataGrid {
                objectName: "EntriesDataGrid"
                anchors.fill: parent
                anchors.margins: 1
                model: page.viewModel.grid
                currentRow: page.viewModel.selectedRow
                selectOnTap: false
                onRowClicked: (row) => page.viewModel.selectRow(row)
                onRowActivated: (row) => {
                    page.viewModel.selectRow(row)
                    page.viewModel.openTicket()
                }
                Component.onCompleted: page.viewModel.gridLoaded()
            }
            PlainLabel {
                anchors.centerIn: parent
                visible: page.viewModel.totalEntries === 0
                text: "Aucun mouvement sur la période"
                font.pixelSize: Theme.fontLarge
                color: Theme.secondaryText
            }
        }
    }
}
