import QtQuick
import QtQuick.Controls
import Till.Shell

// A window with the main window's dialog layer, at the smallest size the till supports.
ApplicationWindow {
    width: 1366
    height: 768
    visible: true
    color: Theme.surface

    DialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
    }
}
