import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1280
    height: 800
    visible: true
    title: "Caisse"

    Label {
        anchors.centerIn: parent
        text: "Caisse"
        font.pixelSize: 32
    }
}
