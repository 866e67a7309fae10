/*
 * Moves column order, visibility and width between a grid, its stored records and the column
 * chooser. Loading either applies the records or, when they do not fit the grid, replaces them
 * with the grid's present layout. The chooser edits a separate list of rows, so the grid changes
 * only when the caller hands the returned rows to SetColumnsVisibilities. Columns are identified
 * throughout by their index in the grid's collection, which stays the same when the display order
 * changes.
 */
#include "ColumnLayouts.h"

#include "ORCRealmConfig.h"
#include "Query.h"
#include "ToolsDialogs.h"

#include <QPointer>

#include <algorithm>

namespace ColumnDisplayLayouts {

namespace {

// The record is tied to the collection index `i`; the display index is only one of the stored
// values, so a reordered column still finds its record.
void StoreColumn(ColumnDisplayTypes kind, const DataGridModel& grid, int i)
{
    const auto& column = grid.Column(i);
    ColumnDisplay::Store(i, column.displayIndex, column.visible, column.width, kind);
}

} // namespace

void SaveColumnsState(ColumnDisplayTypes kind, const DataGridModel& grid)
{
    if (grid.ColumnCount() == 0) return;
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        for (int i = 0; i < grid.ColumnCount(); ++i) StoreColumn(kind, grid, i);
    });
}

QCoro::Task<void> LoadColumnsState(ColumnDisplayTypes kind, DataGridModel& grid)
{
    auto stored = ColumnDisplay::GetColumnDisplay(kind);
    if (!stored.empty() && grid.ColumnCount() >= int(stored.size())) {
        // In display order, so that each column lands where its record says.
        std::stable_sort(stored.begin(), stored.end(),
                         [](const auto& a, const auto& b) { return a->DisplayIndex < b->DisplayIndex; });
        // With columns A, B, C and records A=2, B=0, C=1, the grid goes from A B C to B A C, then
        // to B C A, and the last step changes nothing.
        for (const auto& record : stored) {
            const int i = record->ColumnIndex;
            if (i < 0 || i >= grid.ColumnCount()) continue;
            grid.SetDisplayIndex(i, record->DisplayIndex);
            grid.SetVisible(i, record->Visibility);
            if (record->Width > 0) grid.SetWidth(i, record->Width);
        }
        co_return;
    }
    // From here on there are no records, or more records than columns: 5 records for 4 columns are
    // removed and 4 stored instead. A grid that has no columns yet must leave before that, or it
    // would wipe the stored layout.
    if (grid.ColumnCount() == 0) co_return;
    if (int(stored.size()) != grid.ColumnCount()) {
        const std::optional<ColumnDisplayTypes> which = kind;
        // The grid's page may be freed meanwhile (navigation, sign-out).
        const QPointer<DataGridModel> alive(&grid);
        co_await Delete(which);
        if (!alive) co_return;
    }
    for (int i = 0; i < grid.ColumnCount(); ++i) StoreColumn(kind, grid, i);
}

QCoro::Task<void> Delete(std::optional<ColumnDisplayTypes> kind)
{
    auto db = ORCRealmConfig::realm();
    const QString name = kind ? GetEnumName(*kind) : QString();
    // The closure holds its own copies of the store and the name. Without a kind no filter is
    // added, so the removal covers the records of every kind.
    std::function<void()> remove = [db, name] {
        auto all = db->All<ColumnDisplay>();
        if (!name.isEmpty()) all.Where(Store::Field(&ColumnDisplay::ColumnDisplayType) == name);
        all.Remove();
    };
    co_await db->WriteAsync(remove);
}

} // namespace ColumnDisplayLayouts

std::vector<ColumnVisibility> ColumnVisibility::GetColumnsVisibilities(const DataGridModel& grid)
{
    std::vector<ColumnVisibility> rows;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        const auto& column = grid.Column(i);
        rows.push_back({column.displayIndex, i, column.header, column.visible});
    }
    return rows;
}

void ColumnVisibility::SetColumnsVisibilities(DataGridModel& grid, const std::vector<ColumnVisibility>& rows,
                                              ColumnDisplayTypes kind)
{
    // Rows are applied in the order given, and each SetDisplayIndex renumbers the other columns,
    // so they should come in ascending display index, as the chooser returns them.
    for (const auto& row : rows) {
        ColumnDisplay::Store(row.columnindex, row.displayindex, row.visibility, 0, kind);
        grid.SetVisible(row.columnindex, row.visibility);
        grid.SetDisplayIndex(row.columnindex, row.displayindex);
    }
}

ColumnsDisplayDialogVM::ColumnsDisplayDialogVM(QString title, std::vector<ColumnVisibility> data, QObject* parent)
    : BaseViewModel(parent), title_(std::move(title)), data_(std::move(data))
{
}

std::vector<ColumnVisibility> ColumnsDisplayDialogVM::ColumnVisibilityList() const
{
    auto rows = data_;
    // The sort is stable, so rows with equal display indexes keep their relative order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.displayindex < b.displayindex; });
    return rows;
}

void ColumnsDisplayDialogVM::SetColumnVisibilityList(std::vector<ColumnVisibility> rows)
{
    data_ = std::move(rows);
    // The names and the boxes the dialog shows, both read from the rows.
    OnPropertyChanged(QStringLiteral("ColumnNames"));
}

QStringList ColumnsDisplayDialogVM::ColumnNames() const
{
    QStringList names;
    for (const auto& row : ColumnVisibilityList()) names << row.columnName;
    return names;
}

QVariantList ColumnsDisplayDialogVM::Visibilities() const
{
    QVariantList visible;
    for (const auto& row : ColumnVisibilityList()) visible << row.visibility;
    return visible;
}

void ColumnsDisplayDialogVM::moveRow(int from, int to)
{
    auto rows = ColumnVisibilityList();
    if (rows.empty() || from < 0 || from >= int(rows.size())) return;
    // The upper limit is the end of the list once the row is taken out: moving row 0 of A B C to 2
    // leaves B C, and inserting at 2 gives B C A.
    to = std::clamp(to, 0, int(rows.size()) - 1);
    const ColumnVisibility moved = rows[std::size_t(from)];
    rows.erase(rows.begin() + from);
    rows.insert(rows.begin() + to, moved);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].displayindex = int(i);
    SetColumnVisibilityList(std::move(rows));
}

void ColumnsDisplayDialogVM::setVisibility(int row, bool visible)
{
    // `row` counts in the order shown, so the sorted copy is edited and stored back, not the rows
    // as they were first given.
    auto rows = ColumnVisibilityList();
    if (row < 0 || row >= int(rows.size())) return;
    rows[std::size_t(row)].visibility = visible;
    SetColumnVisibilityList(std::move(rows));
}

namespace Tools {

QCoro::Task<std::optional<std::vector<ColumnVisibility>>> ShowColumnsDisplayDialog(QString title,
                                                                                   std::vector<ColumnVisibility> rows)
{
    const auto host = DialogHost();
    if (!host) co_return std::nullopt;
    auto vm = std::make_shared<ColumnsDisplayDialogVM>(std::move(title), std::move(rows));
    ContentDialogRequest request{QUrl(QStringLiteral("qrc:/Till/Shell/ColumnsDisplayDialog.qml")),
                                 ContentDialogTypes::columns, vm};
    const ContentDialogResult result = co_await host->ShowContentDialog(std::move(request));
    // An empty optional means that nothing was validated, or that there was no host; the edits
    // made in the view model are then dropped.
    if (result != ContentDialogResult::Primary) co_return std::nullopt;
    co_return std::optional<std::vector<ColumnVisibility>>(vm->ColumnVisibilityList());
}

} // namespace Tools
