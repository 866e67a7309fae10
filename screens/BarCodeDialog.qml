import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The barcode captured, the lookup's message and the matching items; a tap on a match adds it.
// The characters keep coming from the window while the dialog is shown.
Dialog {
    id: dialog
    objectName: "barCodeDialog"

    required property BarCodeDialogVM viewModel
    property int answer: 0

    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 40 : 640)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.margin

    background: Rectangle {
        color: Theme.background
        border.color: Theme.border
        radius: Theme.radius
    }

    header: PlainLabel {
        text: "Code-barres"
        color: Theme.text
        font.pixelSize: Theme.fontLarge
        font.bold: true
        padding: Theme.margin
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacing
        PlainLabel {
            objectName: "txtBarCode"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.touchTarget
            text: dialog.viewModel.barCodeValue
            font.pixelSize: Theme.fontTitle
            verticalAlignment: Text.AlignVCenter
            leftPadding: Theme.spacing
            color: Theme.text
            background: Rectangle {
                color: Theme.surface
                border.color: Theme.border
                radius: Theme.radius
            }
        }
        PlainLabel {
            objectName: "BarCodeError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: dialog.viewModel.barCodeError
            color: Theme.error
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontNormal
        }
        ListView {
            id: lvCrossRefs
            objectName: "lvCrossRefs"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(count * 60, dialog.parent ? dialog.parent.height * 0.5 : 360)
            visible: count > 0
            clip: true
            spacing: 4
            model: dialog.viewModel.itemList
            boundsBehavior: Flickable.StopAtBounds
            delegate: ItemDelegate {
                id: row
                required property int index
                required property string no
                required property string description
                required property string uom
                objectName: "match" + index
                width: ListView.view.width
                height: 56
                background: Rectangle {
                    radius: Theme.radius
                    color: row.down ? Theme.buttonPressed : Theme.surface
                    border.color: Theme.border
                }
                contentItem: RowLayout {
                    PlainLabel {
                        Layout.fillWidth: true
                        text: row.description
                        elide: Text.ElideRight
                        color: Theme.text
                        font.pixelSize: Theme.fontLarge
                    }
                    PlainLabel {
                        text: row.no + (row.uom.length > 0 ? "  ·  " + row.uom : "")
                        color: Theme.secondaryText
                        font.pixelSize: Theme.fontNormal
                    }
                }
                onClicked: dialog.viewModel.pick(index)
            }
        }
    }

    footer: Item {
        implicitHeight: btnClose.implicitHeight + 2 * Theme.margin
        BasicButton {
            id: btnClose
            objectName: "btnClose"
            anchors.right: parent.right
            anchors.rightMargin: Theme.margin
            anchors.verticalCenter: parent.verticalCenter
            text: "Fermer"
            onClicked: dialog.close()
        }
    }
}
