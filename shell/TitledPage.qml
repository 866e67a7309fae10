import QtQuick
import QtQuick.Controls
import Till.Shell

// A page that shows its title only, until the screen it stands for is built.
Page {
    id: page
    objectName: "TitledPage"

    required property TitledPageVM viewModel

    background: Rectangle {
        color: Theme.background
    }

    PlainLabel {
        objectName: "pageTitle"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: Theme.margin * 2
        text: page.viewModel.title
        font.pixelSize: Theme.fontHuge
        font.bold: true
        color: Theme.text
    }
}
