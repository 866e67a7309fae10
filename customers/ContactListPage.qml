import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Customers

// The contact search results in the order screen's action frame: the order screen's search box
// searches; picking a row puts the contact on the ticket pane's document.
Page {
    id: page
    objectName: "ContactListPage"

    required property ContactListPageVM viewModel

    background: Rectangle { color: Theme.background }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacing
        spacing: Theme.spacing

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing
            PlainLabel {
                Layout.fillWidth: true
                text: "Contacts"
                font.pixelSize: Theme.fontLarge
                font.bold: true
                color: Theme.text
            }
            BasicButton {
                objectName: "btnColumnDisplay"
                text: "Colonnes"
                onClicked: page.viewModel.chooseColumns()
            }
            BasicButton {
                objectName: "CreateContactButton"
                text: "Nouveau client"
                onClicked: page.viewModel.createContact()
            }
        }

        DataGrid {
            id: contactsGrid
            objectName: "ContactsDataGrid"
            visible: !page.viewModel.noDataVisibility
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: page.viewModel.grid
            currentRow: page.viewModel.selectedRow
            selectOnTap: false
            onCellClicked: (row, column) => page.viewModel.cellClicked(row, column)
            Component.onCompleted: page.viewModel.gridLoaded()
        }

        PlainLabel {
            objectName: "NoDataText"
            visible: page.viewModel.noDataVisibility
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: "Aucun résultat"
            font.pixelSize: Theme.fontLarge
            color: Theme.secondaryText
        }
    }
}
