#pragma once
// The customer card's history tab: for one contact, its tickets held in the store and the
// customer's posted sales invoices read from Business Central, in one list filtered by posting
// date, payment method and an item or barcode search; on the selected row: open it (a ticket
// read-only, an invoice in the web client), print an invoice, open the customer's posted
// invoices, print or send a ticket, and cancel, return or correct a ticket (AfterSale.h). Each
// load also brings the contact's tickets of the company's other registers from the last year,
// listed from the next load on.

#include "AfterSale.h"
#include "BaseViewModel.h"
#include "DataGridModel.h"
#include "TicketInvoiceForList.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

struct Contact;
struct CashRegisterReceiptHeader;
struct PaymentMethod;

// The shown rows with the roles the grid's columns name.
class HistoryRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        TypeRole = Qt::UserRole + 1,
        NoRole,
        DateRole,
        AmountRole,
        StateRole,
        PaymentsRole,
        ActivityRole,
        RegisterRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset(std::vector<TicketInvoiceForList> rows);
    const std::vector<TicketInvoiceForList>& Rows() const { return rows_; }

private:
    std::vector<TicketInvoiceForList> rows_;
};

class TicketInvoiceForListVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the customer card")
    Q_PROPERTY(QString pivotHeader READ PivotHeader NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityTicketList READ VisibilityTicketList NOTIFY stateChanged)
    Q_PROPERTY(bool noDataVisibility READ NoDataVisibility NOTIFY stateChanged)
    Q_PROPERTY(bool ibHistoryVisibility READ IbHistoryVisibility NOTIFY stateChanged)
    Q_PROPERTY(bool displayFilters READ DisplayFilters NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityFilters READ DisplayFilters NOTIFY stateChanged)
    Q_PROPERTY(int filtersRowHeight READ FiltersRowHeight NOTIFY stateChanged)
    Q_PROPERTY(bool cbCrrhVisibility READ CbCrrhVisibility NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityIsSelected READ CbCrrhVisibility NOTIFY stateChanged)
    Q_PROPERTY(bool cbInvoiceVisibility READ CbInvoiceVisibility NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityIsValidated READ VisibilityIsValidated NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityIsValidatedAndNotCancelledForReturn READ VisibilityIsValidatedAndNotCancelledForReturn
                   NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityIsValidatedAndNotCancelledForCorrection READ
                   VisibilityIsValidatedAndNotCancelledForCorrection NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityPostedInvoices READ VisibilityPostedInvoices NOTIFY stateChanged)
    Q_PROPERTY(QStringList paymentMethods READ PaymentMethodNames NOTIFY stateChanged)
    Q_PROPERTY(int paymentMethodIndex READ PaymentMethodIndex WRITE SetPaymentMethodIndex NOTIFY stateChanged)
    Q_PROPERTY(QString dpStartText READ DPStartText NOTIFY stateChanged)
    Q_PROPERTY(QString dpEndText READ DPEndText NOTIFY stateChanged)
    Q_PROPERTY(QString itemOrGTINSearchText READ ItemOrGTINSearchText WRITE SetItemOrGTINSearchText NOTIFY stateChanged)
    Q_PROPERTY(bool listEnabled READ ListEnabled NOTIFY stateChanged)
    Q_PROPERTY(int selectedRow READ SelectedRow NOTIFY stateChanged)
    Q_PROPERTY(QDateTime datePickerMinYear READ DatePickerMinYear NOTIFY stateChanged)
    Q_PROPERTY(QDateTime datePickerMaxYear READ DatePickerMaxYear NOTIFY stateChanged)
    Q_PROPERTY(QAbstractListModel* ticketInvoiceForLists READ RowsModel CONSTANT)
    Q_PROPERTY(DataGridModel* grid READ Grid CONSTANT)
