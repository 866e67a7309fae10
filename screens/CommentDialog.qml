import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The comment of the add-comment key: a text typed and confirmed (the button or Enter), or one
// tap on a predefined comment. `answer` 1 when a comment was chosen.
Dialog {
    id: dialog
    objectName: "commentDialog"

    required property CommentDialogVM viewModel
    property int answer: 0

    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 40 : 640)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.margin
    onOpened: txtComment.forceActiveFocus()

    function confirm() {
        dialog.viewModel.confirm(txtComment.text)
        dialog.answer = txtComment.text.length > 0 ? 1 : 0
        dialog.close()
    }

    background: Rectangle {
        color: Theme.background
        border.color: Theme.border
        radius: Theme.radius
    }

    header: PlainLabel {
        text: "Commentaire"
        color: Theme.text
        font.pixelSize: Theme.fontLarge
        font.bold: true
        padding: Theme.margin
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacing
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing
            TextField {
                id: txtComment
                objectName: "txtComment"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.touchTarget
                font.pixelSize: Theme.fontLarge
                placeholderText: "Saisir un commentaire"
                Keys.onReturnPressed: dialog.confirm()
                Keys.onEnterPressed: dialog.confirm()
            }
            Button {
                id: btnConfirm
                objectName: "btnConfirm"
                Layout.preferredHeight: Theme.touchTarget
                Layout.preferredWidth: 140
                text: "Valider"
                font.pixelSize: Theme.fontNormal
                onClicked: dialog.confirm()
                background: Rectangle {
                    radius: Theme.radius
                    color: btnConfirm.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
                }
                contentItem: PlainLabel {
                    text: btnConfirm.text
                    font: btnConfirm.font
                    color: Theme.accentText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
        ListView {
            id: lstComments
            objectName: "lstComments"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(count * 60, dialog.parent ? dialog.parent.height * 0.5 : 360)
            visible: count > 0
            clip: true
            spacing: 4
            model: dialog.viewModel.commentList
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: lstComments.contentHeight > lstComments.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            delegate: ItemDelegate {
                id: row
                required property int index
                required property string modelData
                objectName: "comment" + index
                width: ListView.view.width - 16
                height: 56
                text: modelData
                font.pixelSize: Theme.fontLarge
                background: Rectangle {
                    radius: Theme.radius
                    color: row.down ? Theme.buttonPressed : Theme.surface
                    border.color: Theme.border
                }
                onClicked: {
                    dialog.viewModel.pickComment(index)
                    dialog.answer = 1
                    dialog.close()
                }
            }
        }
    }
}
