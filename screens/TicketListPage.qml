import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The ticket list: the top bar (the page covers the main window's, and shows the register and
// the day's turnover in a bar of the same look), a command bar, the filter panel (date range,
// open and validated tickets, a payment method) and the grid of tickets; without ticket, the big
// new-ticket button in its place.
Page {
    id: page
    objectName: "TicketListPage"

    required property TicketLisPageVM viewModel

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

    Rectangle {
        id: topBar
        objectName: "ticketListTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Theme.topBarHeight
        color: Theme.topBar
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.margin
            anchors.rightMargin: Theme.margin
            spacing: Theme.margin
            PlainLabel {
                objectName: "txtRegisterName"
                Layout.fillWidth: true
                text: page.viewModel.registerName
                elide: Text.ElideRight
                font.pixelSize: Theme.fontLarge
                color: "#ffffff"
            }
            PlainLabel {
                objectName: "caJour"
                text: page.viewModel.caJour
                font.pixelSize: Theme.fontLarge
                font.bold: true
                color: "#ffffff"
            }
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        anchors.margins: Theme.margin
        spacing: Theme.spacing

        // The command bar.
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spacing
            CommandButton {
                objectName: "btnNewTicket"
                text: "Nouveau ticket"
                glyph: Theme.icons.add
                onClicked: page.viewModel.createTicket()
            }
            CommandButton {
                objectName: "btnOpenTicket"
                text: "Ouvrir"
                glyph: "\ue89e"
                visible: page.viewModel.visibilityIsSelected
                onClicked: page.viewModel.openTicket()
            }
            CommandButton {
                objectName: "DeleteTicketButton"
                text: "Supprimer"
                glyph: Theme.icons["delete"]
                visible: page.viewModel.visibilityDelete
                onClicked: page.viewModel.deleteTicket()
            }
            CommandButton {
                objectName: "btnPrintTicket"
                text: "Imprimer / envoyer"
                glyph: Theme.icons.print
                visible: page.viewModel.visibilityIsValidated
                onClicked: page.viewModel.printTicket()
            }
            // The after-sale operations of a validated ticket not yet cancelled nor returned.
            CommandButton {
                objectName: "CancelTicketButton"
                text: "Annuler le ticket"
                glyph: Theme.icons.cancel
                visible: page.viewModel.visibilityIsValidatedAndNotCancelled
                onClicked: page.viewModel.cancelTicket()
            }
            CommandButton {
                objectName: "CreateReturnButton"
                text: "Retour / avoir"
                glyph: "\ue31b"
                visible: page.viewModel.visibilityIsValidatedAndNotCancelled
                onClicked: page.viewModel.createReturn()
            }
            CommandButton {
                objectName: "RectifyTicketButton"
                text: "Corriger"
                glyph: "\ue3c9"
                visible: page.viewModel.visibilityIsValidatedAndNotCancelled
                onClicked: page.viewModel.rectifyTicket()
            }
            CommandButton {
                objectName: "btnDisplayFilters"
                text: page.viewModel.displayFilters ? "Masquer les filtres" : "Filtres"
                glyph: "\ue152"
                onClicked: page.viewModel.toggleFilters()
            }
            CommandButton {
                objectName: "btnColumnDisplay"
                text: "Colonnes"
                glyph: "\ue8ec"
                onClicked: page.viewModel.chooseColumns()
            }
        }

        // The filter panel.
        Rectangle {
            objectName: "stkFilters"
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

                Switch {
                    objectName: "ToggleValidated"
                    height: Theme.touchTarget
                    text: checked ? "Tous les tickets de la période" : "Tickets en cours"
                    font.pixelSize: Theme.fontNormal
                    checked: page.viewModel.displayAllTicket
                    onToggled: page.viewModel.displayAllTicket = checked
                }
                RowLayout {
                    height: Theme.touchTarget
                    enabled: page.viewModel.displayAllTicket
                    PlainLabel { text: "Du"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                    ToolButton {
                        objectName: "dpStartPrevious"
                        implicitWidth: Theme.touchTarget; implicitHeight: Theme.touchTarget
                        text: "\ue408"; font.family: Theme.iconFont; font.pixelSize: 24
                        onClicked: page.viewModel.shiftStart(-1)
                    }
                    PlainLabel {
                        objectName: "dpStart"
                        text: page.viewModel.dpStartText
                        font.pixelSize: Theme.fontNormal
                        color: Theme.text
                    }
                    ToolButton {
                        objectName: "dpStartNext"
                        implicitWidth: Theme.touchTarget; implicitHeight: Theme.touchTarget
                        text: "\ue409"; font.family: Theme.iconFont; font.pixelSize: 24
                        onClicked: page.viewModel.shiftStart(1)
                    }
                    PlainLabel { text: "au"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                    ToolButton {
                        objectName: "dpEndPrevious"
                        implicitWidth: Theme.touchTarget; implicitHeight: Theme.touchTarget
                        text: "\ue408"; font.family: Theme.iconFont; font.pixelSize: 24
                        onClicked: page.viewModel.shiftEnd(-1)
                    }
                    PlainLabel {
                        objectName: "dpEnd"
                        text: page.viewModel.dpEndText
                        font.pixelSize: Theme.fontNormal
                        color: Theme.text
                    }
                    ToolButton {
                        objectName: "dpEndNext"
                        implicitWidth: Theme.touchTarget; implicitHeight: Theme.touchTarget
                        text: "\ue409"; font.family: Theme.iconFont; font.pixelSize: 24
                        onClicked: page.viewModel.shiftEnd(1)
                    }
                }
                RowLayout {
                    height: Theme.touchTarget
                    PlainLabel { text: "Paiement"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                    TouchComboBox {
                        objectName: "paymentMethods"
                        implicitHeight: Theme.touchTarget
                        implicitWidth: 220
                        font.pixelSize: Theme.fontNormal
                        model: page.viewModel.paymentMethods
                        currentIndex: page.viewModel.paymentMethodIndex
                        onActivated: (index) => page.viewModel.paymentMethodIndex = index
                    }
                }
            }
        }

        DataGrid {
            id: ticketsDataGrid
            objectName: "TicketsDataGrid"
            visible: page.viewModel.visibilityTicketList
            enabled: page.viewModel.gridEnabled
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
            Component.onCompleted: page.viewModel.gridLoaded()
        }

        // No ticket: the first step of a sale in the middle of the page.
        Item {
            objectName: "NoTicket"
            visible: page.viewModel.visibilityCreateTicket
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                anchors.centerIn: parent
                spacing: Theme.margin
                PlainLabel {
                    objectName: "NoTicketText"
                    Layout.alignment: Qt.AlignHCenter
                    // With the switch on, the period's tickets are listed, open and validated.
                    text: page.viewModel.displayAllTicket ? "Aucun ticket sur la période" : "Aucun ticket en cours"
                    font.pixelSize: Theme.fontLarge
                    color: Theme.secondaryText
                }
                Button {
                    objectName: "CreateTicketButton"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 320
                    implicitHeight: 96
                    font.pixelSize: Theme.fontTitle
                    text: "Nouveau ticket"
                    palette.button: Theme.accent
                    palette.buttonText: Theme.accentText
                    background: Rectangle {
                        radius: Theme.radius
                        color: parent.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
                    }
                    contentItem: PlainLabel {
                        text: parent.text
                        font: parent.font
                        color: Theme.accentText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: page.viewModel.createTicket()
                }
            }
        }
    }
}
