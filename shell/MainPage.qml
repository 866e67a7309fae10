import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell

// The main page of the window: the navigation bar on the left, the top bar, the content frame
// with the screen shown, the two notification banners and the scanner's focus sink.
Page {
    id: page
    objectName: "MainPage"

    required property MainPageViewModel viewModel
    readonly property ContentFrame frame: viewModel.contentFrame

    background: Rectangle {
        color: Theme.background
    }

    Component.onCompleted: {
        content.show()
        viewModel.loaded()
    }
    Component.onDestruction: viewModel.unloaded()

    // A button of the navigation bar: its icon over its short label, in the foreground colour
    // the view model gives (`index` into menuForeground).
    component NavButton: AbstractButton {
        id: navButton
        property int index
        property string glyph
        // The objectName of the label (the sign-in button's is txtCurrentUser).
        property string labelName
        readonly property string foreground: page.viewModel.menuForeground[index]
        // The screen shown: the highlighted button other than the sign-in one.
        readonly property bool current: index !== MainPageViewModel.SignIn && foreground === "#ffffff"

        Layout.fillWidth: true
        Layout.minimumHeight: 64
        implicitHeight: Math.max(64, column.implicitHeight + 12)
        focusPolicy: Qt.NoFocus
        opacity: enabled ? 1.0 : 0.35

        background: Rectangle {
            color: navButton.down ? Theme.navigationSelected : (navButton.current ? Theme.navigationSelected : "transparent")
            Rectangle {
                visible: navButton.current
                width: 4
                height: parent.height
                color: Theme.accent
            }
        }
        contentItem: Column {
            id: column
            spacing: 2
            topPadding: 6
            bottomPadding: 6
            PlainLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                text: navButton.glyph
                font.family: Theme.iconFont
                font.pixelSize: 30
                color: navButton.foreground
            }
            PlainLabel {
                objectName: navButton.labelName
                width: column.width
                horizontalAlignment: Text.AlignHCenter
                text: navButton.text
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.fontSmall
                color: navButton.foreground
            }
        }
    }

    Rectangle {
        id: navigationBar
        objectName: "NavigationBar"
        visible: page.viewModel.navigationVisible
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: visible ? Theme.navigationWidth : 0
        color: Theme.navigationBar

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            PlainLabel {
                objectName: "txtDate"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.topBarHeight + 8
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: page.viewModel.dateText
                font.pixelSize: Theme.fontLarge
                font.bold: true
                lineHeight: 0.9
                color: "#ffffff"
            }
            NavButton {
                objectName: "btnHome"
                index: MainPageViewModel.Home
                glyph: Theme.icons.home
                text: "Accueil"
                onClicked: page.viewModel.homeClicked()
            }
            NavButton {
                objectName: "btnOrder"
                index: MainPageViewModel.Tickets
                glyph: Theme.icons.receipt
                text: "Tickets"
                enabled: page.viewModel.ordersEnabled
                onClicked: page.viewModel.orderClicked()
            }
            NavButton {
                objectName: "btnQuote"
                index: MainPageViewModel.Quotes
                glyph: Theme.icons.quote
                text: "Devis"
                visible: page.viewModel.quoteVisible
                enabled: page.viewModel.quotesEnabled
                onClicked: page.viewModel.quoteClicked()
            }
            NavButton {
                objectName: "btnArticle"
                index: MainPageViewModel.Items
                glyph: Theme.icons.inventory
                text: "Articles"
                enabled: page.viewModel.articlesEnabled
                onClicked: page.viewModel.articleClicked()
            }
            NavButton {
                objectName: "btnCustomers"
                index: MainPageViewModel.Customers
                glyph: Theme.icons.people
                text: "Clients"
                enabled: page.viewModel.customersEnabled
                onClicked: page.viewModel.customersClicked()
            }
            NavButton {
                objectName: "btnCashRegister"
                index: MainPageViewModel.Register
                glyph: Theme.icons.pointOfSale
                text: "Caisse"
                enabled: page.viewModel.cashRegisterEnabled
                onClicked: page.viewModel.cashRegisterClicked()
            }
            Item {
                Layout.fillHeight: true
            }
            NavButton {
                objectName: "btnSettings"
                index: MainPageViewModel.Settings
                glyph: Theme.icons.settings
                text: "Paramètres"
                onClicked: page.viewModel.settingsClicked()
            }
            NavButton {
                objectName: "btnIdentifiedPerson"
                index: MainPageViewModel.SignIn
                glyph: page.viewModel.signedIn ? Theme.icons.logout : Theme.icons.login
                text: page.viewModel.currentUser
                // The name (or "Se connecter") is the sign-in button's label.
                labelName: "txtCurrentUser"
                onClicked: page.viewModel.identifyPersonClicked()
            }
        }
    }

    Rectangle {
        id: topBar
        objectName: "TopBar"
        visible: page.viewModel.topBarVisible
        anchors.left: navigationBar.right
        anchors.right: parent.right
        anchors.top: parent.top
        height: Theme.topBarHeight
        color: Theme.topBar

        PlainLabel {
            objectName: "txtRegisterName"
            anchors.left: parent.left
            anchors.leftMargin: Theme.margin
            anchors.verticalCenter: parent.verticalCenter
            text: page.viewModel.registerName
            font.pixelSize: Theme.fontLarge
            color: "#ffffff"
        }
    }

    // The content frame: the page the frame names, given its view model when it has one.
    Loader {
        id: content
        objectName: "ContentPage"
        anchors.left: navigationBar.right
        anchors.right: parent.right
        anchors.top: page.viewModel.topBarVisible ? topBar.bottom : parent.top
        anchors.bottom: parent.bottom

        function show() {
            if (page.frame.pageUrl.toString() === "")
                source = ""
            else if (page.frame.pageViewModel)
                setSource(page.frame.pageUrl, {"viewModel": page.frame.pageViewModel})
            else
                setSource(page.frame.pageUrl)
        }
        onStatusChanged: if (status === Loader.Error) page.frame.loadFailed()

        Connections {
            target: page.frame
            function onNavigated() { content.show() }
        }
    }

    // The general banner takes the top bar's place, so that a message kept over a navigation
    // leaves the new page's title in view; over a list that covers the top bar, it covers its top.
    NotificationBanner {
        objectName: "mainBanner"
        notification: Dialogs.mainNotification
        anchors.top: parent.top
        anchors.left: content.left
        anchors.right: content.right
        anchors.leftMargin: Theme.spacing
        anchors.rightMargin: Theme.spacing
    }
    NotificationBanner {
        objectName: "autoLogoutBanner"
        notification: Dialogs.autoLogoutNotification
        anchors.bottom: parent.bottom
        anchors.left: content.left
        anchors.right: content.right
        anchors.margins: Theme.spacing
    }

    // The scanner's focus sink: the order screen has the focus given to it while a barcode's
    // characters arrive, so that they are typed into no other control. It does nothing.
    Button {
        id: scanHack
        objectName: "scanHack"
        width: 1
        height: 1
        opacity: 0
        focusPolicy: Qt.StrongFocus
        activeFocusOnTab: false
    }
    Connections {
        target: page.viewModel
        function onScanSinkFocusRequested() { scanHack.forceActiveFocus() }
    }
}
