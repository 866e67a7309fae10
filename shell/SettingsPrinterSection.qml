import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The printer section: where receipts print (the receipt printer or the print dialog), the
// receipt printer in use and its search.
ScrollView {
    id: section
    objectName: "PrinterSection"

    required property SettingsPrinterVM viewModel

    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: section.availableWidth
        spacing: Theme.margin

        PlainLabel {
            text: "Impression des tickets"
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: Theme.text
        }
        TouchRadioButton {
            objectName: "rdbBluetooth"
            text: "Sur l'imprimante ticket"
            font.pixelSize: Theme.fontLarge
            checked: section.viewModel.thermalPrinter
            onClicked: section.viewModel.choosePrinting("ThermalPrinter")
        }
        TouchRadioButton {
            objectName: "rdbInk"
            text: "Par la fenêtre d'impression (imprimante du système)"
            font.pixelSize: Theme.fontLarge
            checked: !section.viewModel.thermalPrinter
            onClicked: section.viewModel.choosePrinting("InkPrinter")
        }

        Rectangle { color: Theme.border; implicitHeight: 1; Layout.fillWidth: true }

        RowLayout {
            spacing: Theme.margin
            Layout.fillWidth: true
            PlainLabel {
                objectName: "txtCurrentTicketPrinter"
                text: section.viewModel.currentTicketPrinter
                color: Theme.text
                font.pixelSize: Theme.fontLarge
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            BusyIndicator {
                objectName: "loaderPrinter"
                visible: section.viewModel.busy
                running: visible
                implicitWidth: Theme.touchTarget
                implicitHeight: Theme.touchTarget
            }
        }
        BasicButton {
            objectName: "FindPrinter"
            text: "Rechercher une imprimante ticket"
            font.pixelSize: Theme.fontLarge
            enabled: !section.viewModel.busy
            onClicked: section.viewModel.findPrinter()
        }
    }
}
