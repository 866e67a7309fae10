import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The quote list: the top bar (the page covers the main window's), the first row with the
// commands, the waiting-to-be-sent strip and the date filter, then the grid of quotes; without
// quote, the big new-quote button in its place.
Page {
    id: page
    objectName: "DraftListPage"

    required property DraftListPageVM viewModel

    background: Rectangle { color: Theme.background }

    Component.onCompleted: page.viewModel.pageLoaded()
    Component.onDestruction: if (page.viewModel) page.viewModel.pageUnloaded()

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

    Rectangle {
        id: topBar
        objectName: "draftListTopBar"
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
                objectName: "pageTitle"
                text: "Devis"
                font.pixelSize: Theme.fontLarge
                font.bold: true
                color: "#ffffff"
            }
            PlainLabel {
                objectName: "txtRegisterName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                text: page.viewModel.registerName
                elide: Text.ElideRight
                font.pixelSize: Theme.fontLarge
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

        // The first row: its height follows what it shows (commands, waiting quotes, filter).
        ColumnLayout {
            id: firstRow
            objectName: "FirstRow"
            Layout.fillWidth: true
            Layout.minimumHeight: Number(page.viewModel.firstRowHeight)
            spacing: Theme.spacing

            Flow {
                Layout.fillWidth: true
                spacing: Theme.spacing
                CommandButton {
                    objectName: "btnNewQuote"
                    text: "Nouveau devis"
                    glyph: Theme.icons.add
                    onClicked: page.viewModel.createQuote()
                }
                CommandButton {
                    objectName: "OpenTicketButton"
                    text: "Ouvrir"
                    glyph: "\ue89e"
                    visible: page.viewModel.visibilityIsSelected
                    onClicked: page.viewModel.openQuote()
                }
                CommandButton {
                    objectName: "btnMakeReceipt"
                    text: "Transformer en ticket"
                    glyph: Theme.icons.receipt
                    visible: page.viewModel.visibilityIsSelected
                    onClicked: page.viewModel.makeReceipt()
                }
                CommandButton {
                    objectName: "PrintTicketButton"
                    text: "Imprimer / envoyer"
                    glyph: Theme.icons.print
                    visible: page.viewModel.visibilityIsSelected
                    enabled: page.viewModel.printEnabled
                    onClicked: page.viewModel.printQuote()
                }
                CommandButton {
                    objectName: "DeleteTicketButton"
                    text: "Supprimer"
                    glyph: Theme.icons["delete"]
                    visible: page.viewModel.visibilityIsSelected
                    enabled: page.viewModel.deleteEnabled
                    onClicked: page.viewModel.deleteQuote()
                }
                CommandButton {
                    objectName: "UpdateList"
                    text: "Actualiser"
                    glyph: Theme.icons.sync
                    onClicked: page.viewModel.updateList()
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

            // Quotes wait to be sent: the sending at once.
            Rectangle {
                objectName: "stkSync"
                visible: page.viewModel.displaySync
                Layout.fillWidth: true
                implicitHeight: syncRow.implicitHeight + Theme.spacing
                color: Theme.selection
                radius: Theme.radius
                RowLayout {
                    id: syncRow
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacing
                    anchors.rightMargin: Theme.spacing
                    spacing: Theme.spacing
                    PlainLabel {
                        text: Theme.icons.sync
                        font.family: Theme.iconFont
                        font.pixelSize: 22
                        color: Theme.text
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: "Les modifications des devis sont enregistrées et seront synchronisées avec Business Central dans quelques instants."
                        elide: Text.ElideRight
                        font.pixelSize: Theme.fontNormal
                        color: Theme.text
                    }
                    CommandButton {
                        objectName: "btnSyncNow"
                        text: "Synchroniser maintenant"
                        onClicked: page.viewModel.syncNow()
                    }
                }
            }

            // The date filter.
            Rectangle {
                objectName: "stkFilters"
                visible: page.viewModel.visibilityFilters
                Layout.fillWidth: true
                implicitHeight: filters.implicitHeight + Theme.spacing
                color: Theme.surface
                radius: Theme.radius
                RowLayout {
                    id: filters
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacing
                    spacing: Theme.spacing
                    PlainLabel { text: "Du"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                    DayButton {
                        objectName: "dpStartPrevious"
                        text: "\ue408"
                        onClicked: page.viewModel.shiftStart(-1)
                    }
                    PlainLabel {
                        objectName: "dpStart"
                        text: page.viewModel.dpStartText
                        font.pixelSize: Theme.fontNormal
                        color: Theme.text
                    }
                    DayButton {
                        objectName: "dpStartNext"
                        text: "\ue409"
                        onClicked: page.viewModel.shiftStart(1)
                    }
                    PlainLabel { text: "au"; font.pixelSize: Theme.fontNormal; color: Theme.text }
                    DayButton {
                        objectName: "dpEndPrevious"
                        text: "\ue408"
                        onClicked: page.viewModel.shiftEnd(-1)
                    }
                    PlainLabel {
                        objectName: "dpEnd"
                        text: page.viewModel.dpEndText
                        font.pixelSize: Theme.fontNormal
                        color: Theme.text
                    }
                    DayButton {
                        objectName: "dpEndNext"
                        text: "\ue409"
                        onClicked: page.viewModel.shiftEnd(1)
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }

        DataGrid {
            id: ticketsDataGrid
            objectName: "TicketsDataGrid"
            visible: page.viewModel.visibilityTicketList
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: page.viewModel.grid
            currentRow: page.viewModel.selectedRow
            selectOnTap: false
            onRowClicked: (row) => page.viewModel.selectRow(row)
            onRowActivated: (row) => {
                page.viewModel.selectRow(row)
                page.viewModel.openQuote()
            }
            Component.onCompleted: page.viewModel.gridLoaded()
        }

        // No quote: the new quote in the middle of the page.
        Item {
            objectName: "NoQuote"
            visible: page.viewModel.visibilityCreateTicket
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                anchors.centerIn: parent
                spacing: Theme.margin
                PlainLabel {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Aucun devis"
                    font.pixelSize: Theme.fontLarge
                    color: Theme.secondaryText
                }
                Button {
                    objectName: "CreateTicketButton"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 320
                    implicitHeight: 96
                    font.pixelSize: Theme.fontTitle
                    text: "Nouveau devis"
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
                    onClicked: page.viewModel.createQuote()
                }
            }
        }
    }
}
