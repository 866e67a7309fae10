import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The order screen: the receipt pane on the left, the action frame on the right under its top
// bar (the key-category breadcrumb, the search button and the search box).
Item {
    id: page
    objectName: "OrderPage"

    required property OrderPageVM viewModel

    // Where the keyboard focus goes while a scanner types, so that no text box takes the code.
    Item {
        id: scanSink
        objectName: "scanSink"
        focus: false
    }
    Connections {
        target: page.viewModel
        function onFocusSinkRequested() { scanSink.forceActiveFocus() }
        function onSearchFocusRequested() { searchInput.forceActiveFocus() }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacing
        spacing: Theme.spacing

        // The receipt pane.
        Loader {
            id: ticketFrame
            objectName: "TicketFrame"
            Layout.fillHeight: true
            Layout.preferredWidth: Math.max(330, page.width * 0.36)
            Layout.maximumWidth: 620
            function reload() {
                if (page.viewModel.paneViewModel)
                    setSource(page.viewModel.paneUrl, { viewModel: page.viewModel.paneViewModel })
                else
                    source = ""
            }
            Component.onCompleted: reload()
            Connections {
                target: page.viewModel
                function onPaneChanged() { ticketFrame.reload() }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.spacing

            // The top bar.
            RowLayout {
                objectName: "topBar"
                visible: page.viewModel.topBarVisible
                Layout.fillWidth: true
                Layout.fillHeight: false
                Layout.preferredHeight: Theme.touchTarget + 8
                spacing: Theme.spacing

                ListView {
                    id: ariane
                    objectName: "Ariane"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    orientation: ListView.Horizontal
                    clip: true
                    spacing: 0
                    boundsBehavior: Flickable.StopAtBounds
                    model: page.viewModel.breadcrumb
                    onCountChanged: positionViewAtEnd()
                    delegate: Row {
                        id: crumb
                        required property int index
                        required property string title
                        required property bool clickable
                        required property bool isRoot
                        height: ariane.height
                        Label {
                            visible: !crumb.isRoot
                            text: Theme.icons.chevronRight
                            font.family: Theme.iconFont
                            color: Theme.accent
                            font.pixelSize: Theme.fontLarge
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 4
                            rightPadding: 4
                        }
                        AbstractButton {
                            id: link
                            objectName: crumb.isRoot ? "RootButton" : "crumb" + crumb.index
                            height: parent.height
                            width: Math.max(Theme.touchTarget, Math.min(content.implicitWidth + 16, 260))
                            enabled: crumb.clickable
                            onClicked: page.viewModel.breadcrumbClicked(crumb.index)
                            background: Rectangle {
                                radius: Theme.radius
                                color: link.down ? Theme.buttonPressed : "transparent"
                            }
                            contentItem: Label {
                                id: content
                                text: crumb.isRoot ? Theme.icons.home : crumb.title
                                font.family: crumb.isRoot ? Theme.iconFont : Qt.application.font.family
                                font.pixelSize: crumb.isRoot ? 28 : Theme.fontLarge
                                font.bold: !crumb.isRoot && !crumb.clickable
                                color: Theme.accent
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }

                BasicButton {
                    id: searchButton
                    objectName: "SearchButton"
                    visible: page.viewModel.searchButtonVisible && !page.viewModel.searchInputVisible
                    Layout.preferredWidth: Theme.touchTarget + 8
                    Layout.fillHeight: true
                    font.family: Theme.iconFont
                    font.pixelSize: 26
                    text: Theme.icons.search
                    onClicked: page.viewModel.searchClicked()
                }

                TextField {
                    id: searchInput
                    objectName: "SearchInput"
                    visible: page.viewModel.searchInputVisible
                    Layout.preferredWidth: Math.max(260, page.width * 0.22)
                    Layout.fillHeight: true
                    font.pixelSize: Theme.fontLarge
                    placeholderText: page.viewModel.searchPlaceholder
                    // The view model owns the text: QML shows it and reports what is typed.
                    text: page.viewModel.searchText
                    onTextEdited: page.viewModel.searchTextEdited(text)
                    onActiveFocusChanged: page.viewModel.searchHasFocus = activeFocus
                    onVisibleChanged: if (!visible) page.viewModel.searchHasFocus = false
                }
            }

            // The action frame.
            Loader {
                id: actionFrame
                objectName: "OrderActionsFrame"
                Layout.fillWidth: true
                Layout.fillHeight: true
                function reload() {
                    if (page.viewModel.frameViewModel)
                        setSource(page.viewModel.frameUrl, { viewModel: page.viewModel.frameViewModel })
                    else
                        source = ""
                }
                Component.onCompleted: reload()
                Connections {
                    target: page.viewModel
                    function onFrameChanged() { actionFrame.reload() }
                }
            }
        }
    }
}
