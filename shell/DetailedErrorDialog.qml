import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The detailed error dialog: a short text, details behind a toggle, an optional link, and the
// buttons "Copier le message" and "Fermer". Everything it shows comes from its view model.
Dialog {
    id: dialog
    objectName: "dialog"

    property QtObject viewModel: null // a DetailedErrorDialogVM
    property int answer: 0

    title: viewModel ? viewModel.Title : ""
    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 40 : 640)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 20

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            objectName: "SimpleMessageRichTextBox"
            Layout.fillWidth: true
            text: dialog.viewModel ? dialog.viewModel.SimpleMessage : ""
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 16
        }

        Item {
            id: expandLink
            objectName: "ExpandLink"
            visible: dialog.viewModel ? dialog.viewModel.ExpandVisible : false
            implicitWidth: expandRow.implicitWidth
            implicitHeight: expandRow.implicitHeight
            Row {
                id: expandRow
                spacing: 6
                Label {
                    objectName: "ExpandButton"
                    text: dialog.viewModel ? dialog.viewModel.ExpandGlyph : ""
                    font.family: "Segoe MDL2 Assets"
                    color: "#0063b1"
                }
                Label {
                    objectName: "ExpandTextBlock"
                    text: dialog.viewModel ? dialog.viewModel.ExpandCaption : ""
                    color: "#0063b1"
                }
            }
            TapHandler {
                onTapped: if (dialog.viewModel) dialog.viewModel.ToggleDetails()
            }
        }

        ScrollView {
            id: detailsScroll
            visible: dialog.viewModel ? dialog.viewModel.DetailsVisible : false
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(details.implicitHeight, 260)
            clip: true
            Label {
                id: details
                objectName: "DetailedMessageTextBox"
                width: detailsScroll.availableWidth
                text: dialog.viewModel ? dialog.viewModel.DetailedMessage : ""
                wrapMode: Text.WrapAnywhere
                textFormat: Text.PlainText
            }
        }

        Label {
            objectName: "LinkButton"
            visible: dialog.viewModel ? dialog.viewModel.LinkVisibility : false
            text: dialog.viewModel ? dialog.viewModel.LinkText : ""
            color: "#0063b1"
            font.underline: true
            TapHandler {
                onTapped: if (dialog.viewModel) dialog.viewModel.OpenLink()
            }
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 24
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            BasicButton {
                objectName: "primaryButton"
                text: dialog.viewModel ? dialog.viewModel.PrimaryButtonText : ""
                onClicked: {
                    if (dialog.viewModel) dialog.viewModel.CopyMessage()
                    dialog.answer = 1
                    dialog.close()
                }
            }
            BasicButton {
                objectName: "closeButton"
                text: dialog.viewModel ? dialog.viewModel.CloseButtonText : ""
                onClicked: dialog.close()
            }
        }
    }
}
