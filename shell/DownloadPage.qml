import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The content of the progress dialog: the running operation, a busy indicator and a message.
Item {
    id: page
    objectName: "DownloadPage"

    property string title: ""
    property string message: ""

    implicitWidth: 420
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 16
        PlainLabel {
            id: tbTitle
            objectName: "tbTitle"
            text: page.title
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 20
        }
        BusyIndicator {
            objectName: "progress1"
            Layout.alignment: Qt.AlignHCenter
            running: true
        }
        PlainLabel {
            id: messageText
            objectName: "Message"
            text: page.message
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: text.length > 0
        }
    }
}
