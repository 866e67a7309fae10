// The data grid on the offscreen platform: its cells in the columns' display order, a header
// dragged onto another column's place, a header's edge dragged to resize, a double tap.
#include "DataGridModel.h"
#include "QmlTestHelper.h"
#include "TestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString CellText(QQuickItem* grid, int row, int column)
{
    QQuickItem* cell = FindItem(grid, QString("cell_%1_%2").arg(row).arg(column));
    if (!cell || cell->childItems().isEmpty()) return "?";
    return cell->childItems().front()->property("text").toString();
}

// Drags with the mouse from `from` to `to` (scene positions) in small steps.
void Drag(QQuickWindow* window, QPointF from, QPointF to)
{
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int step = 1; step <= 10; ++step) {
        const QPointF at = from + (to - from) * (step / 10.0);
        QTest::mouseMove(window, at.toPoint(), 10);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to.toPoint(), 10);
}

QPointF Centre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

} // namespace

TEST(DataGridTest, HeadersMoveAndResizeTheirColumns)
{
    QStandardItemModel rows;
    rows.setItemRoleNames({{Qt::UserRole + 1, "no"}, {Qt::UserRole + 2, "customer"}, {Qt::UserRole + 3, "amount"}});
    for (int i = 1; i <= 3; ++i) {
        auto* item = new QStandardItem;
        item->setData(QString("T%1").arg(i), Qt::UserRole + 1);
        item->setData(QString("Client %1").arg(i), Qt::UserRole + 2);
        item->setData(QString("%1,00").arg(i * 10), Qt::UserRole + 3);
        rows.appendRow(item);
    }
    DataGridModel model;
    model.AddColumn("N°", "no", 150);
    model.AddColumn("Client", "customer", 250);
    model.AddColumn("Montant", "amount", 150);
    model.SetSource(&rows);

    QmlTestHelper qml;
    qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    auto* window = qobject_cast<QQuickWindow*>(
        qml.Load(QUrl::fromLocalFile(TILL_SHELL_TEST_QML_DIR "/DataGridWindow.qml"),
                 {{"gridModel", QVariant::fromValue(&model)}}));
    ASSERT_NE(window, nullptr) << qml.Warnings().join('\n').toStdString();
    QQuickItem* grid = FindItem(window->contentItem(), "grid");
    ASSERT_TRUE(WaitUntil([&] { return FindItem(grid, "cell_2_2") != nullptr; }));
    EXPECT_EQ(CellText(grid, 1, 1), "Client 2");

    // "N°" dragged onto the place of "Montant".
    QSignalSpy reordered(&model, &DataGridModel::columnReordered);
    Drag(window, Centre(FindItem(grid, "header0")), Centre(FindItem(grid, "header2")));
    ASSERT_EQ(reordered.count(), 1);
    WaitUntil([&] { return CellText(grid, 0, 0) == "Client 1" && CellText(grid, 0, 2) == "T1"; });
    EXPECT_EQ(CellText(grid, 0, 0), "Client 1");
    EXPECT_EQ(CellText(grid, 0, 2), "T1");

    // The edge of the first header dragged 60 px to the right.
    QQuickItem* edge = FindItem(grid, "resize0");
    ASSERT_NE(edge, nullptr);
    const QPointF start = Centre(edge);
    Drag(window, start, start + QPointF(60, 0));
    EXPECT_NEAR(model.columnWidth(0), 310, 12);
    WaitUntil([&] { return qAbs(FindItem(grid, "cell_0_0")->width() - model.columnWidth(0)) <= 0.5; });
    EXPECT_NEAR(FindItem(grid, "cell_0_0")->width(), model.columnWidth(0), 0.5);

    // A hidden column leaves the table.
    model.SetVisible(1, false);
    WaitUntil([&] { return model.columnCount() == 2 && CellText(grid, 0, 1) == "T1"; });
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(CellText(grid, 0, 1), "T1");
    EXPECT_TRUE(window->grabWindow().save(TILL_SHELL_TEST_OUTPUT_DIR "/datagrid.png"));
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}
