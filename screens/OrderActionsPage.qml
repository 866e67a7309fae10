import QtQuick
import QtQuick.Controls
import Till.Shell
import Till.Screens

// The key grid of one category: the layout's columns and rows of equal size, each key at its
// column and row with its spans, 5 px apart on every side. A key with a layout background shows
// the layout's colours and font size; the others the theme's button look.
Item {
    id: grid
    objectName: "OrderButtons"

    required property OrderActionsPageVM viewModel

    readonly property real cellWidth: viewModel.columns > 0 ? width / viewModel.columns : 0
    readonly property real cellHeight: viewModel.rows > 0 ? height / viewModel.rows : 0

    Repeater {
        model: grid.viewModel
        delegate: Button {
            id: key
            required property int index
            required property string title
            required property int column
            required property int row
            required property int columnSpan
            required property int rowSpan
            required property bool customLook
            required property color backColor
            required property color foreColor
            required property int fontSize
            required property string image
            required property bool hasCheck
            required property bool keyChecked
            required property bool keyEnabled

            objectName: "key" + index
            x: column * grid.cellWidth + 5
            y: row * grid.cellHeight + 5
            width: Math.max(0, columnSpan * grid.cellWidth - 10)
            height: Math.max(0, rowSpan * grid.cellHeight - 10)
            enabled: key.keyEnabled
            padding: 4
            ToolTip.text: title
            ToolTip.visible: hovered && title.length > 0
            ToolTip.delay: 800
            onClicked: grid.viewModel.press(index, key)

            background: Rectangle {
                radius: Theme.radius
                color: key.customLook ? key.backColor
                                      : (key.down ? Theme.buttonPressed : (key.hovered ? Theme.buttonHovered : Theme.buttonFace))
                border.width: 1
                border.color: key.customLook ? Qt.darker(key.backColor, 1.3) : Theme.border
                opacity: key.enabled ? 1 : 0.45
                // Pressed: a shade over the layout's colour.
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: "#000000"
                    opacity: key.customLook && key.down ? 0.18 : 0
                }
            }

            contentItem: Item {
                Column {
                    anchors.centerIn: parent
                    width: parent.width
                    spacing: 2
                    Image {
                        id: picture
                        objectName: "keyImage"
                        visible: key.image.length > 0
                        source: key.image
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, sourceSize.width)
                        height: visible ? Math.min(key.height * 0.55, sourceSize.height) : 0
                        fillMode: Image.PreserveAspectFit
                    }
                    Text {
                        id: caption
                        objectName: "keyTitle"
                        width: parent.width
                        // Without a picture the title has the whole key: the layout's size is
                        // kept while it fits, a longer word is made smaller rather than cut.
                        height: picture.visible ? implicitHeight : parent.parent.height
                        text: key.title
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        maximumLineCount: 4
                        elide: Text.ElideRight
                        fontSizeMode: picture.visible ? Text.FixedSize : Text.Fit
                        minimumPixelSize: 10
                        font.pixelSize: key.customLook ? key.fontSize : Theme.fontNormal
                        color: key.customLook ? key.foreColor : (key.enabled ? Theme.text : Theme.disabledText)
                        opacity: key.enabled ? 1 : 0.6
                    }
                }
                // The check mark, in the top-right corner.
                Text {
                    objectName: "checkImg"
                    visible: key.hasCheck && key.keyChecked
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: -3
                    anchors.rightMargin: -3
                    width: 22
                    height: 22
                    text: Theme.icons.check
                    font.family: Theme.iconFont
                    font.pixelSize: 20
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.accentText
                    Rectangle {
                        z: -1
                        anchors.fill: parent
                        radius: width / 2
                        color: Theme.accent
                    }
                }
            }
        }
    }
}
