import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Customers

// The customer card: a bar of actions over four tabs (the form, the notes, the purchase history,
// the questionnaire). Everything it decides comes from its view model.
Page {
    id: page
    objectName: "ContactCreationPage"

    required property ContactCreationPageViewModel viewModel
    readonly property bool wide: width >= 1200

    background: Rectangle { color: Theme.background }

    Component.onCompleted: viewModel.loaded()

    component FieldLabel: PlainLabel {
        font.pixelSize: Theme.fontSmall
        color: Theme.secondaryText
    }
    component Field: TextField {
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.touchTarget
        font.pixelSize: Theme.fontNormal
        enabled: page.viewModel.editable
    }
    component Choice: TouchComboBox {
        id: choice
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.touchTarget
        font.pixelSize: Theme.fontNormal
        enabled: page.viewModel.editable
        // Each entry is named after its list: "SalutationComboBox_2".
        delegate: ItemDelegate {
            required property int index
            required property string modelData
            objectName: choice.objectName + "_" + index
            width: choice.width
            height: Theme.touchTarget
            text: modelData
            font.pixelSize: Theme.fontNormal
            highlighted: choice.highlightedIndex === index
        }
    }
    // One labelled field of the form; the form's columns share its width evenly.
    component FieldBox: ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredWidth: 200
        spacing: 2
    }
    component ActionButton: BasicButton {
        Layout.preferredHeight: Theme.touchTarget
    }

    header: Rectangle {
        height: actionsRow.implicitHeight + 2 * Theme.spacing
        color: Theme.surface
        Flow {
            id: actionsRow
            anchors.fill: parent
            anchors.margins: Theme.spacing
            spacing: Theme.spacing
            PlainLabel {
                objectName: "txtTitle"
                height: Theme.touchTarget
                verticalAlignment: Text.AlignVCenter
                text: page.viewModel.title
                font.pixelSize: Theme.fontLarge
                font.bold: true
                color: Theme.text
                rightPadding: Theme.margin
            }
            PlainLabel {
                objectName: "txtContactNo"
                visible: page.viewModel.contactNoVisible
                height: Theme.touchTarget
                verticalAlignment: Text.AlignVCenter
                text: "Contact : " + page.viewModel.contactNo
                font.pixelSize: Theme.fontNormal
                color: Theme.text
            }
            PlainLabel {
                objectName: "txtCustomerNo"
                visible: page.viewModel.customerNoVisible
                height: Theme.touchTarget
                verticalAlignment: Text.AlignVCenter
                text: "Client : " + page.viewModel.customerNo
                font.pixelSize: Theme.fontNormal
                color: Theme.text
                rightPadding: Theme.margin
            }
            ActionButton { objectName: "btnNewTicket"; text: "Nouveau ticket"; onClicked: page.viewModel.newTicket() }
            ActionButton {
                objectName: "btnNewQuote"
                visible: page.viewModel.quoteVisibility
                text: "Nouveau devis"
                onClicked: page.viewModel.newQuote()
            }
            ActionButton {
                objectName: "btnOpenContactInBC"
                visible: page.viewModel.openInBCContactVisibility
                text: "Contact dans BC"
                onClicked: page.viewModel.openContactInBC()
            }
            ActionButton {
                objectName: "btnOpenCustomerInBC"
                visible: page.viewModel.openInBCCustomerVisibility
                text: "Client dans BC"
                onClicked: page.viewModel.openCustomerInBC()
            }
            ActionButton { objectName: "btnIBSyncContact"; text: "Synchroniser"; onClicked: page.viewModel.syncNow() }
            ActionButton {
                objectName: "ModifyButton"
                visible: page.viewModel.modifyVisible
                text: "Modifier"
                onClicked: page.viewModel.modify()
            }
            ActionButton {
                objectName: "CancelButton"
                visible: page.viewModel.editable
                text: "Annuler"
                onClicked: page.viewModel.cancel()
            }
            ActionButton {
                objectName: "ConfirmButton"
                visible: page.viewModel.editable
                enabled: page.viewModel.confirmEnabled
                text: "Valider"
                onClicked: page.viewModel.confirm()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "PivotContact"
            Layout.fillWidth: true
            TabButton { objectName: "tabForm"; text: "Fiche"; font.pixelSize: Theme.fontNormal; implicitHeight: Theme.touchTarget; width: implicitWidth + 48 }
            TabButton {
                objectName: "tabNotes"
                width: implicitWidth + 48
                text: page.viewModel.notesHeader
                font.pixelSize: Theme.fontNormal
                implicitHeight: Theme.touchTarget
                onClicked: page.viewModel.tabSelected("notes")
            }
            TabButton {
                objectName: "tabHistory"
                visible: page.viewModel.historyVisible
                width: visible ? implicitWidth + 48 : 0
                // The history's own header ("Historique (n)").
                text: page.viewModel.historyViewModel ? page.viewModel.historyViewModel.pivotHeader : "Historique"
                font.pixelSize: Theme.fontNormal
                implicitHeight: Theme.touchTarget
                onClicked: page.viewModel.tabSelected("history")
            }
            TabButton {
                objectName: "tabQuestionnaire"
                visible: page.viewModel.questionnaireVisible
                width: visible ? implicitWidth + 48 : 0
                text: "Questionnaire"
                font.pixelSize: Theme.fontNormal
                implicitHeight: Theme.touchTarget
                onClicked: page.viewModel.tabSelected("questionnaire")
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            // ---- the form ----
            ScrollView {
                id: formScroll
                objectName: "formScroll"
                clip: true
                contentWidth: availableWidth

                GridLayout {
                    id: form
                    width: formScroll.availableWidth - 2 * Theme.margin
                    x: Theme.margin
                    y: Theme.spacing
                    columns: page.wide ? 4 : 2
                    columnSpacing: Theme.margin
                    rowSpacing: 2

                    FieldBox {
                        FieldLabel { text: "Civilité" }
                        Choice {
                            objectName: "SalutationComboBox"
                            model: page.viewModel.salutations
                            currentIndex: page.viewModel.salutationIndex
                            onActivated: (index) => page.viewModel.salutationIndex = index
                        }
                    }
                    FieldBox {
                        visible: page.viewModel.isNotAPerson
                        FieldLabel { text: "Nom de la société" }
                        Field {
                            objectName: "NameTextBox"
                            text: page.viewModel.name
                            onTextEdited: page.viewModel.name = text
                            onActiveFocusChanged: if (!activeFocus) page.viewModel.fieldLostFocus("name")
                        }
                    }
                    FieldBox {
                        visible: page.viewModel.personVisibility
                        FieldLabel { text: "Prénom" }
                        Field {
                            objectName: "FirstNameTextBox"
                            text: page.viewModel.firstName
                            onTextEdited: page.viewModel.firstName = text
                            onActiveFocusChanged: if (!activeFocus) page.viewModel.fieldLostFocus("person")
                        }
                    }
                    FieldBox {
                        visible: page.viewModel.personVisibility
                        FieldLabel { text: "Nom" }
                        Field {
                            objectName: "SurnameTextBox"
                            text: page.viewModel.surname
                            onTextEdited: page.viewModel.surname = text
                            onActiveFocusChanged: if (!activeFocus) page.viewModel.fieldLostFocus("person")
                        }
                    }
                    FieldBox {
                        visible: page.viewModel.personVisibility
                        FieldLabel { text: "Date de naissance (jj/mm/aaaa)" }
                        Field {
                            objectName: "DateTextBox"
                            text: page.viewModel.birthDate
                            inputMask: "00/00/0000; "
                            onTextEdited: page.viewModel.birthDate = text
                            background: Rectangle {
                                radius: Theme.radius
                                color: parent.enabled ? Theme.background : Theme.surface
                                border.width: page.viewModel.birthDateError ? 2 : 1
                                border.color: page.viewModel.birthDateError ? Theme.error : Theme.border
                            }
                        }
                        PlainLabel {
                            objectName: "DateErrorText"
                            visible: page.viewModel.birthDateError
                            text: "Date incorrecte"
                            color: Theme.error
                            font.pixelSize: Theme.fontSmall
                        }
                    }
                    FieldBox {
                        Layout.columnSpan: 2
                        FieldLabel { text: "Adresse" }
                        Field {
                            objectName: "AddressTextBox"
                            text: page.viewModel.address
                            onTextEdited: page.viewModel.address = text
                        }
                    }
                    FieldBox {
                        Layout.columnSpan: 2
                        FieldLabel { text: "Complément d'adresse" }
                        Field {
                            objectName: "Address2TextBox"
                            text: page.viewModel.address2
                            onTextEdited: page.viewModel.address2 = text
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Code postal" }
                        Field {
                            id: postCodeBox
                            objectName: "asbPostCode"
                            text: page.viewModel.postCode
                            onTextEdited: page.viewModel.postCodeEdited(text)
                        }
                        Repeater {
                            model: postCodeBox.activeFocus ? page.viewModel.postCodeSuggestions : []
                            delegate: BasicButton {
                                required property int index
                                required property string modelData
                                objectName: "postCodeSuggestion" + index
                                Layout.fillWidth: true
                                text: modelData
                                onClicked: page.viewModel.postCodeSuggestionChosen(index)
                            }
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Ville" }
                        Field {
                            id: cityBox
                            objectName: "asbCity"
                            text: page.viewModel.city
                            onTextEdited: page.viewModel.cityEdited(text)
                            onActiveFocusChanged: if (activeFocus) page.viewModel.cityFocused()
                            Connections {
                                target: page.viewModel
                                function onCityFocusRequested() { cityBox.forceActiveFocus() }
                            }
                        }
                        Repeater {
                            model: cityBox.activeFocus ? page.viewModel.citySuggestions : []
                            delegate: BasicButton {
                                required property int index
                                required property string modelData
                                objectName: "citySuggestion" + index
                                Layout.fillWidth: true
                                text: modelData
                                onClicked: page.viewModel.citySuggestionChosen(index)
                            }
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Pays" }
                        Choice {
                            objectName: "CountryRegionComboBox"
                            model: page.viewModel.countries
                            currentIndex: page.viewModel.countryIndex
                            onActivated: (index) => page.viewModel.countryIndex = index
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Téléphone" }
                        Field {
                            objectName: "PhoneNoTextBox"
                            text: page.viewModel.phoneNo
                            inputMethodHints: Qt.ImhDialableCharactersOnly
                            onTextEdited: page.viewModel.phoneNo = text
                            onActiveFocusChanged: if (!activeFocus) page.viewModel.fieldLostFocus("phoneNo")
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Mobile" }
                        Field {
                            objectName: "MobilePhoneNoTextBox"
                            text: page.viewModel.mobilePhoneNo
                            inputMethodHints: Qt.ImhDialableCharactersOnly
                            onTextEdited: page.viewModel.mobilePhoneNo = text
                            onActiveFocusChanged: if (!activeFocus) page.viewModel.fieldLostFocus("mobilePhoneNo")
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "E-mail" }
                        Field {
                            objectName: "MailTextBox"
                            text: page.viewModel.email
                            inputMethodHints: Qt.ImhEmailCharactersOnly
                            onTextEdited: page.viewModel.email = text
                            onActiveFocusChanged: if (!activeFocus) page.viewModel.fieldLostFocus("email")
                        }
                    }
                    FieldBox {
                        visible: page.viewModel.vatRegistrationVisible
                        FieldLabel { text: "N° de TVA intracommunautaire" }
                        Field {
                            objectName: "VatRegistrationNoTextBox"
                            text: page.viewModel.vatRegistrationNo
                            onTextEdited: page.viewModel.vatRegistrationNo = text
                        }
                    }
                    FieldBox {
                        visible: page.viewModel.registrationNumberVisible
                        FieldLabel { text: "N° SIRET" }
                        Field {
                            objectName: "tbRegistrationNumber"
                            text: page.viewModel.registrationNumber
                            onTextEdited: page.viewModel.registrationNumber = text
                            onActiveFocusChanged: if (!activeFocus) page.viewModel.fieldLostFocus("registrationNumber")
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Remise facture par défaut (%)" }
                        Field {
                            objectName: "tbInvoiceDiscountPct"
                            text: page.viewModel.invoiceDiscount
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            onTextEdited: {
                                if (page.viewModel.discountTextAllowed(text)) page.viewModel.invoiceDiscount = text
                                else text = page.viewModel.invoiceDiscount
                            }
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Groupe de prix client" }
                        Choice {
                            objectName: "PriceGroupComboBox"
                            visible: !page.viewModel.priceGroupTwinVisible
                            model: page.viewModel.priceGroups
                            currentIndex: page.viewModel.priceGroupIndex
                            onActivated: (index) => page.viewModel.priceGroupIndex = index
                        }
                        PlainLabel {
                            objectName: "PriceGroupTwin"
                            visible: page.viewModel.priceGroupTwinVisible
                            Layout.preferredHeight: Theme.touchTarget
                            verticalAlignment: Text.AlignVCenter
                            text: page.viewModel.priceGroupTwin
                            font.pixelSize: Theme.fontNormal
                            color: Theme.text
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Groupe de remise client" }
                        Choice {
                            objectName: "DiscountGroupComboBox"
                            visible: !page.viewModel.discountGroupTwinVisible
                            model: page.viewModel.discountGroups
                            currentIndex: page.viewModel.discountGroupIndex
                            onActivated: (index) => page.viewModel.discountGroupIndex = index
                        }
                        PlainLabel {
                            objectName: "DiscountGroupTwin"
                            visible: page.viewModel.discountGroupTwinVisible
                            Layout.preferredHeight: Theme.touchTarget
                            verticalAlignment: Text.AlignVCenter
                            text: page.viewModel.discountGroupTwin
                            font.pixelSize: Theme.fontNormal
                            color: Theme.text
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Groupe compta. marché TVA" }
                        Choice {
                            objectName: "VatBusGroupComboBox"
                            visible: !page.viewModel.vatBusGroupTwinVisible
                            model: page.viewModel.vatBusGroups
                            currentIndex: page.viewModel.vatBusGroupIndex
                            onActivated: (index) => page.viewModel.vatBusGroupIndex = index
                        }
                        PlainLabel {
                            objectName: "VatBusGroupTwin"
                            visible: page.viewModel.vatBusGroupTwinVisible
                            Layout.preferredHeight: Theme.touchTarget
                            verticalAlignment: Text.AlignVCenter
                            text: page.viewModel.vatBusGroupTwin
                            font.pixelSize: Theme.fontNormal
                            color: Theme.text
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Groupe compta. marché" }
                        Choice {
                            objectName: "GenBusGroupComboBox"
                            visible: !page.viewModel.genBusGroupTwinVisible
                            model: page.viewModel.genBusGroups
                            currentIndex: page.viewModel.genBusGroupIndex
                            onActivated: (index) => page.viewModel.genBusGroupIndex = index
                        }
                        PlainLabel {
                            objectName: "GenBusGroupTwin"
                            visible: page.viewModel.genBusGroupTwinVisible
                            Layout.preferredHeight: Theme.touchTarget
                            verticalAlignment: Text.AlignVCenter
                            text: page.viewModel.genBusGroupTwin
                            font.pixelSize: Theme.fontNormal
                            color: Theme.text
                        }
                    }
                    FieldBox {
                        FieldLabel { text: "Groupe compta. client" }
                        Choice {
                            objectName: "CustomerPostingGroupComboBox"
                            model: page.viewModel.customerPostingGroups
                            currentIndex: page.viewModel.customerPostingGroupIndex
                            onActivated: (index) => page.viewModel.customerPostingGroupIndex = index
                        }
                    }
                    TouchCheckBox {
                        objectName: "PrivacySwitch"
                        Layout.fillWidth: true
                        text: "Accepte d'être contacté"
                        checked: page.viewModel.privacy
                        enabled: page.viewModel.editable
                        onToggled: page.viewModel.privacy = checked
                    }

                    // The loyalty account.
                    Rectangle {
                        objectName: "LoyaltyBlock"
                        visible: page.viewModel.loyaltyVisible
                        Layout.fillWidth: true
                        Layout.columnSpan: form.columns
                        implicitHeight: loyaltyRow.implicitHeight + 2 * Theme.spacing
                        color: Theme.surface
                        border.color: Theme.border
                        radius: Theme.radius
                        Flow {
                            id: loyaltyRow
                            anchors.fill: parent
                            anchors.margins: Theme.spacing
                            spacing: 2 * Theme.margin
                            PlainLabel { objectName: "txtLoyaltyPoints"; text: "Points : " + page.viewModel.loyaltyPoints; font.pixelSize: Theme.fontNormal }
                            PlainLabel { objectName: "txtLoyaltyLevel"; text: "Niveau : " + page.viewModel.loyaltyLevel; font.pixelSize: Theme.fontNormal }
                            PlainLabel { objectName: "txtLoyaltyProgram"; text: "Programme : " + page.viewModel.loyaltyProgram; font.pixelSize: Theme.fontNormal }
                            PlainLabel { objectName: "txtLoyaltyExpiry"; text: "Expiration : " + page.viewModel.loyaltyExpiry; font.pixelSize: Theme.fontNormal }
                        }
                    }

                    // The custom fields: a tap copies the value.
                    Flow {
                        objectName: "CustomFieldsPanel"
                        Layout.fillWidth: true
                        Layout.columnSpan: form.columns
                        spacing: 2 * Theme.margin
                        Repeater {
                            model: page.viewModel.customFields
                            delegate: Column {
                                required property int index
                                required property var modelData
                                PlainLabel { text: modelData.caption; font.pixelSize: Theme.fontSmall; font.weight: Font.DemiBold }
                                PlainLabel {
                                    objectName: "customFieldValue" + index
                                    text: modelData.value
                                    font.pixelSize: Theme.fontNormal
                                    ToolTip.visible: valueTap.pressed
                                    ToolTip.text: modelData.tooltip
                                    TapHandler { id: valueTap; onTapped: page.viewModel.copyCustomField(index) }
                                }
                            }
                        }
                    }
                }
            }

            // ---- the notes ----
            ColumnLayout {
                objectName: "NotesTab"
                spacing: Theme.spacing
                RowLayout {
                    Layout.margins: Theme.spacing
                    spacing: Theme.spacing
                    BasicButton { objectName: "btnNewNote"; text: "Nouvelle note"; onClicked: page.viewModel.newNote() }
                    BasicButton { objectName: "btnReload"; text: "Actualiser"; onClicked: page.viewModel.reloadNotes() }
                }
                ListView {
                    id: notesList
                    objectName: "NotesList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: Theme.spacing
                    clip: true
                    spacing: Theme.spacing
                    model: page.viewModel.notes
                    delegate: Rectangle {
                        id: noteRow
                        required property int index
                        required property string content
                        required property bool newNote
                        required property bool deletable
                        width: notesList.width
                        height: noteLayout.implicitHeight + 2 * Theme.spacing
                        color: Theme.surface
                        border.color: Theme.border
                        radius: Theme.radius
                        RowLayout {
                            id: noteLayout
                            anchors.fill: parent
                            anchors.margins: Theme.spacing
                            spacing: Theme.spacing
                            TextArea {
                                id: noteText
                                objectName: "noteText" + noteRow.index
                                Layout.fillWidth: true
                                Layout.minimumHeight: Theme.touchTarget
                                readOnly: !noteRow.newNote
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                font.pixelSize: Theme.fontNormal
                                text: noteRow.content
                                onTextChanged: if (noteRow.newNote) page.viewModel.setNoteContent(noteRow.index, text)
                                Component.onCompleted: if (noteRow.newNote) forceActiveFocus()
                            }
                            BasicButton {
                                objectName: "btnSaveNote" + noteRow.index
                                visible: noteRow.newNote
                                text: "Enregistrer"
                                onClicked: page.viewModel.saveNote(noteRow.index)
                            }
                            BasicButton {
                                objectName: "btnDeleteNote" + noteRow.index
                                visible: noteRow.deletable
                                text: "Supprimer"
                                onClicked: page.viewModel.deleteNote(noteRow.index)
                            }
                        }
                    }
                }
            }

            // ---- the purchase history (the selling screens' page) ----
            Item {
                objectName: "HistoryTab"
                RowLayout {
                    id: historyBar
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: Theme.spacing
                    BasicButton { objectName: "btnIBHistory"; text: "Actualiser"; onClicked: page.viewModel.reloadHistory() }
                }
                Loader {
                    id: historyLoader
                    objectName: "HistoryLoader"
                    anchors.top: historyBar.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: Theme.spacing
                    function reload() {
                        if (page.viewModel.historyViewModel)
                            setSource(page.viewModel.historyPageUrl, { viewModel: page.viewModel.historyViewModel })
                        else
                            source = ""
                    }
                    Component.onCompleted: reload()
                    Connections {
                        target: page.viewModel
                        function onHistoryChanged() { historyLoader.reload() }
                    }
                }
            }

            // ---- the questionnaire ----
            ScrollView {
                objectName: "QuestionnaireTab"
                clip: true
                contentWidth: availableWidth
                QuestionnaryPanels {
                    width: parent.width - 2 * Theme.margin
                    x: Theme.margin
                    y: Theme.margin
                    viewModel: page.viewModel.questionnaire
                }
                PlainLabel {
                    objectName: "NoQuestionnaire"
                    x: Theme.margin
                    y: Theme.margin
                    visible: !page.viewModel.questionnaire.hasPanels && !page.viewModel.questionnaire.isLoading
                    text: "Aucun questionnaire"
                    font.pixelSize: Theme.fontLarge
                    color: Theme.secondaryText
                }
            }
        }
    }
}
