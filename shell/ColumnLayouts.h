#pragma once
// The column layouts of the list screens' grids: each kind of list keeps its layout in the
// store (ColumnDisplay records), so that it survives navigation and restarts, and the column
// chooser "Choisir les colonnes" lets the user tick the columns to show and put them in order.
//
//   co_await ColumnDisplayLayouts::LoadColumnsState(ColumnDisplayTypes::Receipt, grid);
//   ColumnDisplayLayouts::SaveColumnsState(ColumnDisplayTypes::Receipt, grid); // after a reorder
//   if (auto rows = co_await Tools::ShowColumnsDisplayDialog(title, ColumnVisibility::GetColumnsVisibilities(grid)))
//       ColumnVisibility::SetColumnsVisibilities(grid, *rows, kind);

#include "BaseViewModel.h"
#include "ColumnDisplay.h"
#include "DataGridModel.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace ColumnDisplayLayouts {
// Stores the grid's current layout (every column's display index, visibility and rendered
// width) in one write transaction. A grid without columns stores nothing.
void SaveColumnsState(ColumnDisplayTypes kind, const DataGridModel& grid);
// Applies the stored layout of `kind` when the grid has at least as many columns as it has
// records (columns without a record keep theirs; a width of 0 leaves the width); otherwise
// stores the grid's current layout, first removing the kind's records when their number differs.
QCoro::Task<void> LoadColumnsState(ColumnDisplayTypes kind, DataGridModel& grid);
// Removes the stored records of `kind`, or of every kind.
QCoro::Task<void> Delete(std::optional<ColumnDisplayTypes> kind = std::nullopt);
} // namespace ColumnDisplayLayouts

// One row of the column chooser.
struct ColumnVisibility {
    int displayindex = 0;
    int columnindex = 0;
    QString columnName;
    bool visibility = true;

    // One row per column of the grid, in collection order.
    static std::vector<ColumnVisibility> GetColumnsVisibilities(const DataGridModel& grid);
    // Applies the chooser's rows to the grid and stores each (width 0) in a write of its own.
    static void SetColumnsVisibilities(DataGridModel& grid, const std::vector<ColumnVisibility>& rows,
                                       ColumnDisplayTypes kind);
    friend bool operator==(const ColumnVisibility&, const ColumnVisibility&) = default;
};

// The chooser's rows in display order, with the roles `columnName` and `visibility`.
class ColumnsDisplayDialogVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by Tools::ShowColumnsDisplayDialog")
    Q_PROPERTY(QString dialogTitle READ DialogTitle CONSTANT)
    Q_PROPERTY(QStringList columnNames READ ColumnNames NOTIFY ColumnVisibilityListChanged)
    Q_PROPERTY(QVariantList visibilities READ Visibilities NOTIFY ColumnVisibilityListChanged)
public:
    ColumnsDisplayDialogVM(QString title, std::vector<ColumnVisibility> data, QObject* parent = nullptr);

    QString DialogTitle() const { return title_; }
    // The rows sorted by display index (a new list); empty without rows.
    std::vector<ColumnVisibility> ColumnVisibilityList() const;
    void SetColumnVisibilityList(std::vector<ColumnVisibility> rows);
    QStringList ColumnNames() const;
    QVariantList Visibilities() const;

    // The row shown at `from` dragged to `to`: every row takes its new place as display index.
    Q_INVOKABLE void moveRow(int from, int to);
    Q_INVOKABLE void setVisibility(int row, bool visible);

Q_SIGNALS:
    void ColumnVisibilityListChanged();

private:
    QString title_;
    std::vector<ColumnVisibility> data_;
};

namespace Tools {
// The column chooser; the rows as validated by its primary button, none when it was closed.
QCoro::Task<std::optional<std::vector<ColumnVisibility>>> ShowColumnsDisplayDialog(QString title,
                                                                                   std::vector<ColumnVisibility> rows);
} // namespace Tools
