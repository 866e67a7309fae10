pragma Singleton
import QtQuick

// The till's one look: colours, sizes and fonts that every page uses. Touch targets are at
// least `touchTarget` pixels high; the accent is the key layouts' default key colour.
QtObject {
    // Colours
    readonly property color accent: "#0FA893"
    readonly property color accentText: "#FFFFFF"
    readonly property color background: "#FFFFFF"
    readonly property color surface: "#F3F3F3"
    readonly property color border: "#B8B8B8"
    readonly property color text: "#1A1A1A"
    readonly property color secondaryText: "#595959"
    readonly property color disabledText: "#8A8A8A"
    readonly property color buttonFace: "#F0F0F0"
    readonly property color buttonHovered: "#E6E6E6"
    readonly property color buttonPressed: "#D4D4D4"
    readonly property color selection: "#CCEEE9"
    readonly property color error: "#C42B1C"
    readonly property color errorSurface: "#FDE7E9"
    readonly property color warning: "#9D5D00"
    readonly property color success: "#0F7B0F"
    readonly property color overlay: "#80000000"
    // The main window's navigation bar and top bar (their buttons' foregrounds come from the
    // main page: "#ffffff" highlighted, "#aaaaaa" otherwise).
    readonly property color navigationBar: "#1F2A30"
    readonly property color topBar: "#263238"
    readonly property color navigationSelected: "#33FFFFFF"
    readonly property int navigationWidth: 104
    readonly property int topBarHeight: 56

    // Sizes
    readonly property int touchTarget: 48
    readonly property int spacing: 8
    readonly property int margin: 16
    readonly property int radius: 4

    // Fonts
    readonly property int fontSmall: 14
    readonly property int fontNormal: 16
    readonly property int fontLarge: 20
    readonly property int fontTitle: 24
    readonly property int fontHuge: 32
    // The icon font (Debian's fonts-material-design-icons-iconfont); glyphs are named in `icons`.
    readonly property string iconFont: "Material Icons"
    readonly property var icons: ({
        "firstLine": "\ue25a",
        "lastLine": "\ue258",
        "moveUp": "\ue5d8",
        "moveDown": "\ue5db",
        "add": "\ue145",
        "back": "\ue5c4",
        "cancel": "\ue5c9",
        "delete": "\ue872",
        "home": "\ue88a",
        "print": "\ue8ad",
        "search": "\ue8b6",
        "settings": "\ue8b8",
        "sync": "\ue627",
        "user": "\ue7fd",
        "check": "\ue5ca",
        "backspace": "\ue14a",
        "receipt": "\ue8b0",
        "quote": "\uf1b6",
        "inventory": "\ue179",
        "people": "\ue7fb",
        "pointOfSale": "\uf17e",
        "login": "\uea77",
        "logout": "\ue9ba",
        "forward": "\ue5c8",
        "chevronRight": "\ue5cc",
        "chevronLeft": "\ue5cb",
        "calendar": "\ue935",
        "warning": "\ue002"
    })
    // The glyphs that view models name by their code in the platform icon font, with the icon
    // of the icon font shown in their place; `glyph(code)` gives that icon.
    readonly property var platformGlyphs: ({
        "\ue711": "\ue5cd", // close: close
        "\ue748": "\ue7fd", // contact: person
        "\ue907": "\ue5ce", // details shown: expand less
        "\ue90c": "\ue5cf"  // details hidden: expand more
    })
    function glyph(code) {
        return platformGlyphs[code] !== undefined ? platformGlyphs[code] : code
    }
}
