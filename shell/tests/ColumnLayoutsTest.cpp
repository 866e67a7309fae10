// The column layouts of the list grids: what a first visit stores, what a load applies, the
// layout shared by the lists of one kind, and the column chooser.
#include "ColumnLayouts.h"

#include "ShellTestFixture.h"
#include "TestSupport.h"

#include <QStandardItemModel>

namespace {

using K = ColumnDisplayTypes;

class ColumnLayoutsTest : public ShellTest {
protected:
    static std::unique_ptr<DataGridModel> Grid(int columns = 4)
    {
        auto grid = std::make_unique<DataGridModel>();
        const char* names[] = {"N°", "Date", "Client", "Montant", "Etat"};
        for (int i = 0; i < columns; ++i) grid->AddColumn(names[i], QByteArray("role") + char('a' + i), 100 + 10 * i);
        return grid;
    }
    // The shown columns by header, with their widths: "Date:110 N°:100".
    static QString Shown(const DataGridModel& grid)
    {
        QStringList shown;
        for (int s = 0; s < grid.ShownColumnCount(); ++s) {
            const auto& column = grid.Column(grid.ShownColumn(s));
            shown << column.header + ":" + QString::number(column.width);
        }
        return shown.join(' ');
    }
    // The stored records of a kind: "PK=display/visible/width".
    static QString Stored(K kind)
    {
        QStringList rows;
        auto records = ColumnDisplay::GetColumnDisplay(kind);
        std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a->PK < b->PK; });
        for (const auto& r : records)
            rows << QString("%1=%2/%3/%4").arg(r->PK).arg(r->DisplayIndex).arg(r->Visibility ? "v" : "h").arg(r->Width);
        return rows.join(' ');
    }
};

} // namespace

TEST_F(ColumnLayoutsTest, AFirstVisitStoresTheGridAndALoadRestoresIt)
{
    auto grid = Grid();
    RunTask(ColumnDisplayLayouts::LoadColumnsState(K::Receipt, *grid));
    EXPECT_EQ(Stored(K::Receipt), "0Receipt=0/v/100 1Receipt=1/v/110 2Receipt=2/v/120 3Receipt=3/v/130");

    // The user moves "Montant" to the front, narrows "Date" and the page saves.
    grid->moveColumn(3, 0);
    grid->resizeColumn(2, 90); // "Date" is now shown third
    grid->SetVisible(2, false);
    ColumnDisplayLayouts::SaveColumnsState(K::Receipt, *grid);
    EXPECT_EQ(Stored(K::Receipt), "0Receipt=1/v/100 1Receipt=2/v/90 2Receipt=3/h/120 3Receipt=0/v/130");

    // Another list of the same kind takes the layout at its next load; other kinds do not.
    auto quotes = Grid();
    RunTask(ColumnDisplayLayouts::LoadColumnsState(K::Receipt, *quotes));
    EXPECT_EQ(Shown(*quotes), "Montant:130 N°:100 Date:90");
    auto entries = Grid();
    RunTask(ColumnDisplayLayouts::LoadColumnsState(K::Entry, *entries));
    EXPECT_EQ(Shown(*entries), "N°:100 Date:110 Client:120 Montant:130");
}

TEST_F(ColumnLayoutsTest, ALoadAppliesWhatFitsAndReplacesWhatDoesNot)
{
    // Fewer records than columns: applied; the column without a record keeps its place.
    auto three = Grid(3);
    RunTask(ColumnDisplayLayouts::LoadColumnsState(K::Contact, *three));
    three->moveColumn(0, 2);
    ColumnDisplayLayouts::SaveColumnsState(K::Contact, *three);
    auto five = Grid(5);
    RunTask(ColumnDisplayLayouts::LoadColumnsState(K::Contact, *five));
    EXPECT_EQ(Shown(*five), "Date:110 Client:120 N°:100 Montant:130 Etat:140");
    EXPECT_EQ(ColumnDisplay::GetColumnDisplay(K::Contact).size(), 3u); // nothing stored

    // More records than columns: the grid's layout replaces them.
    auto two = Grid(2);
    RunTask(ColumnDisplayLayouts::LoadColumnsState(K::Contact, *two));
    EXPECT_EQ(Shown(*two), "N°:100 Date:110");
    EXPECT_EQ(Stored(K::Contact), "0Contact=0/v/100 1Contact=1/v/110");

    RunTask(ColumnDisplayLayouts::Delete());
    EXPECT_TRUE(ColumnDisplay::GetColumnDisplay(K::Contact).empty());
}

TEST_F(ColumnLayoutsTest, TheChooserReordersHidesAndStoresWithoutWidths)
{
    auto grid = Grid(3);
    RunTask(ColumnDisplayLayouts::LoadColumnsState(K::Receipt, *grid));
    ColumnsDisplayDialogVM vm("Choisir les colonnes", ColumnVisibility::GetColumnsVisibilities(*grid));
    EXPECT_EQ(vm.ColumnNames(), QStringList({"N°", "Date", "Client"}));
    vm.moveRow(2, 0); // the third row dragged to the top
    vm.setVisibility(2, false);
    const auto rows = vm.ColumnVisibilityList();
    const std::vector<ColumnVisibility> expected{{0, 2, "Client", true}, {1, 0, "N°", true}, {2, 1, "Date", false}};
    EXPECT_EQ(rows, expected);

    ColumnVisibility::SetColumnsVisibilities(*grid, rows, K::Receipt);
    EXPECT_EQ(Shown(*grid), "Client:120 N°:100");
    EXPECT_EQ(Stored(K::Receipt), "0Receipt=1/v/0 1Receipt=2/h/0 2Receipt=0/v/0");
    auto next = Grid(3);
    RunTask(ColumnDisplayLayouts::LoadColumnsState(K::Receipt, *next));
    EXPECT_EQ(Shown(*next), "Client:120 N°:100"); // hidden again, widths as defined

    // Validated, the dialog hands its rows back; closed, nothing.
    fake->Answer(ContentDialogResult::Primary);
    EXPECT_EQ(RunTask(Tools::ShowColumnsDisplayDialog("Choisir les colonnes", rows)), std::optional(rows));
    EXPECT_EQ(fake->shown.back()->request.kind, ContentDialogTypes::columns);
    fake->Answer(ContentDialogResult::None);
    EXPECT_EQ(RunTask(Tools::ShowColumnsDisplayDialog("Choisir les colonnes", rows)), std::nullopt);
}

TEST_F(ColumnLayoutsTest, TheTableShowsTheVisibleColumnsInDisplayOrder)
{
    QStandardItemModel rows;
    rows.setItemRoleNames({{Qt::UserRole + 1, "rolea"}, {Qt::UserRole + 2, "roleb"}, {Qt::UserRole + 3, "rolec"}});
    for (const char* no : {"T1", "T2"}) {
        auto* item = new QStandardItem;
        item->setData(QString(no), Qt::UserRole + 1);
        item->setData(QString(no) + "-date", Qt::UserRole + 2);
        item->setData(QString(no) + "-client", Qt::UserRole + 3);
        rows.appendRow(item);
    }
    auto grid = Grid(3);
    grid->SetSource(&rows);
    grid->moveColumn(2, 0);
    grid->SetVisible(1, false);
    ASSERT_EQ(grid->rowCount(), 2);
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->data(grid->index(1, 0), Qt::DisplayRole).toString(), "T2-client");
    EXPECT_EQ(grid->data(grid->index(1, 1), Qt::DisplayRole).toString(), "T2");
    rows.removeRow(0);
    EXPECT_EQ(grid->rowCount(), 1);
}
