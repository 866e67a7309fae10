#pragma once
// The barcode capture of the order screen: the characters that a scanner types into the
// window, collected into a code. Enter looks the code up among the item references and the
// items' GTINs and adds the single match to the open document at once, without showing
// anything; with several matches or none the dialog opens with the matches or the error, and
// the salesperson picks an item. A code typed by hand without Enter opens the dialog 350 ms
// after its last character, with its live matches.

#include "BaseViewModel.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class IReceiptPage;
class ITimer;
struct Item;

struct ItemScanResult {
    std::shared_ptr<::Item> item;
    QString UOM;
};

// The matches shown in the dialog.
class ItemScanResults : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { NoRole = Qt::UserRole + 1, DescriptionRole, UomRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset(std::vector<ItemScanResult> rows);
    const std::vector<ItemScanResult>& Rows() const { return rows_; }

private:
    std::vector<ItemScanResult> rows_;
};

// Made as a shared object (std::make_shared): the dialog host keeps it alive while it is shown.
class BarCodeDialogVM : public BaseViewModel, public std::enable_shared_from_this<BarCodeDialogVM> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the order screen")
    Q_PROPERTY(QString barCodeValue READ BarCodeValue NOTIFY barCodeValueChanged)
    Q_PROPERTY(QString barCodeError READ BarCodeError NOTIFY barCodeErrorChanged)
    Q_PROPERTY(QAbstractListModel* itemList READ Matches NOTIFY itemListChanged)
public:
    explicit BarCodeDialogVM(IReceiptPage* receiptPage, QObject* parent = nullptr);
    ~BarCodeDialogVM() override;

    static QUrl Source();

    QString BarCodeValue() const { return value_; }
    void SetBarCodeValue(const QString& value);
    QString BarCodeError() const { return error_; }
    void SetBarCodeError(const QString& error);
    // The matches of the code: up to 5 references of items in stock, then up to 5 unblocked
    // items in stock by GTIN, read from the store on every call.
    std::vector<ItemScanResult> ItemList() const;
    QAbstractListModel* Matches() { return &matches_; }
    bool IsOpen() const { return isOpen_; }

    // One captured character: 13 Enter, 27 Escape, 8 Backspace, else a character of the code.
    void CheckCharCode(int code);
    void ConfirmBarCode();
    QCoro::Task<void> Open();
    void Close();
    // A listed match was tapped.
    Q_INVOKABLE void pick(int index);

Q_SIGNALS:
    void barCodeValueChanged();
    void barCodeErrorChanged();
    void itemListChanged();

private:
    void SearchItemsTimer_Tick();
    void Add(const ItemScanResult& entry);
    bool DocumentValidated() const;

    IReceiptPage* receiptPage_;
    QString value_;
    QString error_;
    bool isOpen_ = false;
    ItemScanResults matches_;
    std::unique_ptr<ITimer> timer_;
};
