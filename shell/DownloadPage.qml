import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The content of the progress dialog: the running operation, a busy indicator and a message.
Item {
    id: page
    objectName: "DownloadPage"

    property alias title: tbTitle.text
    property alias message: messageText.text

    implicitWidth: 420
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 16
        Label {
            id: tbTitle
            objectName: "tbTitle"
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
        Label {
            id: messageText
            objectName: "Message"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: text.length > 0
        }
    }
}
