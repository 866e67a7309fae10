import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Register

// The numeric keypad: the value box (masked with dots when asked), the digit keys, the sign and
// separator keys of the bottom row, back, CE, close and validate. Keys typed on the keyboard go
// to the view model while the keypad has the focus.
FocusScope {
    id: pad
    objectName: "Selector"

    required property Selector viewModel

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight
    focus: true
    Keys.onPressed: (event) => { event.accepted = pad.viewModel.keyTyped(event.key, event.text) }

    readonly property int keyWidth: 68
    readonly property int keyHeight: 64

    component Key: Button {
        id: key
        property bool primary: false
        property bool glyph: false
        focusPolicy: Qt.NoFocus
        Layout.preferredWidth: pad.keyWidth
        Layout.preferredHeight: pad.keyHeight
        Layout.fillWidth: true
        Layout.fillHeight: true
        font.pixelSize: Theme.fontHuge
        font.family: glyph ? Theme.iconFont : Qt.application.font.family
        contentItem: PlainLabel {
            text: key.text
            font: key.font
            color: key.primary ? Theme.accentText : Theme.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitWidth: pad.keyWidth
            implicitHeight: pad.keyHeight
            radius: Theme.radius
            color: key.primary ? (key.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent)
                               : (key.down ? Theme.buttonPressed : Theme.buttonFace)
            border.color: key.primary ? Theme.accent : Theme.border
        }
    }

    component ValueBox: Rectangle {
        property string shown
        implicitHeight: pad.keyHeight
        Layout.fillWidth: true
        radius: Theme.radius
        color: Theme.background
        border.color: pad.viewModel.errorText.length > 0 ? Theme.error : Theme.border
        border.width: 2
        Rectangle {
            // The whole text selected: the next digit replaces it.
            anchors.right: parent.right
            anchors.rightMargin: Theme.margin - 2
            anchors.verticalCenter: parent.verticalCenter
            width: valueText.contentWidth + 4
            height: valueText.contentHeight
            color: Theme.selection
            visible: pad.viewModel.textSelected && parent.shown.length > 0
        }
        PlainLabel {
            id: valueText
            anchors.fill: parent
            anchors.leftMargin: Theme.margin
            anchors.rightMargin: Theme.margin
            text: parent.shown
            color: Theme.text
            font.pixelSize: Theme.fontHuge
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideLeft
        }
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        spacing: Theme.spacing

        PlainLabel {
            objectName: "Title"
            visible: pad.viewModel.titleVisible
            text: pad.viewModel.title
            color: Theme.text
            font.pixelSize: Theme.fontTitle
            font.bold: true
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        PlainLabel {
            objectName: "errorText"
            visible: pad.viewModel.errorText.length > 0
            text: pad.viewModel.errorText
            color: Theme.error
            font.pixelSize: 14
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
        }
        ValueBox {
            objectName: "Result"
            visible: !pad.viewModel.hideValue
            shown: pad.viewModel.shownText
        }
        ValueBox {
            objectName: "ResultPwd"
            visible: pad.viewModel.hideValue
            shown: pad.viewModel.shownText
        }

        GridLayout {
            columns: 4
            rowSpacing: Theme.spacing
            columnSpacing: Theme.spacing
            Layout.fillWidth: true
            Layout.fillHeight: true

            Repeater {
                model: [7, 8, 9, 4, 5, 6, 1, 2, 3]
                delegate: Key {
                    required property int modelData
                    required property int index
                    objectName: "digit" + modelData
                    text: modelData
                    Layout.row: Math.floor(index / 3)
                    Layout.column: index % 3
                    onClicked: pad.viewModel.digit(modelData)
                }
            }
            Key {
                objectName: "btnplusminus"
                text: "±"
                visible: pad.viewModel.signVisible
                Layout.row: 3
                Layout.column: 0
                onClicked: pad.viewModel.plusMinus()
            }
            Key {
                objectName: "digit0"
                text: "0"
                Layout.row: 3
                Layout.column: pad.viewModel.zeroColumn
                Layout.columnSpan: pad.viewModel.zeroColumnSpan
                Layout.preferredWidth: pad.keyWidth * Layout.columnSpan + Theme.spacing * (Layout.columnSpan - 1)
                onClicked: pad.viewModel.digit(0)
            }
            Key {
                objectName: "comma"
                text: pad.viewModel.separator
                visible: pad.viewModel.separatorVisible
                Layout.row: 3
                Layout.column: 2
                onClicked: pad.viewModel.comma()
            }
            Key {
                objectName: "back"
                glyph: true
                text: Theme.icons.backspace
                Layout.row: 0
                Layout.column: 3
                onClicked: pad.viewModel.back()
            }
            Key {
                objectName: "CE"
                text: "CE"
                font.pixelSize: Theme.fontTitle
                Layout.row: 1
                Layout.column: 3
                onClicked: pad.viewModel.clearEntry()
            }
            Key {
                objectName: "btnClose"
                // A word, not a cross that reads as "times" among the digits.
                text: "Fermer"
                font.pixelSize: Theme.fontNormal
                visible: pad.viewModel.closeVisible
                Layout.row: 2
                Layout.column: 3
                onClicked: pad.viewModel.close()
            }
            Key {
                objectName: "V"
                glyph: true
                primary: true
                text: Theme.icons.check
                visible: pad.viewModel.validateVisible
                Layout.row: pad.viewModel.closeVisible ? 3 : 2
                Layout.rowSpan: pad.viewModel.closeVisible ? 1 : 2
                Layout.column: 3
                onClicked: pad.viewModel.validate()
            }
        }
    }
}
