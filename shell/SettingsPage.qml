import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The settings page: its title and four tabs, one per section (the register and the
// synchronisation are under "Données").
Page {
    id: page
    objectName: "SettingsPage"

    required property SettingsPageVM viewModel

    background: Rectangle {
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.margin
        spacing: Theme.margin

        PlainLabel {
            objectName: "pageTitle"
            text: page.viewModel.title
            font.pixelSize: Theme.fontHuge
            font.bold: true
            color: Theme.text
        }

        TabBar {
            id: tabs
            objectName: "settingsTabs"
            Layout.fillWidth: true
            currentIndex: page.viewModel.initialTab
            Repeater {
                model: [
                    { name: "tabConnection", text: "Connexion" },
                    { name: "tabData", text: "Données" },
                    { name: "tabPrinter", text: "Imprimante" },
                    { name: "tabPreferences", text: "Préférences" }
                ]
                TabButton {
                    required property var modelData
                    objectName: modelData.name
                    text: modelData.text
                    font.pixelSize: Theme.fontLarge
                    implicitHeight: Theme.touchTarget + 8
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            SettingsConnectionSection { viewModel: page.viewModel.connection }
            SettingsDataSection { viewModel: page.viewModel.data }
            SettingsPrinterSection { viewModel: page.viewModel.printer }
            SettingsPreferencesSection {
                viewModel: page.viewModel.preferences
                connection: page.viewModel.connection
            }
        }
    }
}
