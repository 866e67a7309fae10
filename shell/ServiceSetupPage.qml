import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The service set-up page: the connection to a Business Central environment in the cloud
// (stkOAuth) or to a server on premises (stkBasic), proved by reading its companies when
// "Valider" is pressed. The two links switch between the panels.
Item {
    id: page
    objectName: "serviceSetupPage"

    required property ServiceSetupPageViewModel viewModel

    // One labelled text box of the form.
    component Box: ColumnLayout {
        id: box
        property string name // the text box's objectName
        property alias label: caption.text
        property alias field: input
        property alias text: input.text
        property alias echoMode: input.echoMode
        property alias placeholderText: input.placeholderText
        signal edited(string text)
        spacing: 4
        Layout.fillWidth: true
        Label {
            id: caption
            color: Theme.text
            font.pixelSize: Theme.fontNormal
            font.bold: true
        }
        TextField {
            id: input
            objectName: box.name
            Layout.fillWidth: true
            implicitHeight: Theme.touchTarget
            font.pixelSize: Theme.fontLarge
            color: Theme.text
            placeholderTextColor: Theme.disabledText
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            onTextEdited: box.edited(text)
            background: Rectangle {
                radius: Theme.radius
                color: Theme.background
                border.color: input.activeFocus ? Theme.accent : Theme.border
                border.width: input.activeFocus ? 2 : 1
            }
        }
    }

    // A link that switches the panel.
    component Link: AbstractButton {
        id: link
        implicitHeight: Theme.touchTarget
        implicitWidth: linkText.implicitWidth + 2 * Theme.spacing
        contentItem: Label {
            id: linkText
            text: link.text
            color: link.down ? Theme.secondaryText : Theme.accent
            font.pixelSize: Theme.fontNormal
            font.underline: true
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(card.implicitHeight + 2 * Theme.margin, height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        Rectangle {
            id: card
            width: Math.min(760, scroller.width - 2 * Theme.margin)
            x: (scroller.width - width) / 2
            y: Math.max(Theme.margin, (scroller.contentHeight - implicitHeight) / 2)
            implicitHeight: form.implicitHeight + 4 * Theme.margin
            color: Theme.background
            border.color: Theme.border
            radius: Theme.radius

            ColumnLayout {
                id: form
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 2 * Theme.margin
                spacing: Theme.margin

                Label {
                    objectName: "txtTitle"
                    text: "Connexion à Business Central"
                    color: Theme.text
                    font.pixelSize: Theme.fontTitle
                    font.bold: true
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                }
                Label {
                    objectName: "txtMode"
                    text: page.viewModel.cloudMode ? "Business Central en ligne (cloud)" : "Business Central sur site (serveur de l'entreprise)"
                    color: Theme.secondaryText
                    font.pixelSize: Theme.fontNormal
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                }

                // Nothing can be set up without a credential store: why, and what to install.
                Rectangle {
                    objectName: "storeMessagePanel"
                    visible: page.viewModel.storeMessage.length > 0
                    Layout.fillWidth: true
                    implicitHeight: storeRow.implicitHeight + 2 * Theme.margin
                    radius: Theme.radius
                    color: Theme.errorSurface
                    border.color: Theme.error
                    border.width: 2
                    RowLayout {
                        id: storeRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: Theme.margin
                        spacing: Theme.margin
                        Label {
                            text: Theme.icons.warning
                            font.family: Theme.iconFont
                            font.pixelSize: Theme.fontHuge
                            color: Theme.error
                            Layout.alignment: Qt.AlignTop
                        }
                        Label {
                            objectName: "txtStoreMessage"
                            text: page.viewModel.storeMessage
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            color: Theme.text
                            font.pixelSize: Theme.fontNormal
                            Layout.fillWidth: true
                        }
                    }
                }

                // ---- cloud ----
                ColumnLayout {
                    objectName: "stkOAuth"
                    visible: page.viewModel.cloudMode
                    spacing: Theme.margin
                    Layout.fillWidth: true

                    RowLayout {
                        spacing: Theme.spacing
                        Layout.fillWidth: true
                        Box {
                            name: "tbTenantId"
                            label: "ID du locataire (Microsoft Entra)"
                            placeholderText: "00000000-0000-0000-0000-000000000000"
                            text: page.viewModel.tenantId
                            onEdited: (text) => page.viewModel.tenantId = text
                        }
                        BasicButton {
                            objectName: "btnCheckEnv"
                            text: "Centre d'administration"
                            Layout.alignment: Qt.AlignBottom
                            onClicked: page.viewModel.btnCheckEnv_Click()
                        }
                    }
                }

                Box {
                    name: "tbEnvName"
                    visible: page.viewModel.cloudMode
                    label: "Nom de l'environnement"
                    placeholderText: "Production"
                    text: page.viewModel.envName
                    onEdited: (text) => page.viewModel.envName = text
                }

                // ---- on premises ----
                ColumnLayout {
                    objectName: "stkBasic"
                    visible: !page.viewModel.cloudMode
                    spacing: Theme.margin
                    Layout.fillWidth: true

                    Box {
                        name: "tbUrlBasic"
                        label: "Adresse du serveur"
                        placeholderText: "https://serveur:7048/BC"
                        text: page.viewModel.urlBasic
                        field.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                        onEdited: (text) => page.viewModel.urlBasic = text
                    }
                    CheckBox {
                        id: chkMultitenant
                        objectName: "chkMultitenant"
                        text: "Serveur multi-locataire (nom d'utilisateur et mot de passe)"
                        checked: page.viewModel.multitenant
                        font.pixelSize: Theme.fontNormal
                        implicitHeight: Theme.touchTarget
                        Layout.fillWidth: true
                        onToggled: page.viewModel.multitenant = checked
                        // A box as large as a finger.
                        indicator: Rectangle {
                            implicitWidth: 32
                            implicitHeight: 32
                            x: chkMultitenant.leftPadding
                            y: (chkMultitenant.height - height) / 2
                            radius: Theme.radius
                            color: chkMultitenant.checked ? Theme.accent : Theme.background
                            border.color: chkMultitenant.checked ? Theme.accent : Theme.border
                            border.width: 2
                            Label {
                                anchors.centerIn: parent
                                visible: chkMultitenant.checked
                                text: Theme.icons.check
                                font.family: Theme.iconFont
                                font.pixelSize: 24
                                color: Theme.accentText
                            }
                        }
                        contentItem: Label {
                            text: chkMultitenant.text
                            font: chkMultitenant.font
                            color: Theme.text
                            verticalAlignment: Text.AlignVCenter
                            leftPadding: chkMultitenant.indicator.width + Theme.spacing
                            wrapMode: Text.WordWrap
                        }
                    }
                    ColumnLayout {
                        objectName: "stkMultitenant"
                        visible: page.viewModel.multitenant
                        spacing: Theme.margin
                        Layout.fillWidth: true
                        Box {
                            name: "tbTenant"
                            label: "Locataire"
                            placeholderText: "default"
                            text: page.viewModel.tenant
                            onEdited: (text) => page.viewModel.tenant = text
                        }
                        RowLayout {
                            spacing: Theme.margin
                            Layout.fillWidth: true
                            Box {
                                name: "tbUsername"
                                Layout.preferredWidth: 1
                                label: "Nom d'utilisateur"
                                text: page.viewModel.username
                                onEdited: (text) => page.viewModel.username = text
                            }
                            Box {
                                name: "tbPassword"
                                Layout.preferredWidth: 1
                                label: "Mot de passe"
                                echoMode: TextInput.Password
                                text: page.viewModel.password
                                onEdited: (text) => page.viewModel.password = text
                            }
                        }
                    }
                    Box {
                        objectName: "stkMicrosoftAzureID"
                        name: "tbMicrosoftAzureID"
                        visible: !page.viewModel.multitenant
                        label: "ID de l'annuaire Microsoft Entra"
                        placeholderText: "00000000-0000-0000-0000-000000000000"
                        text: page.viewModel.microsoftAzureID
                        onEdited: (text) => page.viewModel.microsoftAzureID = text
                    }
                }

                RowLayout {
                    spacing: Theme.margin
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spacing
                    Link {
                        objectName: page.viewModel.cloudMode ? "lnkOnPremises" : "lnkCloud"
                        text: page.viewModel.cloudMode ? "Serveur sur site ?" : "Business Central en ligne ?"
                        onClicked: page.viewModel.HyperlinkButton_Click()
                    }
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        running: page.viewModel.busy
                        visible: running
                        implicitHeight: Theme.touchTarget
                        implicitWidth: Theme.touchTarget
                    }
                    Button {
                        id: btnValidate
                        objectName: "btnValidate"
                        text: "Valider"
                        enabled: !page.viewModel.busy
                        font.pixelSize: Theme.fontLarge
                        font.bold: true
                        leftPadding: 32
                        rightPadding: 32
                        onClicked: page.viewModel.validate()
                        contentItem: Label {
                            text: btnValidate.text
                            font: btnValidate.font
                            color: btnValidate.enabled ? Theme.accentText : Theme.disabledText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            implicitWidth: 160
                            implicitHeight: Theme.touchTarget + 8
                            radius: Theme.radius
                            color: !btnValidate.enabled ? Theme.buttonFace : (btnValidate.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent)
                        }
                    }
                }
            }
        }
    }
}
