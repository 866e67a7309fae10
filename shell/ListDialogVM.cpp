/*
 * Lets the user pick one coded entry in a modal dialog and hands it back to the awaiting caller.
 * ShowListDialog wraps the rows in a view model, the dialog calls pick() on a click, and the
 * picked row is read once the dialog has closed with the primary result.
 */
#include "ListDialogVM.h"

#include "ToolsDialogs.h"

namespace {

QString ShownCode(const QString& code)
{
    // For "CANAL|MAGASIN" the last bar is at 5, so the text from 6 on is "MAGASIN". Without a bar
    // lastIndexOf gives -1, and mid(0) keeps the whole code.
    return code.mid(code.lastIndexOf(u'|') + 1);
}

QString Label(const CodeDesc& row)
{
    return row.description.trimmed().isEmpty() ? ShownCode(row.code) : row.description;
}

} // namespace

QVariant CodeDescListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const CodeDesc& row = rows_[std::size_t(index.row())];
    switch (role) {
    case CodeRole: return row.code;
    case DescriptionRole: return row.description;
    case LabelRole:
    case Qt::DisplayRole: return Label(row);
    case DetailRole: {
        const QString code = ShownCode(row.code);
        // Compared with the label as shown, so a row without a description does not show its code
        // twice.
        return code == Label(row) ? QString() : code;
    }
    default: return {};
    }
}

QHash<int, QByteArray> CodeDescListModel::roleNames() const
{
    return {{CodeRole, "code"}, {DescriptionRole, "description"}, {LabelRole, "label"}, {DetailRole, "detail"}};
}

ListDialogVM::ListDialogVM(QString title, std::vector<CodeDesc> data, std::optional<CodeDesc> selectedItem,
                           QObject* parent)
    : BaseViewModel(parent), title_(std::move(title)), list_(std::move(data))
{
    if (selectedItem)
        for (std::size_t i = 0; i < list_.Rows().size(); ++i)
            if (list_.Rows()[i].code == selectedItem->code) {
                // Only the highlight is set, on the first row with this code; picked_ stays empty
                // until pick() is called.
                selectedIndex_ = int(i);
                break;
            }
}

void ListDialogVM::pick(int index)
{
    if (index < 0 || index >= int(list_.Rows().size())) return;
    picked_ = list_.Rows()[std::size_t(index)];
    selectedIndex_ = index;
    Q_EMIT selectedIndexChanged();
}

namespace Tools {

QCoro::Task<std::optional<CodeDesc>> ShowListDialog(QString title, std::vector<CodeDesc> data,
                                                    std::optional<CodeDesc> selectedItem)
{
    const auto host = DialogHost();
    if (!host) co_return std::nullopt;
    auto vm = std::make_shared<ListDialogVM>(std::move(title), std::move(data), std::move(selectedItem));
    ContentDialogRequest request{QUrl(QStringLiteral("qrc:/Till/Shell/ListDialog.qml")), ContentDialogTypes::list, vm};
    // The local vm keeps the view model alive past the dialog, as its pick is read after the wait.
    const ContentDialogResult result = co_await host->ShowContentDialog(std::move(request));
    if (result != ContentDialogResult::Primary) co_return std::nullopt;
    co_return vm->SelectedItem();
}

} // namespace Tools
