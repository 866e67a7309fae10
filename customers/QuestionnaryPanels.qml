import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models
import Till.Shell
import Till.Customers

// The questionnaire panels of a contact: one expander per questionnaire, in it each question's
// text followed by its answers (check boxes where several may be ticked, radio buttons where
// one may). The tree comes from the view model; a tick goes back to it at once.
ColumnLayout {
    id: panels
    objectName: "questionnaryPanels"

    required property ContactQuestionnaryVM viewModel
    spacing: 20

    Repeater {
        model: DelegateModel {
            id: panelModel
            model: panels.viewModel.questionnaryElements
            delegate: Rectangle {
                id: panel
                objectName: "panel" + index
                property bool open: model.expanded
                readonly property var panelIndex: panelModel.modelIndex(index)
                Layout.fillWidth: true
                implicitHeight: panelColumn.implicitHeight
                color: "#FFFFFF"
                border.color: Theme.border
                radius: Theme.radius

                ColumnLayout {
                    id: panelColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0

                    ItemDelegate {
                        objectName: "panelHeader" + index
                        Layout.fillWidth: true
                        implicitHeight: Theme.touchTarget + 8
                        contentItem: RowLayout {
                            PlainLabel {
                                Layout.fillWidth: true
                                text: model.text
                                font.pixelSize: 18
                                font.bold: true
                                color: Theme.text
                                elide: Text.ElideRight
                            }
                            PlainLabel {
                                text: panel.open ? "\ue5ce" : "\ue5cf"
                                font.family: Theme.iconFont
                                font.pixelSize: 28
                                color: Theme.secondaryText
                            }
                        }
                        onClicked: panel.open = !panel.open
                    }

                    ColumnLayout {
                        visible: panel.open
                        Layout.fillWidth: true
                        Layout.bottomMargin: 20
                        spacing: 0

                        Repeater {
                            model: DelegateModel {
                                id: elementModel
                                model: panels.viewModel.questionnaryElements
                                rootIndex: panel.panelIndex
                                delegate: ColumnLayout {
                                    id: element
                                    readonly property var elementIndex: elementModel.modelIndex(index)
                                    readonly property string elementKind: model.kind
                                    readonly property bool groupEnabled: model.enabled
                                    visible: model.shown
                                    Layout.fillWidth: true
                                    spacing: 0

                                    PlainLabel {
                                        objectName: "question"
                                        visible: element.elementKind === "question"
                                        Layout.fillWidth: true
                                        Layout.leftMargin: 20
                                        Layout.topMargin: 10
                                        Layout.bottomMargin: 10
                                        text: model.text
                                        font.pixelSize: 16
                                        font.bold: true
                                        color: Theme.text
                                        wrapMode: Text.Wrap
                                    }

                                    Flow {
                                        visible: element.elementKind !== "question"
                                        Layout.fillWidth: true
                                        Layout.leftMargin: 40
                                        Layout.rightMargin: 40
                                        Layout.bottomMargin: 20
                                        spacing: Theme.spacing

                                        Repeater {
                                            model: DelegateModel {
                                                id: answerModel
                                                model: panels.viewModel.questionnaryElements
                                                rootIndex: element.elementIndex
                                                delegate: Item {
                                                    id: answer
                                                    readonly property bool several: element.elementKind === "checkboxes"
                                                    implicitWidth: Math.min(several ? box.implicitWidth : radio.implicitWidth, 480)
                                                    implicitHeight: Theme.touchTarget
                                                    TouchCheckBox {
                                                        id: box
                                                        objectName: "check_" + model.text
                                                        visible: answer.several
                                                        anchors.fill: parent
                                                        text: model.text
                                                        checked: model.checked
                                                        enabled: element.groupEnabled
                                                        font.pixelSize: Theme.fontNormal
                                                        ToolTip.text: model.text
                                                        // The view model decides; the box shows what it holds.
                                                        onToggled: {
                                                            panels.viewModel.setAnswer(answerModel.modelIndex(index), checked)
                                                            checked = Qt.binding(() => model.checked)
                                                        }
                                                    }
                                                    TouchRadioButton {
                                                        id: radio
                                                        objectName: "radio_" + model.text
                                                        visible: !answer.several
                                                        anchors.fill: parent
                                                        text: model.text
                                                        checked: model.checked
                                                        enabled: element.groupEnabled
                                                        autoExclusive: false
                                                        font.pixelSize: Theme.fontNormal
                                                        ToolTip.text: model.text
                                                        // Ticking another answer of the group unticks this one.
                                                        onToggled: {
                                                            if (checked) panels.viewModel.setAnswer(answerModel.modelIndex(index), true)
                                                            checked = Qt.binding(() => model.checked)
                                                        }
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
