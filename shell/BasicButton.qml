import QtQuick
import QtQuick.Controls

// The till's plain button style ("ButtonBasicStyle").
Button {
    id: control
    padding: 10
    leftPadding: 18
    rightPadding: 18
    font.pixelSize: 16
    background: Rectangle {
        implicitWidth: 110
        implicitHeight: 48 // the smallest touch target
        radius: 4
        color: control.down ? "#d4d4d4" : (control.hovered ? "#e6e6e6" : "#f0f0f0")
        border.color: "#b8b8b8"
    }
}
