import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Till.Shell
import Till.Screens

// The item tiles of a search: as many 162 × 130 tiles as fit in the grid, the paging links, the
// page counter and the summary under them.
Item {
    id: page
    objectName: "ShowArticles"

    required property ShowArticlesVM viewModel

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacing

        Item {
            id: tileArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            onWidthChanged: Qt.callLater(report)
            onHeightChanged: Qt.callLater(report)
            function report() { page.viewModel.sizeChanged(width, height) }
            Component.onCompleted: Qt.callLater(report)

            GridView {
                id: tiles
                objectName: "articlesGrid"
                anchors.fill: parent
                interactive: false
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
                    onClicked: page.viewModel.tileClicked(index)
                    background: Rectangle {
                        radius: Theme.radius
                        color: tile.down ? Theme.buttonPressed : Theme.surface
                        border.color: Theme.border
                    }
                    contentItem: ColumnLayout {
                        spacing: 2
                        PlainLabel {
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
                            Layout.fillWidth: true
                            text: tile.no
                            elide: Text.ElideRight
                            color: Theme.secondaryText
                            font.pixelSize: Theme.fontSmall
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: tile.price.length > 0 ? tile.price : "Prix à saisir"
                            color: tile.price.length > 0 ? Theme.accent : Theme.warning
                            font.pixelSize: Theme.fontLarge
                            font.bold: true
                        }
                    }
                }
            }

            PlainLabel {
                objectName: "emptyPanel"
                anchors.centerIn: parent
                visible: page.viewModel.emptyVisible
                text: "Aucun article trouvé."
                color: Theme.secondaryText
                font.pixelSize: Theme.fontLarge
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.preferredHeight: Theme.touchTarget
            spacing: Theme.spacing

            BasicButton {
                objectName: "btnBack"
                Layout.preferredWidth: Theme.touchTarget + 16
                enabled: page.viewModel.backEnabled
                font.family: Theme.iconFont
                font.pixelSize: 26
                text: Theme.icons.back
                onClicked: page.viewModel.btnBack_Click()
            }
            PlainLabel {
                objectName: "pageNumber"
                text: page.viewModel.pageNumberText
                font.pixelSize: Theme.fontLarge
                color: Theme.text
            }
            PlainLabel {
                id: pageCountLabel
                objectName: "pageCount"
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
                Layout.preferredWidth: Theme.touchTarget + 16
                enabled: page.viewModel.forwardEnabled
                font.family: Theme.iconFont
                font.pixelSize: 26
                text: Theme.icons.forward
                onClicked: page.viewModel.btnForward_Click()
            }
            PlainLabel {
                objectName: "summary"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                text: page.viewModel.summary
                elide: Text.ElideLeft
                font.pixelSize: Theme.fontNormal
                color: Theme.secondaryText
            }
        }
    }
}
