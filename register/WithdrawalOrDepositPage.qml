import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Register

// A withdrawal or a deposit: the reasons of the register as large buttons and the comment on the
// left, the amount on the keypad on the right (its validate key records the movement).
Item {
    id: page

    required property WithdrawalOrDepositPageVM viewModel

    function focusKeypad() { pad.forceActiveFocus() }

    RowLayout {
        anchors.fill: parent
        spacing: Theme.margin
        enabled: !page.viewModel.busy

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.background
            border.color: Theme.border

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.margin
                spacing: Theme.spacing

                RowLayout {
                    Layout.fillWidth: true
                    PlainLabel {
                        objectName: "Title"
                        text: page.viewModel.title
                        font.pixelSize: Theme.fontTitle
                        font.bold: true
                        color: Theme.text
                        Layout.fillWidth: true
                    }
                    BasicButton {
                        objectName: "btnOpenCashDrawer"
                        visible: page.viewModel.openDrawerVisible
                        text: "Ouvrir le tiroir"
                        focusPolicy: Qt.NoFocus
                        onClicked: page.viewModel.openCashDrawer()
                    }
                }
                PlainLabel {
                    text: "Motif"
                    font.pixelSize: Theme.fontNormal
                    font.bold: true
                    color: Theme.secondaryText
                }
                ListView {
                    id: motifs
                    objectName: "ddlMotif"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: Theme.touchTarget
                    clip: true
                    spacing: Theme.spacing / 2
                    model: page.viewModel.motifs
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { width: 12 }
                    delegate: Button {
                        id: motif
                        required property int index
                        required property string modelData
                        readonly property bool chosen: index === page.viewModel.motifIndex
                        objectName: "motif" + index
                        width: motifs.width - 14
                        implicitHeight: Theme.touchTarget
                        focusPolicy: Qt.NoFocus
                        leftPadding: Theme.margin
                        rightPadding: Theme.margin
                        onClicked: page.viewModel.motifIndex = index
                        contentItem: PlainLabel {
                            text: motif.modelData
                            font.pixelSize: Theme.fontNormal
                            color: motif.chosen ? Theme.accentText : Theme.text
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        background: Rectangle {
                            radius: Theme.radius
                            color: motif.chosen ? Theme.accent : (motif.down ? Theme.buttonPressed : Theme.buttonFace)
                            border.color: motif.chosen ? Theme.accent : Theme.border
                        }
                    }
                }
                PlainLabel {
                    visible: page.viewModel.motifs.length === 0
                    text: "Aucun motif n'est prévu pour cette opération."
                    font.pixelSize: Theme.fontNormal
                    color: Theme.secondaryText
                }
                PlainLabel {
                    text: page.viewModel.commentMandatory ? "Commentaire (obligatoire)" : "Commentaire"
                    font.pixelSize: Theme.fontNormal
                    font.bold: true
                    color: page.viewModel.commentMandatory ? Theme.warning : Theme.secondaryText
                }
                TextField {
                    id: comment
                    objectName: "OperationDescription"
                    Layout.fillWidth: true
                    implicitHeight: Theme.touchTarget
                    font.pixelSize: Theme.fontNormal
                    maximumLength: 100
                    text: page.viewModel.comment
                    onTextEdited: page.viewModel.comment = text
                    onActiveFocusChanged: page.viewModel.commentFocused(activeFocus)
                    // Enter in the comment goes back to the amount.
                    onAccepted: page.focusKeypad()
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: Math.min(360, page.width * 0.45)
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.background
            border.color: Theme.border

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.margin
                spacing: Theme.spacing
                PlainLabel {
                    text: page.viewModel.withdrawal ? "Montant retiré" : "Montant déposé"
                    font.pixelSize: Theme.fontNormal
                    font.bold: true
                    color: Theme.secondaryText
                }
                Item {
                    objectName: "NumberPadFrame"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    SelectorPad {
                        id: pad
                        viewModel: page.viewModel.selector
                        width: Math.min(320, parent.width)
                        height: Math.min(implicitHeight + 120, parent.height)
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: parent.top
                    }
                }
            }
        }
    }
}
