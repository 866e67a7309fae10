/*
 * Turns a list model into a table: each column names a role of the source, and a cell is that
 * role's value in the source row. The display indexes run from 0 without gaps over all columns,
 * hidden ones included, while `shown_` lists the visible columns in that order. Changes to
 * columns, order or visibility go through Rebuild, which derives `shown_` again and resets both
 * the table and its header model. Views count in shown positions, which ShownColumn turns into
 * collection indexes.
 */
#include "DataGridModel.h"

#include <algorithm>
#include <numeric>

int DataGridHeaderModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : grid_.ShownColumnCount();
}

QVariant DataGridHeaderModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, for which ShownColumn answers -1, so it ends in an empty value.
    const int column = grid_.ShownColumn(index.row());
    if (column < 0) return {};
    if (role == TextRole || role == Qt::DisplayRole) return grid_.Column(column).header;
    if (role == WidthRole) return grid_.Column(column).width;
    return {};
}

QHash<int, QByteArray> DataGridHeaderModel::roleNames() const
{
    return {{TextRole, "text"}, {WidthRole, "columnWidth"}};
}

void DataGridHeaderModel::WidthChanged(int shown)
{
    const QModelIndex at = index(shown);
    Q_EMIT dataChanged(at, at, {WidthRole});
}

DataGridModel::DataGridModel(QObject* parent) : QAbstractTableModel(parent), header_(*this) {}

void DataGridModel::SetSource(QAbstractItemModel* source)
{
    beginResetModel();
    // Without this the former source would go on resetting the grid after it has been replaced.
    if (source_) source_->disconnect(this);
    source_ = source;
    if (source) {
        const auto reset = [this] {
            beginResetModel();
            endResetModel();
        };
        connect(source, &QAbstractItemModel::modelReset, this, reset);
        connect(source, &QAbstractItemModel::rowsInserted, this, reset);
        connect(source, &QAbstractItemModel::rowsRemoved, this, reset);
        connect(source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            // Rows match the source one to one, but a changed role may feed any column, so the
            // whole width of the rows is reported.
            Q_EMIT dataChanged(index(from.row(), 0), index(to.row(), std::max(0, columnCount() - 1)));
        });
    }
    endResetModel();
}

void DataGridModel::AddColumn(const QString& header, const QByteArray& role, double width)
{
    DataGridColumn column;
    column.header = header;
    column.role = role;
    column.width = width;
    // The new column goes last: with two columns already there it gets display index 2.
    column.displayIndex = int(columns_.size());
    columns_.push_back(column);
    Rebuild();
}

void DataGridModel::SetDisplayIndex(int i, int displayIndex)
{
    if (i < 0 || i >= ColumnCount()) return;
    std::vector<int> order(columns_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return columns_[std::size_t(a)].displayIndex < columns_[std::size_t(b)].displayIndex;
    });
    // The column is taken out before the position is clamped, so the largest position is the end.
    // Moving column 0 of 0 1 2 3 to 2 leaves 1 2 3, then gives 1 2 0 3, and all four are
    // renumbered from 0 to 3.
    order.erase(std::find(order.begin(), order.end(), i));
    const int at = std::clamp(displayIndex, 0, int(order.size()));
    order.insert(order.begin() + at, i);
    for (std::size_t d = 0; d < order.size(); ++d) columns_[std::size_t(order[d])].displayIndex = int(d);
    Rebuild();
}

void DataGridModel::SetVisible(int i, bool visible)
{
    if (i < 0 || i >= ColumnCount() || columns_[std::size_t(i)].visible == visible) return;
    columns_[std::size_t(i)].visible = visible;
    Rebuild();
}

void DataGridModel::SetWidth(int i, double width)
{
    if (i < 0 || i >= ColumnCount()) return;
    columns_[std::size_t(i)].width = width;
    const auto shown = std::find(shown_.begin(), shown_.end(), i);
    // A width change keeps the order, so the header gets a single data change in place of a full
    // reset; a hidden column has no header entry to update.
    if (shown != shown_.end()) header_.WidthChanged(int(shown - shown_.begin()));
    Q_EMIT columnsChanged();
}

int DataGridModel::ShownColumn(int shown) const
{
    // With columns 0, 1, 2 and column 1 hidden, `shown_` is 0, 2: position 1 gives column 2, and
    // position 2 gives -1.
    return shown >= 0 && shown < ShownColumnCount() ? shown_[std::size_t(shown)] : -1;
}

double DataGridModel::TotalWidth() const
{
    double total = 0;
    for (int column : shown_) total += columns_[std::size_t(column)].width;
    return total;
}

void DataGridModel::Rebuild()
{
    beginResetModel();
    shown_.clear();
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].visible) shown_.push_back(int(i));
    std::stable_sort(shown_.begin(), shown_.end(), [this](int a, int b) {
        return columns_[std::size_t(a)].displayIndex < columns_[std::size_t(b)].displayIndex;
    });
    endResetModel();
    // Comes after `shown_` is complete, because the header model reads its rows from it.
    header_.Reset();
    Q_EMIT columnsChanged();
}

int DataGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !source_ ? 0 : source_->rowCount();
}

int DataGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ShownColumnCount();
}

int DataGridModel::SourceRole(const QByteArray& name) const
{
    if (!source_) return -1;
    const auto roles = source_->roleNames();
    // Columns keep the role's name, since its number belongs to the source; a name the source
    // lacks gives -1 and an empty cell.
    for (auto it = roles.begin(); it != roles.end(); ++it)
        if (it.value() == name) return it.key();
    return -1;
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const
{
    if (!source_ || !index.isValid()) return {};
    const int column = ShownColumn(index.column());
    if (column < 0) return {};
    if (role == Qt::DisplayRole) {
        const int sourceRole = SourceRole(columns_[std::size_t(column)].role);
        return sourceRole < 0 ? QVariant() : source_->data(source_->index(index.row(), 0), sourceRole);
    }
    return {};
}

QHash<int, QByteArray> DataGridModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}};
}

double DataGridModel::columnWidth(int shown) const
{
    const int column = ShownColumn(shown);
    return column < 0 ? 0 : columns_[std::size_t(column)].width;
}

void DataGridModel::moveColumn(int from, int to)
{
    const int column = ShownColumn(from);
    const int target = ShownColumn(std::clamp(to, 0, ShownColumnCount() - 1));
    if (column < 0 || target < 0 || column == target) return;
    // The target's display index is used, not `to`, because hidden columns count too. With A,
    // hidden B and C, moving A to shown position 1 takes C's index 2: the order becomes B C A,
    // shown as C A.
    SetDisplayIndex(column, columns_[std::size_t(target)].displayIndex);
    // SetDisplayIndex does not raise this itself, so a listener can tell a move made here from a
    // layout applied by code.
    Q_EMIT columnReordered();
}

void DataGridModel::resizeColumn(int shown, double width)
{
    const int column = ShownColumn(shown);
    if (column < 0) return;
    // The minimum of 40 holds for resizing through this method; SetWidth takes any width as given.
    SetWidth(column, std::max(40.0, width));
    Q_EMIT columnResized();
}
