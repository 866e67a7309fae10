import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The settings page: its title and, for now, the register selection.
Page {
    id: page
    objectName: "SettingsPage"

    required property SettingsPageVM viewModel

    background: Rectangle {
        color: Theme.background
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: Theme.margin * 2
        spacing: Theme.margin * 2

        PlainLabel {
            objectName: "pageTitle"
            text: page.viewModel.title
            font.pixelSize: Theme.fontHuge
            font.bold: true
            color: Theme.text
        }
        BasicButton {
            objectName: "btnChooseCashRegister"
            text: "Choisir la caisse"
            font.pixelSize: Theme.fontLarge
            Layout.minimumHeight: Theme.touchTarget
            enabled: page.viewModel.chooseCashRegisterCommand.canExecute()
            onClicked: page.viewModel.chooseCashRegisterCommand.execute()
        }
    }
}
