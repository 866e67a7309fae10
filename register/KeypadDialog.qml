import QtQuick
import QtQuick.Controls
import Till.Shell
import Till.Register

// The keypad in a modal dialog: validate closes it with the value (`answer` 1); the close key or
// Escape closes it without one.
Dialog {
    id: dialog
    objectName: "keypadDialog"

    required property KeypadDialogVM viewModel
    property int answer: 0

    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.margin

    background: Rectangle {
        color: Theme.background
        border.color: Theme.border
        radius: 5
    }

    contentItem: SelectorPad {
        viewModel: dialog.viewModel.selector
        focus: true
    }

    Connections {
        target: dialog.viewModel
        function onDone(answer) {
            dialog.answer = answer
            dialog.close()
        }
    }
}
