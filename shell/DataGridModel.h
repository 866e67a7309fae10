#pragma once
// The data grid of the list screens: a table over a list model whose columns the user can
// reorder, resize, hide and show. The columns keep their place in the column collection (their
// identity, which the stored layouts name) and a display index among all columns; the table
// shows the visible columns in display order, each cell the value of its column's role in the
// source row. DataGrid.qml renders it over Qt Quick's TableView with its own header.

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

struct DataGridColumn {
    QString header;
    QByteArray role;    // the source model's role shown in the column
    double width = 120; // the rendered width in pixels
    bool visible = true;
    int displayIndex = 0;
};

class DataGridModel;

// The visible columns in display order, for the header: roles `text`, `columnWidth`.
class DataGridHeaderModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { TextRole = Qt::UserRole + 1, WidthRole };
    explicit DataGridHeaderModel(DataGridModel& grid) : grid_(grid) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    void WidthChanged(int shown);

private:
    DataGridModel& grid_;
};

class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the list screens")
    Q_PROPERTY(QAbstractListModel* header READ Header CONSTANT)
    Q_PROPERTY(int shownColumnCount READ ShownColumnCount NOTIFY columnsChanged)
    Q_PROPERTY(double totalWidth READ TotalWidth NOTIFY columnsChanged)
public:
    explicit DataGridModel(QObject* parent = nullptr);

    // The rows; the grid follows its resets, insertions and removals.
    void SetSource(QAbstractItemModel* source);
    QAbstractItemModel* Source() const { return source_; }

    // ---- the column collection ----
    void AddColumn(const QString& header, const QByteArray& role, double width);
    int ColumnCount() const { return int(columns_.size()); }
    const DataGridColumn& Column(int i) const { return columns_.at(std::size_t(i)); }
    // Moves column `i` to display index `displayIndex` (clamped), the others keeping their order.
    void SetDisplayIndex(int i, int displayIndex);
    void SetVisible(int i, bool visible);
    void SetWidth(int i, double width);

    // ---- what the table shows ----
    int ShownColumnCount() const { return int(shown_.size()); }
    // The collection index of the shown column `shown`; -1 when there is none.
    int ShownColumn(int shown) const;
    double TotalWidth() const;
    QAbstractListModel* Header() { return &header_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // ---- the user's gestures ----
    Q_INVOKABLE double columnWidth(int shown) const;
    // A header dragged from shown place `from` to shown place `to`: columnReordered.
    Q_INVOKABLE void moveColumn(int from, int to);
    // A header's edge dragged: the column's new width (at least 40 px).
    Q_INVOKABLE void resizeColumn(int shown, double width);

Q_SIGNALS:
    void columnsChanged();
    void columnReordered();
    void columnResized();

private:
    void Rebuild();
    int SourceRole(const QByteArray& name) const;

    std::vector<DataGridColumn> columns_;
    std::vector<int> shown_; // collection indexes of the visible columns in display order
    QPointer<QAbstractItemModel> source_;
    DataGridHeaderModel header_;
};
