#pragma once
// The cash count note by note and coin by coin: the 9 note and coin rows of 500 to 1 and the 6
// cent rows of 0.50 to 0.01, each with the number counted and its amount, and the total. A tap
// on a row asks its number on the keypad in a dialog (the close key sets the row back to 0);
// the confirm button hands the total on as the keypad would (onResult).

#include "ActionServices.h" // INumericKeypad
#include "BaseViewModel.h"
#include "Selector.h" // ResultEventArgs

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

// One denomination row.
struct CashRegisterControlListItem {
    double Cash = 0;
    int Quantity = 0;
    double Amount = 0; // Quantity x Cash, rounded to the cent half to even

    // The denomination as money: without cents from 1 up, with them below.
    QString CashString() const;
    QString AmountString() const;
};

// One group of rows as a list model.
class CashCountRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the cash count")
public:
    enum Roles { CashStringRole = Qt::UserRole + 1, QuantityRole, AmountStringRole };

    explicit CashCountRows(std::vector<double> denominations, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<CashRegisterControlListItem>& Items() const { return items_; }
    // Sets the row's number and recomputes its amount; the same number again does nothing.
    // Answers whether it changed.
    bool SetQuantity(int row, int quantity);
    void Clear();

private:
    std::vector<CashRegisterControlListItem> items_;
};

class CashRegisterControl : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the register session page")
    Q_PROPERTY(CashCountRows* notes READ Notes CONSTANT)
    Q_PROPERTY(CashCountRows* cents READ Cents CONSTANT)
    Q_PROPERTY(double totalCashRegisterControlAmount READ TotalCashRegisterControlAmount NOTIFY
                   TotalCashRegisterControlAmountChanged)
    Q_PROPERTY(QString totalCashRegisterControlAmountString READ TotalCashRegisterControlAmountString NOTIFY
                   TotalCashRegisterControlAmountChanged)
public:
    // `keypad` asks the number of a row.
    explicit CashRegisterControl(std::shared_ptr<INumericKeypad> keypad, QObject* parent = nullptr);

    CashCountRows* Notes() { return &notes_; }
    CashCountRows* Cents() { return &cents_; }
    double TotalCashRegisterControlAmount() const { return total_; }
    QString TotalCashRegisterControlAmountString() const;

    // The number of notes or coins of a row (`cents`: the cent group).
    void SetQuantity(bool cents, int row, int quantity);
    // Every row back to 0.
    void Clear();
    // The total as the number text that onResult carries (current locale, no group separator).
    QString TotalText() const;

    // A tap on a row: its number asked on the keypad (started, not awaited).
    Q_INVOKABLE void editRow(bool cents, int row);
    QCoro::Task<void> EditRow(bool cents, int row);
    // The confirm button: onResult with the total.
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void onResult(const std::optional<ResultEventArgs>& args);
    void TotalCashRegisterControlAmountChanged();

private:
    void RefreshTotal();

    std::shared_ptr<INumericKeypad> keypad_;
    CashCountRows notes_;
    CashCountRows cents_;
    double total_ = 0;
};
