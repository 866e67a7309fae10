import QtQuick
import QtQuick.Controls
import Till.Shell

// A window holding one data grid over the model the test gives.
ApplicationWindow {
    required property DataGridModel gridModel
    width: 1024
    height: 600
    visible: true

    DataGrid {
        objectName: "grid"
        anchors.fill: parent
        anchors.margins: 16
        model: gridModel
    }
}
