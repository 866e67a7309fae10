import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The detailed error dialog: a short text, details behind a toggle, an optional link, and the
// buttons "Copier le message" and "Fermer". Everything it shows comes from its view model.
Dialog {
    id: dialog
    objectName: "dialog"

    required property DetailedErrorDialogVM viewModel
    property int answer: 0

    title: viewModel.title
    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 40 : 640)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 20

    // The title, large enough to read from where a salesperson stands.
    header: PlainLabel {
        objectName: "titleLabel"
        text: dialog.title
        font.pixelSize: 20
        font.bold: true
        elide: Text.ElideRight
        padding: 20
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: 12

        PlainLabel {
            objectName: "SimpleMessageRichTextBox"
            Layout.fillWidth: true
            text: dialog.viewModel.simpleMessage
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 16
        }

        Item {
            id: expandLink
            objectName: "ExpandLink"
            visible: dialog.viewModel.expandVisible
            implicitWidth: expandRow.implicitWidth
            // The toggle is a touch target of its own, as high as a button.
            implicitHeight: Math.max(Theme.touchTarget, expandRow.implicitHeight)
            Row {
                id: expandRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                PlainLabel {
                    objectName: "ExpandButton"
                    text: Theme.glyph(dialog.viewModel.expandGlyph)
                    font.family: Theme.iconFont
                    font.pixelSize: Theme.fontLarge
                    color: "#0063b1"
                }
                PlainLabel {
                    objectName: "ExpandTextBlock"
                    text: dialog.viewModel.expandCaption
                    font.pixelSize: Theme.fontNormal
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#0063b1"
                }
            }
            TapHandler {
                onTapped: dialog.viewModel.toggleDetails()
            }
        }

        ScrollView {
            id: detailsScroll
            visible: dialog.viewModel.detailsVisible
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(details.implicitHeight, 260)
            clip: true
            PlainLabel {
                id: details
                objectName: "DetailedMessageTextBox"
                width: detailsScroll.availableWidth
                text: dialog.viewModel.detailedMessage
                wrapMode: Text.WrapAnywhere
                textFormat: Text.PlainText
            }
        }

        PlainLabel {
            objectName: "LinkButton"
            visible: dialog.viewModel.linkVisibility
            text: dialog.viewModel.linkText
            color: "#0063b1"
            font.underline: true
            TapHandler {
                onTapped: dialog.viewModel.openLink()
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
                text: dialog.viewModel.primaryButtonText
                onClicked: {
                    dialog.viewModel.copyMessage()
                    dialog.answer = 1
                    dialog.close()
                }
            }
            BasicButton {
                objectName: "closeButton"
                text: dialog.viewModel.closeButtonText
                onClicked: dialog.close()
            }
        }
    }
}
