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
                    id: tab
                    required property var modelData
                    objectName: modelData.name
                    text: modelData.text
                    font.pixelSize: Theme.fontLarge
                    font.bold: checked
                    implicitHeight: Theme.touchTarget + 8
                    // The tab shown stands out: the page's background with the accent under it.
                    background: Rectangle {
                        color: tab.checked ? Theme.background : (tab.down ? Theme.buttonPressed : Theme.surface)
                        border.color: Theme.border
                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: 4
                            color: Theme.accent
                            visible: tab.checked
                        }
                    }
                    contentItem: PlainLabel {
                        text: tab.text
                        font: tab.font
                        color: tab.checked ? Theme.text : Theme.secondaryText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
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
