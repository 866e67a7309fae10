import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The column chooser: one row per column in display order, a box to show or hide it and the
// arrows that move it up or down; "Valider" applies the rows (`answer` 1), "Fermer" changes
// nothing.
Dialog {
    id: dialog
    objectName: "columnsDisplayDialog"

    required property ColumnsDisplayDialogVM viewModel
    property int answer: 0

    anchors.centerIn: parent
    width: Math.min(560, parent ? parent.width - 40 : 560)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.margin

    background: Rectangle {
        color: Theme.background
        border.color: Theme.border
        radius: Theme.radius
    }

    header: PlainLabel {
        objectName: "tbTitle"
        text: dialog.viewModel.dialogTitle
        color: Theme.text
        font.pixelSize: Theme.fontLarge
        font.bold: true
        padding: Theme.margin
        bottomPadding: 0
    }

    contentItem: ListView {
        id: lvData
        objectName: "lvData"
        implicitHeight: Math.min(count * 56, dialog.parent ? dialog.parent.height * 0.6 : 480)
        clip: true
        spacing: 4
        model: dialog.viewModel.columnNames
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }
        delegate: Rectangle {
            id: row
            required property int index
            required property string modelData
            objectName: "row" + index
            width: ListView.view.width
            height: 52
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.spacing
                anchors.rightMargin: Theme.spacing
                TouchCheckBox {
                    objectName: "visible" + row.index
                    Layout.fillWidth: true
                    text: row.modelData.length > 0 ? row.modelData : "(sans titre)"
                    checked: dialog.viewModel.visibilities[row.index] === true
                    onToggled: dialog.viewModel.setVisibility(row.index, checked)
                }
                ToolButton {
                    objectName: "up" + row.index
                    implicitWidth: Theme.touchTarget
                    implicitHeight: Theme.touchTarget
                    enabled: row.index > 0
                    text: "\ue5d8"
                    font.family: Theme.iconFont
                    font.pixelSize: 24
                    onClicked: dialog.viewModel.moveRow(row.index, row.index - 1)
                }
                ToolButton {
                    objectName: "down" + row.index
                    implicitWidth: Theme.touchTarget
                    implicitHeight: Theme.touchTarget
                    enabled: row.index < lvData.count - 1
                    text: "\ue5db"
                    font.family: Theme.iconFont
                    font.pixelSize: 24
                    onClicked: dialog.viewModel.moveRow(row.index, row.index + 1)
                }
            }
        }
    }

    footer: RowLayout {
        spacing: Theme.spacing
        Item { Layout.fillWidth: true }
        BasicButton {
            objectName: "btnValidate"
            Layout.bottomMargin: Theme.margin
            text: "Valider"
            onClicked: {
                dialog.answer = 1
                dialog.close()
            }
        }
        BasicButton {
            objectName: "btnClose"
            Layout.rightMargin: Theme.margin
            Layout.bottomMargin: Theme.margin
            text: "Fermer"
            onClicked: dialog.close()
        }
    }
}