public:
    static inline const QString CashRegisterReceiptHeaderType = TicketInvoiceForList::TicketType;
    static inline const QString InvoiceType = TicketInvoiceForList::InvoiceType;

    // `posting` sends the after-sale operations at once; `orderPage` is the order screen the card
    // was opened from (null otherwise): returns and corrections are not offered from there.
    TicketInvoiceForListVM(std::shared_ptr<IAfterSalePosting> posting, QObject* orderPage, QObject* parent = nullptr);

    // ---- loading ----
    // Loads the history of the contact with key `contactId`; true.
    QCoro::Task<bool> SetCurrentContact(QString contactId);
    Q_INVOKABLE void load(const QString& contactId);
    std::shared_ptr<Contact> CurrentContact() const { return currentContact_; }

    // ---- state ----
    const std::vector<TicketInvoiceForList>& LoadedRows() const { return ticketInvoiceForLists_; }
    std::optional<TicketInvoiceForList> SelectedItem() const { return selectedItem_; }
    void SetSelectedItem(std::optional<TicketInvoiceForList> row);
    QString ItemOrGTINSearchText() const { return itemOrGTINSearchText_; }
    void SetItemOrGTINSearchText(const QString& text);
    bool DisplayFilters() const { return displayFilters_; }
    void SetDisplayFilters(bool value);
    // Unset, the span of the loaded rows.
    QDateTime DPStartSelectedDate() const;
    QDateTime DPEndSelectedDate() const;
    void SetDPStartSelectedDate(const QDateTime& value);
    void SetDPEndSelectedDate(const QDateTime& value);
    QString DPStartText() const;
    QString DPEndText() const;
    QStringList PaymentMethodNames() const;
    int PaymentMethodIndex() const { return paymentMethodIndex_; }
    void SetPaymentMethodIndex(int index);
    std::shared_ptr<PaymentMethod> PaymentMethodsSelectedItem() const;
    bool ListEnabled() const { return listEnabled_; }

    // ---- derived ----
    std::vector<TicketInvoiceForList> TicketInvoiceForLists() const;
    QString PivotHeader() const;
    bool VisibilityTicketList() const { return !ticketInvoiceForLists_.empty(); }
    bool NoDataVisibility() const { return ticketInvoiceForLists_.empty(); }
    bool IbHistoryVisibility() const { return ibHistoryVisibility_; }
    int FiltersRowHeight() const { return displayFilters_ ? 60 : 0; }
    bool CbCrrhVisibility() const;
    bool CbInvoiceVisibility() const;
    bool VisibilityIsValidated() const;
    bool VisibilityIsValidatedAndNotCancelledForReturn() const;
    bool VisibilityIsValidatedAndNotCancelledForCorrection() const;
    // The customer's posted invoices can be opened: a register address and a customer number.
    bool VisibilityPostedInvoices() const;
    QDateTime DatePickerMinYear() const;
    QDateTime DatePickerMaxYear() const;
    int SelectedRow() const;
    DataGridModel* Grid() { return &grid_; }
    const HistoryRowsModel& Rows() const { return rows_; }
    QAbstractListModel* RowsModel() { return &rows_; }

    // ---- operations ----
    void RefreshTicketList();
    void RefreshFilters();
    void RefreshVisibilities();

    // ---- commands ----
    Q_INVOKABLE void selectRow(int row);
    Q_INVOKABLE void openTicket();
    Q_INVOKABLE void openInvoiceInBC();
    Q_INVOKABLE void openSalesInvoiceHeaderBC();
    Q_INVOKABLE void printInvoice();
    Q_INVOKABLE void printTicket();
    Q_INVOKABLE void cancelTicket();
    Q_INVOKABLE void createReturn();
    Q_INVOKABLE void rectifyTicket();
    Q_INVOKABLE void filterData();
    Q_INVOKABLE void shiftStart(int days);
    Q_INVOKABLE void shiftEnd(int days);

    void OpenTicket();
    void OpenInvoiceInBC();
    void OpenSalesInvoiceHeaderBC();
    QCoro::Task<void> PrintInvoice();
    QCoro::Task<void> PrintTicket();
    QCoro::Task<void> CancelTicket();
    QCoro::Task<void> CreateReturn();
    QCoro::Task<void> RectifyTicket();
    void FilterData();

Q_SIGNALS:
    void stateChanged();

private:
    void Raise(std::initializer_list<const char*> names);
    void SetListEnabled(bool enabled);
    QCoro::Task<void> RunAfterSale(AfterSaleOperation operation);
    void LoadCRRH();
    QCoro::Task<void> LoadInvoices();
    QCoro::Task<void> LoadTicketHistory();
    // The local ticket of the selected row when it is a ticket row.
    std::shared_ptr<CashRegisterReceiptHeader> SelectedTicket() const;
    QString CustomerNo() const;

    std::shared_ptr<IAfterSalePosting> posting_;
    QPointer<QObject> orderPage_;
    bool fromOrderPage_ = false;
    std::shared_ptr<Contact> currentContact_;
    std::optional<TicketInvoiceForList> selectedItem_;
    QString itemOrGTINSearchText_;
    std::vector<TicketInvoiceForList> ticketInvoiceForLists_;
    bool ibHistoryVisibility_ = false;
    bool displayFilters_ = false;
    QDateTime dpStart_; // null: unset
    QDateTime dpEnd_;
    int paymentMethodIndex_ = 0;
    bool listEnabled_ = true;
    HistoryRowsModel rows_;
    DataGridModel grid_;
};
