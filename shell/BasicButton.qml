import QtQuick
import QtQuick.Controls

// The till's plain button style ("ButtonBasicStyle").
Button {
    id: control
    padding: 10
    leftPadding: 18
    rightPadding: 18
    font.pixelSize: Theme.fontNormal
    background: Rectangle {
        implicitWidth: 110
        implicitHeight: Theme.touchTarget
        radius: Theme.radius
        color: control.down ? Theme.buttonPressed : (control.hovered ? Theme.buttonHovered : Theme.buttonFace)
        border.color: Theme.border
    }
}
