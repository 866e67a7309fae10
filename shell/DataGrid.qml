import QtQuick
import QtQuick.Controls
import Till.Shell

// The list screens' data grid: a header of the visible columns (drag a header sideways to move
// its column, drag its right edge to resize it) over a TableView of the rows. A tap selects a
// row, a double tap activates it. The columns and cells come from a DataGridModel.
Item {
    id: grid

    required property DataGridModel model
    property int currentRow: -1
    // Whether a tap moves currentRow itself; off when currentRow is bound to a view model's
    // selection (which then follows rowClicked).
    property bool selectOnTap: true
    readonly property int rowHeight: Theme.touchTarget + 4
    signal rowClicked(int row)
    signal rowActivated(int row)
    // A tap on a cell, with the cell's place among the shown columns (after rowClicked).
    signal cellClicked(int row, int column)

    clip: true

    Flickable {
        id: headerFlick
        objectName: "gridHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        height: Theme.touchTarget
        contentWidth: Math.max(width, grid.model.totalWidth)
        contentX: table.contentX
        interactive: false
        clip: true

        Rectangle {
            width: headerFlick.contentWidth
            height: parent.height
            color: Theme.surface
            border.color: Theme.border
        }

        Row {
            id: headerRow
            height: parent.height
            Repeater {
                model: grid.model.header
                delegate: Item {
                    id: cell
                    required property int index
                    required property string text
                    required property double columnWidth
                    objectName: "header" + index
                    width: columnWidth
                    height: headerRow.height

                    Rectangle {
                        anchors.fill: parent
                        color: moveHandler.active ? Theme.selection : "transparent"
                    }
                    PlainLabel {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.spacing
                        anchors.rightMargin: Theme.spacing
                        verticalAlignment: Text.AlignVCenter
                        text: cell.text
                        font.pixelSize: Theme.fontNormal
                        font.bold: true
                        color: Theme.text
                        elide: Text.ElideRight
                    }
                    // Moving a column: the header (but its edge) dragged to the place of another.
                    Item {
                        anchors.fill: parent
                        anchors.rightMargin: 16
                        DragHandler {
                            id: moveHandler
                            target: null
                            yAxis.enabled: false
                            property double dropX: 0
                            onTranslationChanged: dropX = cell.x + centroid.pressPosition.x + translation.x
                            onActiveChanged: {
                                if (active) {
                                    dropX = cell.x + centroid.pressPosition.x
                                    return
                                }
                                let left = 0
                                for (let i = 0; i < grid.model.shownColumnCount; ++i) {
                                    const w = grid.model.columnWidth(i)
                                    if (dropX < left + w || i === grid.model.shownColumnCount - 1) {
                                        if (i !== cell.index) grid.model.moveColumn(cell.index, i)
                                        return
                                    }
                                    left += w
                                }
                            }
                        }
                    }
                    // Resizing a column: its right edge dragged.
                    Rectangle {
                        objectName: "resize" + cell.index
                        anchors.right: parent.right
                        width: 16
                        height: parent.height
                        color: "transparent"
                        Rectangle {
                            anchors.right: parent.right
                            width: 1
                            height: parent.height
                            color: Theme.border
                        }
                        DragHandler {
                            id: resizeHandler
                            target: null
                            yAxis.enabled: false
                            property double startWidth: 0
                            property int column: -1
                            onActiveChanged: if (active) { startWidth = cell.columnWidth; column = cell.index }
                            onTranslationChanged: if (active) grid.model.resizeColumn(column, startWidth + translation.x)
                        }
                    }
                }
            }
        }
    }

    TableView {
        id: table
        objectName: "gridTable"
        anchors.top: headerFlick.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        model: grid.model
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        columnWidthProvider: function (column) { return grid.model.columnWidth(column) }
        rowHeightProvider: function () { return grid.rowHeight }
        ScrollBar.vertical: ScrollBar { policy: table.contentHeight > table.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
        // Columns wider than the screen (a small one, or columns widened by hand): the bar stays
        // in sight, wide enough for a finger, and the last row clears it.
        readonly property bool tooWide: grid.model.totalWidth > width
        bottomMargin: tooWide ? horizontalBar.height : 0
        ScrollBar.horizontal: ScrollBar {
            id: horizontalBar
            objectName: "gridHorizontalScrollBar"
            implicitHeight: 2 * Theme.spacing
            policy: table.tooWide ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        Connections {
            target: grid.model
            function onColumnsChanged() { table.forceLayout() }
        }

        delegate: Rectangle {
            id: gridCell
            required property int row
            required property int column
            required property var display
            objectName: "cell_" + row + "_" + column
            implicitHeight: grid.rowHeight
            color: row === grid.currentRow ? Theme.selection : (row % 2 === 0 ? Theme.background : Theme.surface)
            PlainLabel {
                anchors.fill: parent
                anchors.leftMargin: Theme.spacing
                anchors.rightMargin: Theme.spacing
                verticalAlignment: Text.AlignVCenter
                text: gridCell.display === undefined || gridCell.display === null ? "" : gridCell.display
                font.pixelSize: Theme.fontNormal
                color: Theme.text
                elide: Text.ElideRight
            }
            TapHandler {
                onTapped: {
                    if (grid.selectOnTap) grid.currentRow = gridCell.row
                    grid.rowClicked(gridCell.row)
                    grid.cellClicked(gridCell.row, gridCell.column)
                }
                onDoubleTapped: {
                    if (grid.selectOnTap) grid.currentRow = gridCell.row
                    grid.rowActivated(gridCell.row)
                }
            }
        }
    }
}
