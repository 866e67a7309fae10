import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Till.Shell
import Till.Register

// The home dashboard. Signed out: a welcome. Signed in: the opening or closing button and the
// cash in the register, then the pivot of the statistics views the salesperson may see (own,
// register), each with today's four figures against yesterday, the month's best sellers, the
// last ticket and the revenue chart of six months.
Page {
    id: page
    objectName: "HomePage"

    required property HomePageVM viewModel

    background: Rectangle {
        color: Theme.surface
    }

    // One of the day's figures: its title, its value and the change against yesterday.
    component FigureTile: Rectangle {
        id: tile
        property string title
        property string value
        property string rate
        property color rateColor
        property string valueName
        property string rateName
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: tileColumn.implicitHeight + 2 * Theme.margin
        radius: Theme.radius
        color: Theme.background
        border.color: Theme.border

        ColumnLayout {
            id: tileColumn
            anchors.fill: parent
            anchors.margins: Theme.margin
            spacing: 2
            PlainLabel {
                text: tile.title
                color: Theme.secondaryText
                font.pixelSize: Theme.fontNormal
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            PlainLabel {
                objectName: tile.valueName
                text: tile.value
                color: Theme.text
                font.pixelSize: Theme.fontHuge
                font.bold: true
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            PlainLabel {
                objectName: tile.rateName
                text: tile.rate
                color: tile.rateColor
                font.pixelSize: Theme.fontLarge
                font.bold: true
                Layout.fillWidth: true
                // The line keeps its height when there is no change to show.
                Layout.preferredHeight: Theme.fontLarge + 6
            }
        }
    }

    // A titled list of rows: a description, a quantity and an amount.
    component RowsCard: Rectangle {
        id: card
        property string title
        property string emptyText
        property var rows
        property string listName
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: Theme.radius
        color: Theme.background
        border.color: Theme.border

        PlainLabel {
            id: cardTitle
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Theme.margin
            text: card.title
            color: Theme.text
            font.pixelSize: Theme.fontLarge
            font.bold: true
            elide: Text.ElideRight
        }
        ListView {
            id: list
            objectName: card.listName
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: cardTitle.bottom
            anchors.bottom: parent.bottom
            anchors.margins: Theme.margin
            anchors.topMargin: Theme.spacing
            clip: true
            model: card.rows
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                required property int index
                required property string title
                required property string detail
                required property string amount
                width: ListView.view.width
                // A name too long for its column takes a second line rather than being cut.
                height: Math.max(36, rowTitle.implicitHeight + 12)
                Rectangle {
                    anchors.fill: parent
                    color: index % 2 === 0 ? Theme.surface : Theme.background
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.spacing
                    anchors.rightMargin: Theme.spacing
                    spacing: Theme.spacing
                    PlainLabel {
                        id: rowTitle
                        objectName: "rowTitle"
                        text: title
                        color: Theme.text
                        font.pixelSize: Theme.fontNormal
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    PlainLabel {
                        text: "× " + detail
                        color: Theme.secondaryText
                        font.pixelSize: Theme.fontNormal
                    }
                    PlainLabel {
                        text: amount
                        color: Theme.text
                        font.pixelSize: Theme.fontNormal
                        horizontalAlignment: Text.AlignRight
                        Layout.minimumWidth: 90
                    }
                }
            }
        }
        PlainLabel {
            anchors.centerIn: list
            visible: list.count === 0
            text: card.emptyText
            color: Theme.secondaryText
            font.pixelSize: Theme.fontNormal
        }
    }

    // The revenue chart in its border; the view model lays it out for the border's size.
    component ChartCard: Rectangle {
        id: chartCard
        property RevenueChart chart
        property string suffix
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: Theme.radius
        color: Theme.background
        border.color: Theme.border

        PlainLabel {
            id: chartTitle
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Theme.margin
            text: "Chiffre d'affaires des six derniers mois"
            color: Theme.text
            font.pixelSize: Theme.fontLarge
            font.bold: true
            elide: Text.ElideRight
        }
        Item {
            id: chartBorder
            objectName: "borderCanvas" + chartCard.suffix
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: chartTitle.bottom
            anchors.bottom: parent.bottom
            anchors.topMargin: Theme.spacing

            Binding {
                target: chartCard.chart
                property: "borderWidth"
                value: chartBorder.width
            }
            Binding {
                target: chartCard.chart
                property: "borderHeight"
                value: chartBorder.height
            }

            Item {
                objectName: "chartCanvas" + chartCard.suffix
                x: 25
                y: 25
                width: chartCard.chart.canvasWidth
                height: chartCard.chart.canvasHeight

                Repeater {
                    model: chartCard.chart.bars
                    delegate: Rectangle {
                        required property real barX
                        required property real barY
                        required property real barWidth
                        required property real barHeight
                        x: barX
                        y: barY
                        width: barWidth
                        height: barHeight
                        color: chartCard.chart.barColor
                    }
                }
                Repeater {
                    model: chartCard.chart.lines
                    delegate: Shape {
                        id: gridLine
                        required property real x1
                        required property real x2
                        required property real lineY
                        required property color strokeColor
                        required property bool dashed
                        ShapePath {
                            strokeColor: gridLine.strokeColor
                            strokeWidth: 1
                            fillColor: "transparent"
                            strokeStyle: gridLine.dashed ? ShapePath.DashLine : ShapePath.SolidLine
                            dashPattern: [6, 1]
                            startX: gridLine.x1
                            startY: gridLine.lineY
                            PathLine {
                                x: gridLine.x2
                                y: gridLine.lineY
                            }
                        }
                    }
                }
                Repeater {
                    model: chartCard.chart.labels
                    delegate: PlainLabel {
                        required property string caption
                        required property real labelX
                        required property real labelY
                        required property bool bold
                        required property color textColor
                        x: labelX
                        y: labelY
                        text: caption
                        font.pixelSize: 12
                        font.bold: bold
                        color: textColor
                    }
                }
            }
        }
    }

    // One statistics view: the four figures, then the best sellers and the last ticket beside the
    // chart.
    component StatsView: ColumnLayout {
        id: view
        property string suffix
        property int customers
        property string customersRate
        property color customersColor
        property int orders
        property string ordersRate
        property color ordersColor
        property string items
        property string itemsRate
        property color itemsColor
        property string average
        property string averageRate
        property color averageColor
        property var bestSellers
        property var lastLines
        property RevenueChart chart
        spacing: Theme.margin

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.margin
            FigureTile {
                title: "Nouveaux clients"
                value: view.customers
                rate: view.customersRate
                rateColor: view.customersColor
                valueName: "fig1" + view.suffix
                rateName: "figRates1" + view.suffix
            }
            FigureTile {
                title: "Tickets"
                value: view.orders
                rate: view.ordersRate
                rateColor: view.ordersColor
                valueName: "fig2" + view.suffix
                rateName: "figRates2" + view.suffix
            }
            FigureTile {
                title: "Articles vendus"
                value: view.items
                rate: view.itemsRate
                rateColor: view.itemsColor
                valueName: "fig3" + view.suffix
                rateName: "figRates3" + view.suffix
            }
            FigureTile {
                title: "Panier moyen"
                value: view.average
                rate: view.averageRate
                rateColor: view.averageColor
                valueName: "fig4" + view.suffix
                rateName: "figRates4" + view.suffix
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.margin
            ColumnLayout {
                Layout.fillHeight: true
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                spacing: Theme.margin
                RowsCard {
                    title: "Meilleures ventes du mois"
                    emptyText: "Aucune vente ce mois-ci"
                    rows: view.bestSellers
                    listName: "MonthBestSellingList" + view.suffix
                }
                RowsCard {
                    title: "Dernier ticket"
                    emptyText: "Aucun ticket"
                    rows: view.lastLines
                    listName: "LastSoldItems" + view.suffix
                }
            }
            ChartCard {
                Layout.preferredWidth: 3
                chart: view.chart
                suffix: view.suffix
            }
        }
    }

    Item {
        id: gridMain
        objectName: "gridMain"
        anchors.fill: parent
        anchors.margins: Theme.margin

        ColumnLayout {
            id: gridNotLoggedContent
            objectName: "gridNotLoggedContent"
            visible: !page.viewModel.signedIn
            anchors.centerIn: parent
            width: Math.min(parent.width, 640)
            spacing: Theme.margin

            PlainLabel {
                objectName: "welcomeTitle"
                text: "Bienvenue"
                color: Theme.text
                font.pixelSize: Theme.fontHuge
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
            }
            PlainLabel {
                objectName: "welcomeRegister"
                visible: text !== ""
                text: page.viewModel.registerName
                color: Theme.secondaryText
                font.pixelSize: Theme.fontLarge
                Layout.alignment: Qt.AlignHCenter
            }
            PlainLabel {
                objectName: "welcomeMessage"
                text: "Appuyez sur « Se connecter » pour commencer."
                color: Theme.text
                font.pixelSize: Theme.fontLarge
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            id: gridLoggedContent
            objectName: "gridLoggedContent"
            visible: page.viewModel.signedIn
            anchors.fill: parent
            spacing: Theme.margin

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.margin

                BasicButton {
                    objectName: "btnOpening"
                    visible: page.viewModel.openingVisible
                    text: "Ouvrir la caisse"
                    font.pixelSize: Theme.fontLarge
                    font.bold: true
                    Layout.preferredHeight: 64
                    Layout.minimumWidth: 240
                    onClicked: page.viewModel.btnOpening_Click()
                }
                BasicButton {
                    objectName: "btnClosing"
                    visible: page.viewModel.closingVisible
                    text: "Clôturer la caisse"
                    font.pixelSize: Theme.fontLarge
                    font.bold: true
                    Layout.preferredHeight: 64
                    Layout.minimumWidth: 240
                    onClicked: page.viewModel.btnClosing_Click()
                }
                PlainLabel {
                    objectName: "salespersonName"
                    text: page.viewModel.salespersonName
                    color: Theme.secondaryText
                    font.pixelSize: Theme.fontLarge
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                }
                ColumnLayout {
                    spacing: 0
                    PlainLabel {
                        text: "Montant en caisse"
                        color: Theme.secondaryText
                        font.pixelSize: Theme.fontNormal
                        Layout.alignment: Qt.AlignRight
                    }
                    PlainLabel {
                        objectName: "tbCRTotalAmount"
                        text: page.viewModel.crTotalAmount
                        color: Theme.text
                        font.pixelSize: Theme.fontTitle
                        font.bold: true
                        Layout.alignment: Qt.AlignRight
                    }
                }
            }

            // The pivot's headers: the views of the rights held.
            RowLayout {
                objectName: "pvStats"
                visible: page.viewModel.statsVisibility
                Layout.fillWidth: true
                spacing: 0
                Repeater {
                    model: page.viewModel.pivotItems
                    delegate: AbstractButton {
                        id: header
                        required property string key
                        required property string title
                        required property string name
                        readonly property bool current: page.viewModel.currentPivot === key
                        objectName: name
                        implicitWidth: headerLabel.implicitWidth + 2 * Theme.margin
                        implicitHeight: Theme.touchTarget
                        onClicked: page.viewModel.selectPivot(key)
                        contentItem: PlainLabel {
                            id: headerLabel
                            text: header.title
                            color: header.current ? Theme.text : Theme.secondaryText
                            font.pixelSize: Theme.fontLarge
                            font.bold: header.current
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            color: "transparent"
                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 3
                                color: header.current ? Theme.accent : "transparent"
                            }
                        }
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
            }

            StatsView {
                objectName: "pviMyStatsContent"
                visible: page.viewModel.myStatsShown
                Layout.fillWidth: true
                Layout.fillHeight: true
                suffix: ""
                customers: page.viewModel.totalNewCustomers
                customersRate: page.viewModel.totalNewCustomersRateStr
                customersColor: page.viewModel.totalNewCustomersRateColor
                orders: page.viewModel.totalNewOrders
                ordersRate: page.viewModel.totalNewOrdersRateStr
                ordersColor: page.viewModel.totalNewOrdersRateColor
                items: page.viewModel.totalSoldItemsText
                itemsRate: page.viewModel.totalSoldItemsRateStr
                itemsColor: page.viewModel.totalSoldItemsRateColor
                average: page.viewModel.totalAmount
                averageRate: page.viewModel.totalAmountRateStr
                averageColor: page.viewModel.totalAmountRateColor
                bestSellers: page.viewModel.monthBestSellingList
                lastLines: page.viewModel.lastSoldItems
                chart: page.viewModel.chart
            }
            StatsView {
                objectName: "pviCRStatsContent"
                visible: page.viewModel.crStatsShown
                Layout.fillWidth: true
                Layout.fillHeight: true
                suffix: "Caisse"
                customers: page.viewModel.totalNewCustomersCaisse
                customersRate: page.viewModel.totalNewCustomersCaisseRateStr
                customersColor: page.viewModel.totalNewCustomersCaisseRateColor
                orders: page.viewModel.totalNewOrdersCaisse
                ordersRate: page.viewModel.totalNewOrdersCaisseRateStr
                ordersColor: page.viewModel.totalNewOrdersCaisseRateColor
                items: page.viewModel.totalSoldItemsCaisseText
                itemsRate: page.viewModel.totalSoldItemsCaisseRateStr
                itemsColor: page.viewModel.totalSoldItemsCaisseRateColor
                average: page.viewModel.totalAmountCaisse
                averageRate: page.viewModel.totalAmountCaisseRateStr
                averageColor: page.viewModel.totalAmountCaisseRateColor
                bestSellers: page.viewModel.monthBestSellingListCaisse
                lastLines: page.viewModel.lastSoldItemsCaisse
                chart: page.viewModel.chartCaisse
            }

            PlainLabel {
                objectName: "MyStatsNoPermissionText"
                visible: !page.viewModel.statsVisibility
                text: page.viewModel.myStatsNoPermissionText
                color: Theme.secondaryText
                font.pixelSize: Theme.fontLarge
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.fillHeight: true
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
