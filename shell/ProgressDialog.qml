import QtQuick
import QtQuick.Controls
import Till.Shell

// The progress dialog: modal, without title or buttons, closed only by the code that opened it.
Dialog {
    id: dialog
    objectName: "progressDialog"

    required property ProgressDialogVM viewModel
    property int answer: 0

    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 24

    contentItem: DownloadPage {
        title: dialog.viewModel.title
        message: dialog.viewModel.message
    }
}
