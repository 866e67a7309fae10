#pragma once
// The key grid of one key category, shown in the order screen's action frame: a grid of the
// layout's columns and rows where each key sits at its column and row with its spans, with the
// register's colours, font size and image when the layout gives a background colour (the
// theme's button look otherwise), a check mark on the keys that set a document value the open
// document already has, and the enabled state of key families.
//
// The keys are a list model (one row per OrderActionButton, in layout order); the QML grid
// places them from their roles.

#include "ActionFactory.h"
#include "OrderScreen.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

class OrderActionsPage : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(OrderActionsPageVM)
    QML_UNCREATABLE("Made by the order screen")
    Q_PROPERTY(int columns READ Columns CONSTANT)
    Q_PROPERTY(int rows READ Rows CONSTANT)
public:
    enum Roles {
        TitleRole = Qt::UserRole + 1,
        ColumnRole,
        RowRole,
        ColumnSpanRole,
        RowSpanRole,
        CustomLookRole, // the layout gives the colours and the font size
        BackgroundRole,
        ForegroundRole,
        FontSizeRole,
        ImageRole, // a data URL of the key's image, empty without one
        HasCheckRole,
        CheckedRole,
        EnabledRole,
    };

    // The grid of `columns` × `rows` for the screen `orderPage` (none: a grid that shows keys
    // only) with the category's keys (none: an empty grid); the check marks are set at once.
    OrderActionsPage(int columns, int rows, IOrderScreen* orderPage, std::vector<OrderActionButton> buttons,
                     QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(keys_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    const std::vector<OrderActionButton>& Buttons() const { return buttons_; }
    bool IsEnabled(int index) const { return keys_.at(std::size_t(index)).enabled; }
    bool HasCheck(int index) const { return keys_.at(std::size_t(index)).hasCheck; }
    bool IsChecked(int index) const { return keys_.at(std::size_t(index)).checked; }

    // A key was pressed: `button` is the key's control (its ButtonSource).
    Q_INVOKABLE void press(int index, QObject* button);
    QCoro::Task<void> Action_Click(int index, QObject* button);

    // The check marks from the open document.
    void UpdateUI();
    // The enabled state of the keys holding a document-changing action, of those holding an
    // action of `type`, and of those holding a line-value action (quantity, price, discount,
    // reversal); other keys and category keys are left as they are.
    void EnableButtons(bool enable);
    void EnableButtonsFromActionType(ActionTypes type, bool enable);
    void EnableCommentRelatedButtons(bool enable);

private:
    struct KeyState {
        bool hasCheck = false;
        bool checked = false;
        bool enabled = true;
        QString image;
    };
    void EnableWhere(const std::vector<ActionTypes>& types, bool enable);
    void Changed(int index, const QList<int>& roles);
    // The screen while it exists, else none.
    IOrderScreen* Screen() const { return screenObject_ ? orderPage_ : nullptr; }

    int columns_;
    int rows_;
    IOrderScreen* orderPage_ = nullptr;
    QPointer<QObject> screenObject_;
    std::vector<OrderActionButton> buttons_;
    std::vector<KeyState> keys_;
};
