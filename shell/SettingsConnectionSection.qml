import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The connection section: the service, its environment or address, the tenant, the company and
// the device identifier, each with its copy button; the tenant and the environment open their
// pages in Business Central; "Changer de service".
ScrollView {
    id: section
    objectName: "ConnectionSection"

    required property SettingsConnectionVM viewModel

    contentWidth: availableWidth
    clip: true

    component Caption: PlainLabel {
        color: Theme.secondaryText
        font.pixelSize: Theme.fontNormal
        Layout.preferredWidth: 240
    }
    component Value: PlainLabel {
        color: Theme.text
        font.pixelSize: Theme.fontLarge
        elide: Text.ElideMiddle
        Layout.fillWidth: true
    }
    component LinkValue: PlainLabel {
        id: link
        signal tapped()
        color: Theme.accent
        font.pixelSize: Theme.fontLarge
        font.underline: true
        elide: Text.ElideMiddle
        Layout.fillWidth: true
        Layout.minimumHeight: Theme.touchTarget
        verticalAlignment: Text.AlignVCenter
        TapHandler { onTapped: link.tapped() }
    }
    component CopyButton: BasicButton {
        property string parameter
        text: "Copier"
        onClicked: section.viewModel.copy(parameter)
    }

    ColumnLayout {
        width: section.availableWidth
        spacing: Theme.margin

        PlainLabel {
            objectName: "SaaSModeConnexion"
            text: section.viewModel.saaSModeConnexion
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: Theme.text
        }

        GridLayout {
            columns: 3
            columnSpacing: Theme.margin
            rowSpacing: Theme.spacing
            Layout.fillWidth: true
            // Each copy button stays near its text on a wide screen.
            Layout.maximumWidth: 1000

            Caption { text: "Environnement"; visible: section.viewModel.cloud }
            LinkValue {
                objectName: "SaaSEnv"
                visible: section.viewModel.cloud
                text: section.viewModel.saaSEnv
                onTapped: section.viewModel.openEnvironment()
            }
            CopyButton { objectName: "btnCopySaaSEnv"; parameter: "SaaSEnv"; visible: section.viewModel.cloud }

            Caption { text: "Adresse du serveur"; visible: !section.viewModel.cloud }
            Value {
                objectName: "OnPremiseURL"
                visible: !section.viewModel.cloud
                text: section.viewModel.onPremiseURL
                Layout.columnSpan: 2
            }

            Caption { text: "Tenant" }
            LinkValue {
                objectName: "Tenant"
                text: section.viewModel.tenant
                onTapped: section.viewModel.openTenant()
            }
            CopyButton { objectName: "btnCopyTenant"; parameter: "SaaSTenant" }

            Caption { text: "Société" }
            Value { objectName: "tbCompany"; text: section.viewModel.company }
            CopyButton { objectName: "btnCopyCompany"; parameter: "tbCompany" }

            Caption { text: "Identifiant de l'appareil" }
            Value { objectName: "tbDeviceId"; text: section.viewModel.deviceId }
            CopyButton { objectName: "btnCopyDeviceId"; parameter: "tbDeviceId" }
        }

        BasicButton {
            objectName: "btnChangeService"
            text: "Changer de service"
            font.pixelSize: Theme.fontLarge
            onClicked: section.viewModel.changeService()
        }
    }
}
