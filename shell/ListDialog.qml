import QtQuick
import QtQuick.Controls
import Till.Shell

// The list dialog: one large row per entry (its label, its code beside it); a tap on a
// row picks it and closes the dialog (`answer` 1); "Fermer" closes it without a pick. The entry
// selected when it opens is highlighted and scrolled into view.
Dialog {
    id: dialog
    objectName: "listDialog"

    required property ListDialogVM viewModel
    property int answer: 0

    title: viewModel.dialogTitle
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

    header: Label {
        objectName: "tbTitle"
        text: dialog.title
        color: Theme.text
        font.pixelSize: Theme.fontLarge
        font.bold: true
        elide: Text.ElideRight
        padding: Theme.margin
        bottomPadding: 0
    }

    contentItem: Item {
        implicitHeight: Math.max(lvData.count > 0 ? lvData.implicitHeight : empty.implicitHeight, Theme.touchTarget)

        ListView {
            id: lvData
            objectName: "lvData"
            anchors.fill: parent
            readonly property int rowHeight: 56
            implicitHeight: Math.min(count * rowHeight + Math.max(count - 1, 0) * spacing,
                                     dialog.parent ? dialog.parent.height * 0.6 : 400)
            clip: true
            spacing: 4
            model: dialog.viewModel.codeDescList
            currentIndex: dialog.viewModel.selectedIndex
            boundsBehavior: Flickable.StopAtBounds
            readonly property bool overflows: contentHeight > height + 1
            // A long list shows its scroll bar all the time, beside the rows (a hint to swipe).
            ScrollBar.vertical: ScrollBar { policy: lvData.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            Component.onCompleted: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Center)

            delegate: ItemDelegate {
                id: row
                required property int index
                required property string label
                required property string detail
                objectName: "lvDataRow" + index
                width: ListView.view.width - (lvData.overflows ? 16 : 0)
                height: lvData.rowHeight
                leftPadding: Theme.margin
                rightPadding: Theme.margin
                readonly property bool chosen: index === dialog.viewModel.selectedIndex
                background: Rectangle {
                    radius: Theme.radius
                    color: row.down ? Theme.buttonPressed : (row.chosen ? Theme.selection : Theme.surface)
                    border.color: row.chosen ? Theme.accent : Theme.border
                    border.width: row.chosen ? 2 : 1
                }
                contentItem: Item {
                    Label {
                        objectName: "lvDataLabel" + row.index
                        anchors.left: parent.left
                        anchors.right: codeLabel.left
                        anchors.rightMargin: Theme.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.label
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: Theme.fontLarge
                        elide: Text.ElideRight
                    }
                    Label {
                        id: codeLabel
                        objectName: "lvDataCode" + row.index
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.detail
                        textFormat: Text.PlainText
                        color: Theme.secondaryText
                        font.pixelSize: Theme.fontNormal
                        width: Math.min(implicitWidth, parent.width / 3)
                        elide: Text.ElideLeft
                    }
                }
                onClicked: {
                    dialog.viewModel.pick(index)
                    dialog.answer = 1
                    dialog.close()
                }
            }
        }

        Label {
            id: empty
            objectName: "emptyText"
            anchors.centerIn: parent
            visible: lvData.count === 0
            text: "Aucune valeur à sélectionner."
            color: Theme.secondaryText
            font.pixelSize: Theme.fontNormal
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
