import QtQuick
import QtQuick.Controls

// The till's drop-down list, a touch target high. Its arrow is a glyph in the theme's colour
// rather than the style's image (whose texture Qt keeps after the last window is gone).
ComboBox {
    id: control
    implicitHeight: Theme.touchTarget
    font.pixelSize: Theme.fontNormal
    indicator: PlainLabel {
        x: control.mirrored ? control.padding : control.width - width - control.padding
        y: control.topPadding + (control.availableHeight - height) / 2
        text: "\u25BE"
        color: Theme.text
        opacity: control.enabled ? 1 : 0.4
        font.pixelSize: Theme.fontNormal
    }
}
