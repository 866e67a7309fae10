import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The page shown alone when the till may not start: it says why, and nothing leads away.
Page {
    id: page
    objectName: "ConnectionNotAllowed"

    required property ConnectionNotAllowedVM viewModel

    background: Rectangle {
        color: Theme.background
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.margin, 720)
        spacing: Theme.margin

        PlainLabel {
            objectName: "glyph"
            Layout.alignment: Qt.AlignHCenter
            text: Theme.icons["cancel"]
            font.family: Theme.iconFont
            font.pixelSize: 64
            color: Theme.error
        }
        PlainLabel {
            objectName: "title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.viewModel.title
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: Theme.text
        }
        PlainLabel {
            objectName: "message"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.viewModel.message
            font.pixelSize: Theme.fontNormal
            color: Theme.secondaryText
        }
    }
}
