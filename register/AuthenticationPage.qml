import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Register

// The sign-in page: the title, a line of message and the masked keypad, centred in the content
// frame. The keys do nothing while a code is checked or while the keypad waits after wrong codes.
Page {
    id: page
    objectName: "AuthenticationPage"

    required property AuthenticationPageVM viewModel

    background: Rectangle {
        color: Theme.surface
    }

    Component.onCompleted: {
        page.viewModel.loaded()
        pad.forceActiveFocus()
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: column.implicitWidth + 2 * Theme.margin * 2
        height: column.implicitHeight + 2 * Theme.margin * 2
        radius: 5
        color: Theme.background
        border.color: Theme.border

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            spacing: Theme.margin

            PlainLabel {
                objectName: "Titre"
                text: page.viewModel.titre
                color: Theme.text
                font.pixelSize: Theme.fontTitle
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
            }
            PlainLabel {
                objectName: "Subtitle"
                text: "Tapez votre code personnel"
                color: Theme.secondaryText
                font.pixelSize: Theme.fontNormal
                Layout.alignment: Qt.AlignHCenter
            }
            PlainLabel {
                objectName: "Message"
                text: page.viewModel.message
                color: Theme.warning
                font.pixelSize: Theme.fontNormal
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                // Its two lines are kept free, so that the keys never move under a finger.
                Layout.preferredHeight: 2 * messageMetrics.height
                Layout.preferredWidth: frame.width
                Layout.alignment: Qt.AlignHCenter
                FontMetrics {
                    id: messageMetrics
                    font.pixelSize: Theme.fontNormal
                }
            }
            Item {
                id: frame
                objectName: "CountingMethodFrame"
                implicitWidth: 300
                implicitHeight: pad.implicitHeight
                Layout.alignment: Qt.AlignHCenter

                SelectorPad {
                    id: pad
                    viewModel: page.viewModel.selector
                    width: parent.width
                    height: parent.height
                    enabled: !page.viewModel.busy
                    opacity: enabled ? 1 : 0.5
                }
                BusyIndicator {
                    objectName: "busyIndicator"
                    anchors.centerIn: parent
                    running: page.viewModel.busy
                    visible: running
                }
            }
        }
    }
}
