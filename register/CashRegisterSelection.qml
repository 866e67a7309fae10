import QtQuick
import QtQuick.Controls
import Till.Shell
import Till.Register

// The choice of the register: one large row per register this device may use (its name, its
// code beside it; the register selected now is marked); a tap on a row chooses it and closes the
// dialog (`answer` 1); "Fermer" closes it without a choice.
Dialog {
    id: dialog
    objectName: "cashRegisterSelection"

    required property CashRegisterSelection viewModel
    property int answer: 0

    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 40 : 640)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.margin

    onClosed: if (answer !== 1) viewModel.close()

    background: Rectangle {
        color: Theme.background
        border.color: Theme.border
        radius: Theme.radius
    }

    header: PlainLabel {
        objectName: "SelectTitle"
        text: dialog.viewModel.selectTitle
        color: Theme.text
        font.pixelSize: Theme.fontLarge
        font.bold: true
        elide: Text.ElideRight
        padding: Theme.margin
        bottomPadding: 0
    }

    contentItem: Item {
        implicitHeight: Math.max(list.count > 0 ? list.implicitHeight : empty.implicitHeight, Theme.touchTarget)

        ListView {
            id: list
            objectName: "CashRegistersView"
            anchors.fill: parent
            readonly property int rowHeight: 64
            implicitHeight: Math.min(count * rowHeight + Math.max(count - 1, 0) * spacing,
                                     dialog.parent ? dialog.parent.height * 0.6 : 400)
            clip: true
            spacing: 4
            model: dialog.viewModel.cashRegisters
            boundsBehavior: Flickable.StopAtBounds
            readonly property bool overflows: contentHeight > height + 1
            ScrollBar.vertical: ScrollBar { policy: list.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

            delegate: ItemDelegate {
                id: row
                required property int index
                required property string code
                required property string name
                required property bool current
                objectName: "cashRegisterRow" + index
                width: ListView.view.width - (list.overflows ? 16 : 0)
                height: list.rowHeight
                leftPadding: Theme.margin
                rightPadding: Theme.margin
                background: Rectangle {
                    radius: Theme.radius
                    color: row.down ? Theme.buttonPressed : (row.current ? Theme.selection : Theme.surface)
                    border.color: row.current ? Theme.accent : Theme.border
                    border.width: row.current ? 2 : 1
                }
                contentItem: Item {
                    Column {
                        anchors.left: parent.left
                        anchors.right: codeLabel.left
                        anchors.rightMargin: Theme.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        PlainLabel {
                            width: parent.width
                            text: row.name.length > 0 ? row.name : row.code
                            color: Theme.text
                            font.pixelSize: Theme.fontLarge
                            elide: Text.ElideRight
                        }
                        PlainLabel {
                            objectName: "currentMark"
                            visible: row.current
                            text: "Caisse actuelle"
                            color: Theme.secondaryText
                            font.pixelSize: Theme.fontSmall
                        }
                    }
                    PlainLabel {
                        id: codeLabel
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.code
                        color: Theme.secondaryText
                        font.pixelSize: Theme.fontNormal
                        width: Math.min(implicitWidth, parent.width / 3)
                        elide: Text.ElideLeft
                    }
                }
                onClicked: {
                    dialog.answer = 1
                    dialog.viewModel.pick(index)
                    dialog.close()
                }
            }
        }

        PlainLabel {
            id: empty
            objectName: "emptyText"
            anchors.centerIn: parent
            width: parent.width
            visible: list.count === 0
            text: "Aucune caisse disponible pour cet appareil. Synchronisez les données, ou libérez une caisse dans Business Central."
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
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
