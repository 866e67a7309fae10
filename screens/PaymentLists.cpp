/*
 * Feeds the payment screen's two QML lists from plain row vectors. The screen hands over a full
 * set of rows through SetRows; a view then asks rowCount, roleNames and data what to draw, and its
 * delegates read each value by role name. Both models work alike and replace their rows as a
 * whole.
 */
#include "PaymentLists.h"

int PaymentEntryList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PaymentEntryList::data(const QModelIndex& index, int role) const
{
    // An index past the current rows gets an empty QVariant instead of reading outside rows_.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case EntryIdRole: return row.entryId;
    case DescriptionRole: return row.description;
    case MethodRole: return row.method;
    case AmountRole: return row.amount;
    case TypeRole: return row.type;
    case DeletableRole: return row.deletable;
    default: return {};
    }
}

QHash<int, QByteArray> PaymentEntryList::roleNames() const
{
    return {{EntryIdRole, "entryId"}, {DescriptionRole, "description"}, {MethodRole, "method"},
            {AmountRole, "amount"},   {TypeRole, "type"},               {DeletableRole, "deletable"}};
}

void PaymentEntryList::SetRows(std::vector<Row> rows)
{
    // Equal rows cause no reset, because a reset makes a view rebuild its delegates and the screen
    // calls this at each refresh.
    if (rows == rows_) return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PaymentMethodList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PaymentMethodList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case MethodIdRole: return row.methodId;
    case CodeRole: return row.code;
    case LabelRole: return row.label;
    case ActiveRole: return row.active;
    default: return {};
    }
}

QHash<int, QByteArray> PaymentMethodList::roleNames() const
{
    return {{MethodIdRole, "methodId"}, {CodeRole, "code"}, {LabelRole, "label"}, {ActiveRole, "active"}};
}

void PaymentMethodList::SetRows(std::vector<Row> rows)
{
    if (rows == rows_) return;
    // rows_ changes only between the begin and end calls, as attached views must drop their old
    // indexes first.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}
