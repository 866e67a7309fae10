import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Customers

// The customer directory of the main menu: a search box (searched 350 ms after the last change),
// the grid of contacts (a row opens its card) and the create button.
Page {
    id: page
    objectName: "CustomersList"

    required property ContactListPageVM viewModel

    background: Rectangle { color: Theme.background }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.margin
        spacing: Theme.spacing

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing
            PlainLabel {
                text: "Clients"
                font.pixelSize: Theme.fontTitle
                font.bold: true
                color: Theme.text
            }
            TextField {
                id: searchBox
                objectName: "SearchBox"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.touchTarget
                font.pixelSize: Theme.fontNormal
                placeholderText: "Rechercher un client (nom, téléphone, e-mail, ville...)"
                onTextEdited: page.viewModel.searchTextEdited(text)
                Component.onCompleted: forceActiveFocus()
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
