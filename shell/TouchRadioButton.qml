import QtQuick
import QtQuick.Controls
import Till.Shell

// A radio button sized for a finger: a 32 px ring with the accent dot when chosen.
RadioButton {
    id: radio
    font.pixelSize: Theme.fontNormal
    spacing: Theme.spacing
    implicitHeight: Theme.touchTarget
    indicator: Rectangle {
        implicitWidth: 32
        implicitHeight: 32
        x: radio.leftPadding
        y: (radio.height - height) / 2
        radius: width / 2
        color: Theme.background
        border.width: 2
        border.color: radio.enabled ? (radio.checked ? Theme.accent : Theme.secondaryText) : Theme.border
        Rectangle {
            anchors.centerIn: parent
            visible: radio.checked
            width: 16
            height: 16
            radius: 8
            color: radio.enabled ? Theme.accent : Theme.border
        }
    }
    contentItem: PlainLabel {
        text: radio.text
        font: radio.font
        color: radio.enabled ? Theme.text : Theme.disabledText
        verticalAlignment: Text.AlignVCenter
        leftPadding: radio.indicator.width + radio.spacing
        elide: Text.ElideRight
    }
}
