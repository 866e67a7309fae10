import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The preferences, update and about section: five lists, the customer window opened now, the
// update check, the version with the update status, the publisher line and the debug switch.
ScrollView {
    id: section
    objectName: "PreferencesSection"

    required property SettingsPreferencesVM viewModel
    // The copy of the version text goes through the connection section's copy buttons.
    required property SettingsConnectionVM connection

    contentWidth: availableWidth
    clip: true

    component Caption: PlainLabel {
        color: Theme.text
        font.pixelSize: Theme.fontNormal
        wrapMode: Text.WordWrap
        Layout.preferredWidth: 300
    }
    component Choice: TouchComboBox {
        id: choice
        implicitHeight: Theme.touchTarget
        font.pixelSize: Theme.fontNormal
        Layout.preferredWidth: 360
        // Each entry a touch target, named after its list ("cbUpdateChannel_1").
        delegate: ItemDelegate {
            required property int index
            required property string modelData
            objectName: choice.objectName + "_" + index
            width: choice.width
            height: Theme.touchTarget
            highlighted: choice.highlightedIndex === index
            contentItem: PlainLabel {
                text: parent.modelData
                color: Theme.text
                font.pixelSize: Theme.fontNormal
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    ColumnLayout {
        width: section.availableWidth
        spacing: Theme.margin

        PlainLabel {
            text: "Préférences"
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: Theme.text
        }
        GridLayout {
            columns: 2
            columnSpacing: Theme.margin
            rowSpacing: Theme.spacing

            Caption { text: "Comptage à l'ouverture et à la clôture" }
            Choice {
                objectName: "OpeningClosinComboBox"
                model: section.viewModel.openingClosingEntries
                currentIndex: section.viewModel.openingClosingIndex
                onActivated: (index) => section.viewModel.selectOpeningClosing(index)
            }
            Caption { text: "Écran client" }
            RowLayout {
                spacing: Theme.spacing
                Choice {
                    objectName: "SecondPageComboBox"
                    model: section.viewModel.secondPageEntries
                    currentIndex: section.viewModel.secondPageIndex
                    onActivated: (index) => section.viewModel.selectSecondPage(index)
                }
                BasicButton {
                    objectName: "OpenSecondPage"
                    visible: section.viewModel.canOpenSecondPage
                    text: "Ouvrir l'écran client"
                    onClicked: section.viewModel.openSecondPage()
                }
            }
            Caption { text: "Après l'ajout d'une ligne" }
            Choice {
                objectName: "cbAddLineBehaviour"
                model: section.viewModel.addLineEntries
                currentIndex: section.viewModel.addLineIndex
                onActivated: (index) => section.viewModel.selectAddLine(index)
            }
            Caption { text: "Canal de mise à jour" }
            Choice {
                objectName: "cbUpdateChannel"
                model: section.viewModel.updateChannelEntries
                currentIndex: section.viewModel.updateChannelIndex
                onActivated: (index) => section.viewModel.selectUpdateChannel(index)
            }
            Caption { text: "Notifications de mise à jour" }
            Choice {
                objectName: "cbUpdateNotificationPreference"
                model: section.viewModel.updateNotificationEntries
                currentIndex: section.viewModel.updateNotificationIndex
                onActivated: (index) => section.viewModel.selectUpdateNotification(index)
            }
        }

        Rectangle { color: Theme.border; implicitHeight: 1; Layout.fillWidth: true }

        PlainLabel {
            text: "À propos"
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: Theme.text
        }
        RowLayout {
            spacing: Theme.margin
            Layout.fillWidth: true
            PlainLabel {
                objectName: "tbCurrentVersion"
                text: section.viewModel.currentVersion
                color: Theme.text
                font.pixelSize: Theme.fontLarge
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            BasicButton {
                objectName: "btnCopyVersion"
                text: "Copier"
                onClicked: section.connection.copy("tbCurrentVersion")
            }
        }
        PlainLabel {
            objectName: "tbCopyrights"
            text: section.viewModel.copyrights
            color: Theme.secondaryText
            font.pixelSize: Theme.fontNormal
        }
        Flow {
            spacing: Theme.margin
            Layout.fillWidth: true
            BasicButton {
                objectName: "btnCheckForUpdate"
                text: "Rechercher une mise à jour"
                font.pixelSize: Theme.fontLarge
                onClicked: section.viewModel.checkForUpdate()
            }
            Repeater {
                model: section.viewModel.links
                BasicButton {
                    required property int index
                    required property string modelData
                    objectName: "lnkAbout" + index
                    text: modelData
                    font.pixelSize: Theme.fontLarge
                    font.underline: true
                    onClicked: section.viewModel.openLink(index)
                }
            }
            BasicButton {
                objectName: "btnDebug"
                text: section.viewModel.debugCaption
                font.pixelSize: Theme.fontLarge
                onClicked: section.viewModel.switchDebug()
            }
        }
    }
}
