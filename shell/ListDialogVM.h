#pragma once
// The list dialog: the modal pick of one entry of a list of codes and descriptions (a reason, a
// posting group, a customer group, a dimension value). A click on an entry picks it and closes
// the dialog with the primary result; the close button closes it with none.
//
//   const auto picked = co_await Tools::ShowListDialog(title, rows, preselected);
//   if (picked) ... picked->code ...

#include "BaseViewModel.h"
#include "SharedRecords.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// The entries, with the roles `code` and `description`, and what a row shows: `label`, the
// description (the code when the description is blank), and `detail`, the code beside it (empty
// when it would repeat the label). The code shown is the entry's own: the part after the last
// "|" of a code that names its list first, as a dimension value's "CANAL|MAGASIN" does (the
// dialog's title names the dimension).
class CodeDescListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { CodeRole = Qt::UserRole + 1, DescriptionRole, LabelRole, DetailRole };
    explicit CodeDescListModel(std::vector<CodeDesc> rows, QObject* parent = nullptr)
        : QAbstractListModel(parent), rows_(std::move(rows))
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<CodeDesc>& Rows() const { return rows_; }

private:
    std::vector<CodeDesc> rows_;
};

class ListDialogVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by Tools::ShowListDialog")
    Q_PROPERTY(QString dialogTitle READ DialogTitle CONSTANT)
    Q_PROPERTY(QAbstractListModel* codeDescList READ CodeDescList CONSTANT)
    // The entry shown as selected: the one given when the dialog opened, then the one picked;
    // -1 for none.
    Q_PROPERTY(int selectedIndex READ SelectedIndex NOTIFY selectedIndexChanged)
public:
    // `selectedItem` is matched to the entries by its code.
    ListDialogVM(QString title, std::vector<CodeDesc> data, std::optional<CodeDesc> selectedItem,
                 QObject* parent = nullptr);

    QString DialogTitle() const { return title_; }
    QAbstractListModel* CodeDescList() { return &list_; }
    int SelectedIndex() const { return selectedIndex_; }
    // The entry picked; none until one is.
    std::optional<CodeDesc> SelectedItem() const { return picked_; }

    // An entry was clicked: it becomes the one picked.
    Q_INVOKABLE void pick(int index);

Q_SIGNALS:
    void selectedIndexChanged();

private:
    QString title_;
    CodeDescListModel list_;
    int selectedIndex_ = -1;
    std::optional<CodeDesc> picked_;
};

namespace Tools {

// Shows the list dialog (kind list) in the window's dialog layer and waits for it: the entry
// picked, none when it was closed otherwise (or could not be shown).
QCoro::Task<std::optional<CodeDesc>> ShowListDialog(QString title, std::vector<CodeDesc> data,
                                                    std::optional<CodeDesc> selectedItem);

} // namespace Tools
