import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The item browser: the search box, as many 162 × 130 item tiles as fit, the paging buttons with
// the page number and count, and the information text. A tile opens the item's card.
Page {
    id: page
    objectName: "ArticleStockPage"

    required property ArticleStockPageVM viewModel

    background: Rectangle { color: Theme.background }

    // The focus goes to the search box once the page is shown.
    Component.onCompleted: searchInput.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.margin
        spacing: Theme.spacing

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.margin
            PlainLabel {
                objectName: "pageTitle"
                text: "Articles"
                font.pixelSize: Theme.fontTitle
                font.bold: true
                color: Theme.text
            }
            Item { Layout.fillWidth: true }
            PlainLabel {
                text: Theme.icons.search
                font.family: Theme.iconFont
                font.pixelSize: 28
                color: Theme.secondaryText
            }
            TextField {
                id: searchInput
                objectName: "SearchInput"
                Layout.preferredWidth: Math.max(300, page.width * 0.3)
                Layout.preferredHeight: Theme.touchTarget
                font.pixelSize: Theme.fontLarge
                placeholderText: "Rechercher un article"
                // The view model owns the text: QML shows it and reports what is typed.
                text: page.viewModel.searchText
                onTextEdited: page.viewModel.SearchInput_TextChanging(text)
            }
        }

        Item {
            id: tileArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            onWidthChanged: Qt.callLater(report)
            onHeightChanged: Qt.callLater(report)
            function report() { page.viewModel.ArticleStockPage_SizeChanged(width, height) }
            Component.onCompleted: Qt.callLater(report)

            GridView {
                id: tiles
                objectName: "ArticlesGrid"
                anchors.fill: parent
                interactive: false
                clip: true
                cellWidth: page.viewModel.tileWidth
                cellHeight: page.viewModel.tileHeight
                model: page.viewModel.articles
                delegate: AbstractButton {
                    id: tile
                    required property int index
                    required property string no
                    required property string description
                    required property string price
                    objectName: "tile" + index
                    width: tiles.cellWidth - 6
                    height: tiles.cellHeight - 6
                    padding: 8
                    onClicked: page.viewModel.ArticlesGrid_ItemClick(index)
                    background: Rectangle {
                        radius: Theme.radius
                        color: tile.down ? Theme.buttonPressed : Theme.surface
                        border.color: Theme.border
                    }
                    contentItem: ColumnLayout {
                        spacing: 2
                        PlainLabel {
                            objectName: "tileDescription"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            text: tile.description
                            wrapMode: Text.WordWrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: Theme.fontNormal
                            font.bold: true
                        }
                        PlainLabel {
                            objectName: "tileNo"
                            Layout.fillWidth: true
                            text: tile.no
                            elide: Text.ElideRight
                            color: Theme.secondaryText
                            font.pixelSize: Theme.fontSmall
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: tile.price
                            color: Theme.accent
                            font.pixelSize: Theme.fontLarge
                            font.bold: true
                        }
                    }
                }
            }

            // No item: the empty page.
            ColumnLayout {
                objectName: "EmptyPage"
                anchors.centerIn: parent
                visible: page.viewModel.emptyVisible
                spacing: Theme.spacing
                PlainLabel {
                    Layout.alignment: Qt.AlignHCenter
                    text: Theme.icons.inventory
                    font.family: Theme.iconFont
                    font.pixelSize: 64
                    color: Theme.secondaryText
                }
                PlainLabel {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Aucun article trouvé."
                    color: Theme.secondaryText
                    font.pixelSize: Theme.fontLarge
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.touchTarget
            spacing: Theme.spacing

            BasicButton {
                objectName: "btnBack"
                Layout.preferredWidth: Theme.touchTarget + 24
                Layout.preferredHeight: Theme.touchTarget
                enabled: page.viewModel.backEnabled
                font.family: Theme.iconFont
                font.pixelSize: 26
                text: Theme.icons.back
                onClicked: page.viewModel.btnBack_Click()
            }
            PlainLabel {
                objectName: "txtPageNumber"
                text: page.viewModel.pageNumberText
                font.pixelSize: Theme.fontLarge
                color: Theme.text
            }
            PlainLabel {
                id: pageCountLabel
                objectName: "txtPageCount"
                // As wide as a count of four figures, so that the forward link stays in place
                // when the count of a long list arrives after its first page.
                Layout.minimumWidth: countWidth.advanceWidth
                text: page.viewModel.pageCountText
                font.pixelSize: Theme.fontLarge
                color: Theme.text
                TextMetrics {
                    id: countWidth
                    font: pageCountLabel.font
                    text: " / 0000"
                }
            }
            BasicButton {
                objectName: "btnForward"
                Layout.preferredWidth: Theme.touchTarget + 24
                Layout.preferredHeight: Theme.touchTarget
                enabled: page.viewModel.forwardEnabled
                font.family: Theme.iconFont
                font.pixelSize: 26
                text: Theme.icons.forward
                onClicked: page.viewModel.btnForward_Click()
            }
            PlainLabel {
                objectName: "txtInformation"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                text: page.viewModel.informationText
                elide: Text.ElideLeft
                font.pixelSize: Theme.fontNormal
                color: Theme.secondaryText
            }
        }
    }
}
