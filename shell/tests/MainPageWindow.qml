import QtQuick
import QtQuick.Controls
import Till.Shell

// A window holding the main page as the till's window does, with its dialog layer.
ApplicationWindow {
    id: window
    width: 1366
    height: 768
    visible: true

    required property MainPageViewModel viewModel

    MainPage {
        anchors.fill: parent
        viewModel: window.viewModel
    }
    DialogLayer {
        anchors.fill: parent
    }
}
