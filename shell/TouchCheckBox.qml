import QtQuick
import QtQuick.Controls
import Till.Shell

// A check box sized for a finger: a 32 px box in the accent colour when ticked.
CheckBox {
    id: check
    font.pixelSize: Theme.fontNormal
    spacing: Theme.spacing
    implicitHeight: Theme.touchTarget
    indicator: Rectangle {
        implicitWidth: 32
        implicitHeight: 32
        x: check.leftPadding
        y: (check.height - height) / 2
        radius: Theme.radius
        color: check.checked ? Theme.accent : Theme.background
        border.width: 2
        border.color: check.enabled ? (check.checked ? Theme.accent : Theme.secondaryText) : Theme.border
        PlainLabel {
            anchors.centerIn: parent
            visible: check.checked
            text: Theme.icons.check
            font.family: Theme.iconFont
            font.pixelSize: 26
            color: Theme.accentText
        }
    }
    contentItem: PlainLabel {
        text: check.text
        font: check.font
        color: check.enabled ? Theme.text : Theme.disabledText
        verticalAlignment: Text.AlignVCenter
        leftPadding: check.indicator.width + check.spacing
        elide: Text.ElideRight
    }
}
