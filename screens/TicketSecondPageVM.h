#pragma once
// The customer screen: the page of the second window that faces the customer. It shows the
// lines and the total of the ticket or quote being rung up, read from the store by number, or a
// welcome view when nothing is shown. It never changes a record, and never shows the lines of
// a ticket that are marked deleted.

#include "BaseViewModel.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class IReceipt;

// The rows of the customer screen: what the customer reads of each line.
class CustomerLineList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the customer screen")
public:
    struct Row {
        QString kind; // "item", "comment", "subtotal" or "default"
        QString description;
        QString quantityText;
        QString amount;
        QString discount;
    };
    enum Roles { RowKindRole = Qt::UserRole + 1, DescriptionRole, QuantityRole, AmountRole, DiscountRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void SetRows(std::vector<Row> rows);
    const std::vector<Row>& Rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

class TicketSecondPageVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the customer-screen window")
    Q_PROPERTY(CustomerLineList* salesLineList READ SalesLineList NOTIFY salesLineListChanged)
    Q_PROPERTY(QString totalAmountIncVAT READ TotalAmountIncVAT NOTIFY totalAmountIncVATChanged)
    Q_PROPERTY(bool showWelcome READ ShowWelcome NOTIFY showWelcomeChanged)
    Q_PROPERTY(bool showTicket READ ShowTicket NOTIFY showTicketChanged)
    // The line the salesperson selected, -1 when none.
    Q_PROPERTY(int selectedIndex READ SelectedIndex NOTIFY selectedIndexChanged)
public:
    // Nothing shown: the welcome view.
    explicit TicketSecondPageVM(QObject* parent = nullptr);
    // The ticket (or quote, `isQuote`) numbered `ticketNo` shown.
    TicketSecondPageVM(const QString& ticketNo, bool isQuote, QObject* parent = nullptr);

    // Shows `receipt` when its number is not the one shown already (then nothing happens).
    void SetTicket(const IReceipt& receipt);
    // Back to the welcome view.
    void ClearTicket();
    // Reads the lines and the total again; an index inside the list is selected.
    void RefreshSalesLineList(int selectedIndex);
    // Reads the lines and the total again and announces them.
    void RefreshData();

    QString ticketid() const { return ticketid_; }
    bool IsQuote() const { return isQuote_; }
    CustomerLineList* SalesLineList() { return &lines_; }
    const CustomerLineList& Lines() const { return lines_; }
    // The total including VAT as money; empty when nothing is shown or no document has the
    // number.
    QString TotalAmountIncVAT() const { return total_; }
    bool ShowWelcome() const { return ticketid_.isEmpty(); }
    bool ShowTicket() const { return !ticketid_.isEmpty(); }
    int SelectedIndex() const { return selected_; }

Q_SIGNALS:
    void salesLineListChanged();
    void totalAmountIncVATChanged();
    void showWelcomeChanged();
    void showTicketChanged();
    void selectedIndexChanged();
    // The view scrolls row `index` into view.
    void scrollRequested(int index);

private:
    void Read();

    QString ticketid_;
    bool isQuote_ = false;
    CustomerLineList lines_;
    QString total_;
    int selected_ = -1;
};
