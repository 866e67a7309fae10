import QtQuick
import QtQuick.Controls

// The progress dialog: modal, without title or buttons, closed only by the code that opened it.
Dialog {
    id: dialog
    objectName: "progressDialog"

    property alias titleText: page.title
    property alias messageText: page.message
    property int answer: 0

    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 24

    contentItem: DownloadPage {
        id: page
    }
}
