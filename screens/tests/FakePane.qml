import QtQuick
import QtQuick.Controls
import Till.Shell

// A stand-in receipt pane: the document's lines as texts.
Rectangle {
    objectName: "fakePane"
    required property QtObject viewModel
    color: Theme.surface
    border.color: Theme.border
    radius: Theme.radius

    ListView {
        objectName: "paneLines"
        anchors.fill: parent
        anchors.margins: Theme.margin
        spacing: 6
        model: parent.viewModel.lineTexts
        delegate: Label {
            required property string modelData
            required property int index
            objectName: "paneLine" + index
            text: modelData
            font.pixelSize: Theme.fontLarge
            color: Theme.text
        }
    }
}
