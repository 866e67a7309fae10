import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Register

// The register page: the tabs the salesperson may use (withdrawal, deposit, cash count,
// operations log) over the page of the tab chosen. Tabs are chosen by identity through the view
// model, which also gives the keyboard to the keypad of the tab shown.
Page {
    id: page
    objectName: "CashRegisterPage"

    required property CashRegisterPageVM viewModel

    background: Rectangle { color: Theme.surface }

    readonly property var tabNames: ({
        [CashRegisterTabs.Withdrawal]: "tabWithdrawal",
        [CashRegisterTabs.Deposit]: "tabDeposit",
        [CashRegisterTabs.Count]: "tabCount",
        [CashRegisterTabs.Log]: "tabLog"
    })

    // The keypad of the tab shown takes the keyboard.
    function focusTab() {
        if (viewModel.currentTab === CashRegisterTabs.Withdrawal && withdrawLoader.item) withdrawLoader.item.focusKeypad()
        else if (viewModel.currentTab === CashRegisterTabs.Deposit && depositLoader.item) depositLoader.item.focusKeypad()
        else content.forceActiveFocus()
    }
    Connections {
        target: page.viewModel
        function onCurrentTabChanged() { page.focusTab() }
    }
    Component.onCompleted: Qt.callLater(page.focusTab)

    header: TabBar {
        id: tabBar
        objectName: "pvCashDrawer"
        currentIndex: page.viewModel.tabs.indexOf(page.viewModel.currentTab)
        background: Rectangle { color: Theme.background; border.color: Theme.border }
        Repeater {
            model: page.viewModel.tabs.length
            delegate: TabButton {
                id: tab
                required property int index
                readonly property int tabId: page.viewModel.tabs[index]
                objectName: page.tabNames[tabId]
                text: page.viewModel.tabTitles[index]
                focusPolicy: Qt.NoFocus
                implicitHeight: Theme.touchTarget + 8
                font.pixelSize: Theme.fontLarge
                onClicked: page.viewModel.selectTab(tabId)
                contentItem: PlainLabel {
                    text: tab.text
                    font: tab.font
                    color: tab.checked ? Theme.accent : Theme.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    color: tab.checked ? Theme.selection : (tab.down ? Theme.buttonPressed : Theme.background)
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 4
                        color: tab.checked ? Theme.accent : "transparent"
                    }
                }
            }
        }
    }

    FocusScope {
        id: content
        anchors.fill: parent
        anchors.margins: Theme.margin

        Loader {
            id: withdrawLoader
            objectName: "WithdrawFrame"
            anchors.fill: parent
            active: page.viewModel.withdrawalpage !== null
            visible: page.viewModel.currentTab === CashRegisterTabs.Withdrawal
            sourceComponent: WithdrawalOrDepositPage { viewModel: page.viewModel.withdrawalpage }
        }
        Loader {
            id: depositLoader
            objectName: "DepositFrame"
            anchors.fill: parent
            active: page.viewModel.depositpage !== null
            visible: page.viewModel.currentTab === CashRegisterTabs.Deposit
            sourceComponent: WithdrawalOrDepositPage { viewModel: page.viewModel.depositpage }
        }
        Rectangle {
            objectName: "ControlCRFrame"
            anchors.fill: parent
            visible: page.viewModel.currentTab === CashRegisterTabs.Count
            radius: Theme.radius
            color: Theme.background
            border.color: Theme.border
            ScrollView {
                anchors.fill: parent
                anchors.margins: Theme.margin
                contentWidth: availableWidth
                clip: true
                CashRegisterControlView {
                    viewModel: page.viewModel.cashregistercontrolpage.cashRegisterControl
                    confirmVisible: false
                    width: parent.width
                }
            }
        }
        OperationsLogPage {
            objectName: "HistoryFrame"
            anchors.fill: parent
            visible: page.viewModel.currentTab === CashRegisterTabs.Log
            viewModel: page.viewModel.operationslogpage
        }
    }
}
