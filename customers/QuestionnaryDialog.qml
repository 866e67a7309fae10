import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Customers

// The questionnaire asked at ticket validation: the questions the customer has not answered
// yet; each tick is recorded at once, "Fermer" goes on with the validation.
Dialog {
    id: dialog
    objectName: "questionnaryDialog"

    required property ContactQuestionnaryVM viewModel
    property int answer: 0

    anchors.centerIn: parent
    width: Math.min(900, parent ? parent.width - 40 : 900)
    height: Math.min(implicitHeight, parent ? parent.height - 40 : 700)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.margin

    background: Rectangle {
        color: Theme.surface
        border.color: Theme.border
        radius: Theme.radius
    }

    header: PlainLabel {
        objectName: "tbTitle"
        text: dialog.viewModel.title
        color: Theme.text
        font.pixelSize: Theme.fontLarge
        font.bold: true
        elide: Text.ElideRight
        padding: Theme.margin
        bottomPadding: 0
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacing
        PlainLabel {
            objectName: "readFailed"
            visible: dialog.viewModel.answersReadFailed
            Layout.fillWidth: true
            text: "Les réponses du client n'ont pas pu être lues : elles ne peuvent pas être modifiées."
            color: Theme.warning
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontNormal
        }
        BusyIndicator {
            objectName: "loading"
            visible: dialog.viewModel.isLoadingVisibility
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }
        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: Math.min(panels.implicitHeight, 600)
            contentWidth: availableWidth
            clip: true
            QuestionnaryPanels {
                id: panels
                width: scroll.availableWidth
                viewModel: dialog.viewModel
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
