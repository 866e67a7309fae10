import QtQuick
import QtQuick.Controls

// A dialog of another part, as the list dialog would be.
Dialog {
    id: dialog
    objectName: "listTestDialog"
    required property QtObject viewModel
    property int answer: 0
    title: viewModel.objectName
    anchors.centerIn: parent
    modal: true
    width: 400
    contentItem: Label { text: "Liste" }
    footer: Button {
        objectName: "primaryButton"
        text: "Choisir"
        onClicked: { dialog.answer = 1; dialog.close() }
    }
}
