import QtQuick
import QtQuick.Controls
import Till.Shell

// The company selection dialog: one large row per company of the service; a tap on a row hands
// the company to the set-up page and closes the dialog (`answer` 1); "Fermer" closes it and the
// set-up starts again.
Dialog {
    id: dialog
    objectName: "companySelectDialog"

    required property CompanySelectDialogVM viewModel
    property int answer: 0

    title: "Choisissez la société"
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
        implicitHeight: hint.implicitHeight + Theme.spacing
                        + Math.max(lvCompanies.count > 0 ? lvCompanies.implicitHeight : empty.implicitHeight,
                                   Theme.touchTarget)

        PlainLabel {
            id: hint
            anchors.left: parent.left
            anchors.right: parent.right
            visible: lvCompanies.count > 0
            text: "Touchez la société avec laquelle cette caisse doit travailler."
            color: Theme.secondaryText
            font.pixelSize: Theme.fontNormal
            wrapMode: Text.WordWrap
        }

        ListView {
            id: lvCompanies
            objectName: "lvCompanies"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: hint.bottom
            anchors.topMargin: Theme.spacing
            anchors.bottom: parent.bottom
            readonly property int rowHeight: 64
            implicitHeight: Math.min(count * rowHeight + Math.max(count - 1, 0) * spacing,
                                     dialog.parent ? dialog.parent.height * 0.6 : 400)
            clip: true
            spacing: 4
            model: dialog.viewModel.companiesList
            boundsBehavior: Flickable.StopAtBounds
            readonly property bool overflows: contentHeight > height + 1
            ScrollBar.vertical: ScrollBar { policy: lvCompanies.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

            delegate: ItemDelegate {
                id: row
                required property int index
                required property var modelData
                objectName: "lvCompaniesRow" + index
                width: ListView.view.width - (lvCompanies.overflows ? 16 : 0)
                height: lvCompanies.rowHeight
                leftPadding: Theme.margin
                rightPadding: Theme.margin
                background: Rectangle {
                    radius: Theme.radius
                    color: row.down ? Theme.buttonPressed : Theme.surface
                    border.color: Theme.border
                }
                contentItem: PlainLabel {
                    text: row.modelData.name
                    color: Theme.text
                    font.pixelSize: Theme.fontLarge
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    dialog.viewModel.pick(index)
                    dialog.answer = 1
                    dialog.close()
                }
            }
        }

        PlainLabel {
            id: empty
            objectName: "emptyText"
            anchors.centerIn: parent
            width: parent.width
            visible: lvCompanies.count === 0
            text: "Aucune société n'est disponible sur ce service."
            color: Theme.secondaryText
            font.pixelSize: Theme.fontNormal
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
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
