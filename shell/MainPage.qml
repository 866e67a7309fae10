import QtQuick
import QtQuick.Controls
import Till.Shell

// The main page of the window; its navigation bar, top bar and content frame come with the
// main window's own view model.
Page {
    objectName: "MainPage"

    background: Rectangle {
        color: Theme.background
    }

    Label {
        anchors.centerIn: parent
        text: "Caisse"
        font.pixelSize: Theme.fontHuge
        color: Theme.text
    }
}
