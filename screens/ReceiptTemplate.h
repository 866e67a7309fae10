#pragma once
// The receipt line list: the lines of a ticket or quote as the rows of a list (an item row, a
// comment row and a sub-total row, chosen by the line's type), the selection, the double tap,
// the jumps to the first and last line and the moves of the selected line. It does not act on
// the order screen: it raises its signals and its host (the receipt pane) answers them.
//
// A validated ticket is never changed from here: selection changes and double taps of a
// validated ticket are ignored, the moves refuse, and UpdateTicket does not recompute it.

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class IReceipt;
class IReceiptLine;
class ReceiptPageVM;

class ReceiptTemplate : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by its receipt pane")
    // The selected row, -1 when none.
    Q_PROPERTY(int selectedIndex READ SelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool moveUpEnabled READ MoveUpEnabled NOTIFY moveEnabledChanged)
    Q_PROPERTY(bool moveDownEnabled READ MoveDownEnabled NOTIFY moveEnabledChanged)
    Q_PROPERTY(int count READ LineCount NOTIFY countChanged)
public:
    enum Roles {
        // "item", "comment", "subtotal", or "default" for a type that is none of the three.
        RowKindRole = Qt::UserRole + 1,
        DescriptionRole,
        QuantityRole,
        UnitPriceRole,
        AmountRole,
        DiscountRole,
        DeletedRole,
        ReasonRole,
    };
    Q_ENUM(Roles)

    explicit ReceiptTemplate(QObject* parent = nullptr);
    ~ReceiptTemplate() override;

    // The host's view model (refreshed by RefreshTicket) and the document shown.
    ReceiptPageVM* ParentReceiptPageVM() const { return parentVM_; }
    void SetParentReceiptPageVM(ReceiptPageVM* vm) { parentVM_ = vm; }
    std::shared_ptr<IReceipt> ParentReceipt() const { return parentReceipt_; }
    // Puts the document in and reads its lines again (no selection).
    void SetParentReceipt(std::shared_ptr<IReceipt> receipt);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int SelectedIndex() const { return selected_; }
    int LineCount() const { return int(lines_.size()); }
    // The line shown at `index`, none outside the list.
    std::shared_ptr<IReceiptLine> LineAt(int index) const;
    std::shared_ptr<IReceiptLine> SelectedLine() const { return LineAt(selected_); }
    bool MoveUpEnabled() const { return moveUp_; }
    bool MoveDownEnabled() const { return moveDown_; }

    // With `refresh`, the host's view model announces its changes and the rows are read again;
    // an index inside the list is selected; ticketChanged is raised with the index as given
    // (also -1 and an index past the end).
    void RefreshTicket(int index, bool refresh);
    // Recomputes the document's amounts (not a validated ticket's), refreshes, and selects the
    // last line of item `itemNo` in unit `uom` when both are given and one has them, otherwise
    // `index`.
    void UpdateTicket(int index, const QString& itemNo, const QString& uom);

    // ---- what the rows and buttons of the list do ----
    // The user selected row `index` (-1: none).
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void doubleTap(int index);
    Q_INVOKABLE void selectFirstLine();
    Q_INVOKABLE void selectLastLine();
    // The selected line exchanges places with its nearest neighbour below (above) that counts:
    // on a ticket deleted lines are skipped, and nothing moves while the register must be
    // closed or when the ticket is validated.
    Q_INVOKABLE void moveDown();
    Q_INVOKABLE void moveUp();
    Q_INVOKABLE void modifyContact();
    Q_INVOKABLE void topButton();

Q_SIGNALS:
    void selectedIndexChanged();
    void moveEnabledChanged();
    void countChanged();
    // Raised for the host.
    void salesLineSelectionChanged(int selectedIndex);
    void salesLineDoubleTapped(int selectedIndex);
    void modifyContactClicked();
    void topButtonClicked();
    void ticketChanged(int selectedIndex);
    // The view scrolls row `index` into view.
    void scrollRequested(int index);

private:
    bool ValidatedTicket() const;
    void Reload();
    void SetSelected(int index);
    void Move(bool down);

    ReceiptPageVM* parentVM_ = nullptr;
    std::shared_ptr<IReceipt> parentReceipt_;
    std::vector<std::shared_ptr<IReceiptLine>> lines_;
    int selected_ = -1;
    bool moveUp_ = false;
    bool moveDown_ = false;
};
