import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The customer card's history tab: the tab's title, the bar that tells of a failed invoice read,
// the commands of the selected row, the filters (posting dates, payment method, item or barcode
// search) and the grid of tickets and invoices; without any row, a panel that says so.
Page {
    id: page
    objectName: "TicketInvoiceHistory"

    required property TicketInvoiceForListVM viewModel

    background: Rectangle { color: Theme.background }

    component CommandButton: BasicButton {
        property string glyph: ""
        implicitHeight: Theme.touchTarget
        contentItem: RowLayout {
            spacing: Theme.spacing
            PlainLabel {
                visible: parent.parent.glyph.length > 0
                text: parent.parent.glyph
                font.family: Theme.iconFont
                font.pixelSize: 22
                color: parent.parent.enabled ? Theme.text : Theme.disabledText
            }
            PlainLabel {
                text: parent.parent.text
                font.pixelSize: Theme.fontNormal
                color: parent.parent.enabled ? Theme.text : Theme.disabledText
            }
        }
    }
    component DayButton: ToolButton {
        implicitWidth: Theme.touchTarget
        implicitHeight: Theme.touchTarget
        font.family: Theme.iconFont
        font.pixelSize: 24
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.margin
        spacing: Theme.spacing

        PlainLabel {
            objectName: "PivotHeader"
            text: page.viewModel.pivotHeader
            font.pixelSize: Theme.fontLarge
            font.bold: true
            color: Theme.text
        }

        // The invoices could not be read: the tickets are shown alone.
        Rectangle {
            objectName: "IbHistory"
            visible: page.viewModel.ibHistoryVisibility
            Layout.fillWidth: true
            implicitHeight: Theme.touchTarget
            radius: Theme.radius
            color: Theme.errorSurface
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.margin
                spacing: Theme.spacing
                PlainLabel {
                    text: Theme.icons.warning
                    font.family: Theme.iconFont
                    font.pixelSize: 22
                    color: Theme.error
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: "Les factures du client n'ont pas pu être lues depuis Business Central."
                    font.pixelSize: Theme.fontNormal
                    color: Theme.text
                    elide: Text.ElideRight
                }
            }
        }

        // The commands of the selected row.
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spacing
            enabled: page.viewModel.listEnabled
            CommandButton {
                objectName: "btnOpenRow"
                text: "Ouvrir"
                glyph: "\ue89e"
                visible: page.viewModel.cbCrrhVisibility || page.viewModel.cbInvoiceVisibility
                onClicked: page.viewModel.openTicket()
            }
            CommandButton {
                objectName: "btnPrintTicket"
                text: "Imprimer / envoyer"
                glyph: Theme.icons.print
                visible: page.viewModel.visibilityIsValidated
                onClicked: page.viewModel.printTicket()
            }
            CommandButton {
                objectName: "btnCancelTicket"
                text: "Annuler le ticket"
                glyph: Theme.icons.cancel
                visible: page.viewModel.visibilityIsValidated
                onClicked: page.viewModel.cancelTicket()
            }
            CommandButton {
                objectName: "btnCreateReturn"
                text: "Retour / avoir"
                glyph: "\ue31b"
                visible: page.viewModel.visibilityIsValidatedAndNotCancelledForReturn
                onClicked: page.viewModel.createReturn()
            }
            CommandButton {
                objectName: "btnRectifyTicket"
                text: "Corriger"
                glyph: "\ue3c9"
                visible: page.viewModel.visibilityIsValidatedAndNotCancelledForCorrection
                onClicked: page.viewModel.rectifyTicket()
            }
            CommandButton {
                objectName: "btnPrintInvoice"
                text: "Imprimer la facture"
                glyph: Theme.icons.print
                visible: page.viewModel.cbInvoiceVisibility
                onClicked: page.viewModel.printInvoice()
            }
            CommandButton {
                objectName: "btnOpenInvoiceInBC"
                text: "Facture dans Business Central"
                glyph: "\ue89e"
                visible: page.viewModel.cbInvoiceVisibility
                onClicked: page.viewModel.openInvoiceInBC()
            }
            CommandButton {
                objectName: "btnOpenSalesInvoices"
                text: "Factures du client"
                glyph: Theme.icons.receipt
                visible: page.viewModel.visibilityPostedInvoices
                onClicked: page.viewModel.openSalesInvoiceHeaderBC()
            }
            CommandButton {
                objectName: "btnFilters"
                text: page.viewModel.displayFilters ? "Masquer les filtres" : "Filtres"
                glyph: "\ue152"
                onClicked: page.viewModel.filterData()
            }
        }

        // The filters.
        Rectangle {
            objectName: "historyFilters"
            visible: page.viewModel.visibilityFilters
            Layout.fillWidth: true
            implicitHeight: filters.implicitHeight + 2 * Theme.spacing
            color: Theme.surface
            radius: Theme.radius
            Flow {
                id: filters
                anchors.fill: parent
                anchors.margins: Theme.spacing
                spacing: Theme.margin
                RowLayout {
                    height: Theme.touchTarget
                    PlainLabel { text: "Du"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                    DayButton { objectName: "dpStartPrevious"; text: "\ue408"; onClicked: page.viewModel.shiftStart(-1) }
                    PlainLabel { objectName: "dpStart"; text: page.viewModel.dpStartText; font.pixelSize: Theme.fontNormal; color: Theme.text }
                    DayButton { objectName: "dpStartNext"; text: "\ue409"; onClicked: page.viewModel.shiftStart(1) }
                    PlainLabel { text: "au"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                    DayButton { objectName: "dpEndPrevious"; text: "\ue408"; onClicked: page.viewModel.shiftEnd(-1) }
                    PlainLabel { objectName: "dpEnd"; text: page.viewModel.dpEndText; font.pixelSize: Theme.fontNormal; color: Theme.text }
                    DayButton { objectName: "dpEndNext"; text: "\ue409"; onClicked: page.viewModel.shiftEnd(1) }
                }
                RowLayout {
                    height: Theme.touchTarget
                    PlainLabel { text: "Paiement"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                    TouchComboBox {
                        objectName: "historyPaymentMethods"
                        implicitHeight: Theme.touchTarget
                        implicitWidth: 220
                        font.pixelSize: Theme.fontNormal
                        model: page.viewModel.paymentMethods
                        currentIndex: page.viewModel.paymentMethodIndex
                        onActivated: (index) => page.viewModel.paymentMethodIndex = index
                    }
                }
                TextField {
                    id: search
                    objectName: "ItemOrGTINSearch"
                    implicitHeight: Theme.touchTarget
                    implicitWidth: 300
                    font.pixelSize: Theme.fontNormal
                    placeholderText: "Article ou code-barres"
                    // The query runs once typing pauses.
                    onTextEdited: searchTimer.restart()
                    Timer {
                        id: searchTimer
                        interval: 350
                        onTriggered: page.viewModel.itemOrGTINSearchText = search.text
                    }
                }
            }
        }

        DataGrid {
            objectName: "HistoryDataGrid"
            visible: page.viewModel.visibilityTicketList
            enabled: page.viewModel.listEnabled
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: page.viewModel.grid
            currentRow: page.viewModel.selectedRow
            selectOnTap: false
            onRowClicked: (row) => page.viewModel.selectRow(row)
            onRowActivated: (row) => {
                page.viewModel.selectRow(row)
                page.viewModel.openTicket()
            }
        }

        Item {
            objectName: "NoData"
            visible: page.viewModel.noDataVisibility
            Layout.fillWidth: true
            Layout.fillHeight: true
            PlainLabel {
                anchors.centerIn: parent
                text: "Aucun ticket ni facture pour ce client"
                font.pixelSize: Theme.fontLarge
                color: Theme.secondaryText
            }
        }
    }
}
