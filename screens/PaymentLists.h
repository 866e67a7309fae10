#pragma once
// The two lists of the payment screen as list models: the payments taken and the method
// buttons. The screen sets their rows whenever what they show changes; reading them reads no
// store.

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The payments: one row per payment or refund entry of the ticket.
class PaymentEntryList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the payment screen")
public:
    struct Row {
        QString entryId;
        QString description;
        QString method;
        QString amount; // money text
        QString type;
        bool deletable = false;
        bool operator==(const Row&) const = default;
    };
    enum Roles { EntryIdRole = Qt::UserRole + 1, DescriptionRole, MethodRole, AmountRole, TypeRole, DeletableRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void SetRows(std::vector<Row> rows);
    const std::vector<Row>& Rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

// The method buttons: one row per payment method offered.
class PaymentMethodList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the payment screen")
public:
    struct Row {
        QString methodId;
        QString code;
        QString label;
        bool active = false;
        bool operator==(const Row&) const = default;
    };
    enum Roles { MethodIdRole = Qt::UserRole + 1, CodeRole, LabelRole, ActiveRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void SetRows(std::vector<Row> rows);
    const std::vector<Row>& Rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};
