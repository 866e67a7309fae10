#pragma once
// The ticket list: the page from which every sale starts and the register's tickets are managed
// afterwards. By default it lists the selected register's open tickets; with the switch on, the
// tickets created in a date range (today by default), open and validated; optionally only those
// paid or refunded with one payment method. It shows the day's turnover of the register.
//
// "Today" is the local day, from 00:00 to 23:59:59.999 local time. Deleting is offered and done
// only for an open ticket without payments.

#include "AfterSale.h"
#include "BaseViewModel.h"
#include "CashRegisterReceiptHeader.h"
#include "DataGridModel.h"
#include "PrintDialogVM.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

struct PaymentMethod;
class INavigation;

// The listed tickets, one row each, with the roles the grid's columns name.
class TicketRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        NoRole = Qt::UserRole + 1,
        DateRole,
        CustomerRole,
        AmountRole,
        LeftToPayRole,
        StateRole,
        CancelledRole,
        SalespersonRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset(std::vector<std::shared_ptr<CashRegisterReceiptHeader>> rows);
    const std::vector<std::shared_ptr<CashRegisterReceiptHeader>>& Rows() const { return rows_; }

private:
    std::vector<std::shared_ptr<CashRegisterReceiptHeader>> rows_;
};

class TicketLisPageVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the ticket list's navigation")
    Q_PROPERTY(bool displayFilters READ DisplayFilters NOTIFY stateChanged)
    Q_PROPERTY(bool displayAllTicket READ DisplayAllTicket WRITE SetDisplayAllTicket NOTIFY stateChanged)
    Q_PROPERTY(QString selectedTicketNo READ SelectedTicketNo NOTIFY stateChanged)
    Q_PROPERTY(QDateTime dpStartSelectedDate READ DPStartSelectedDate WRITE SetDPStartSelectedDate NOTIFY stateChanged)
    Q_PROPERTY(QDateTime dpEndSelectedDate READ DPEndSelectedDate WRITE SetDPEndSelectedDate NOTIFY stateChanged)
    Q_PROPERTY(QString dpStartText READ DPStartText NOTIFY stateChanged)
    Q_PROPERTY(QString dpEndText READ DPEndText NOTIFY stateChanged)
    Q_PROPERTY(QStringList paymentMethods READ PaymentMethodNames NOTIFY stateChanged)
    Q_PROPERTY(int paymentMethodIndex READ PaymentMethodIndex WRITE SetPaymentMethodIndex NOTIFY stateChanged)
    Q_PROPERTY(QString caJour READ CAJour NOTIFY stateChanged)
    Q_PROPERTY(QString registerName READ RegisterName CONSTANT)
    Q_PROPERTY(int firstRowHeight READ FirstRowHeight NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityFilters READ DisplayFilters NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityTicketList READ VisibilityTicketList NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityCreateTicket READ VisibilityCreateTicket NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityIsSelected READ VisibilityIsSelected NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityIsOpen READ VisibilityIsOpen NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityIsValidated READ VisibilityIsValidated NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityIsValidatedAndNotCancelled READ VisibilityIsValidatedAndNotCancelled NOTIFY stateChanged)
    Q_PROPERTY(bool visibilityDelete READ VisibilityDelete NOTIFY stateChanged)
    Q_PROPERTY(bool gridEnabled READ GridEnabled NOTIFY stateChanged)
    Q_PROPERTY(int selectedRow READ SelectedRow NOTIFY stateChanged)
    Q_PROPERTY(DataGridModel* grid READ Grid CONSTANT)
public:
    // `navigation` opens the order screen and signs out; `posting` sends the after-sale
    // operations at once. Both outlive the page.
    TicketLisPageVM(INavigation& navigation, std::shared_ptr<IAfterSalePosting> posting, QObject* parent = nullptr);

    // ---- state ----
    bool DisplayFilters() const { return displayFilters_; }
    bool DisplayAllTicket() const { return displayAllTicket_; }
    void SetDisplayAllTicket(bool value);
    QString SelectedTicketNo() const { return selectedTicketNo_; }
    bool DisplayValidatedTickets() const { return displayValidatedTickets_; }
    void SetDisplayValidatedTickets(bool value);
    // The range; unset, the local day of the page's creation.
    QDateTime DPStartSelectedDate() const;
    QDateTime DPEndSelectedDate() const;
    // A start moves back to 00:00:00.000 of its local day, an end forward to 23:59:59.999; the
    // other end follows when the range would be reversed.
    void SetDPStartSelectedDate(const QDateTime& value);
    void SetDPEndSelectedDate(const QDateTime& value);
    QString DPStartText() const;
    QString DPEndText() const;
    QDateTime todaystart() const { return todaystart_; }
    QDateTime todayend() const { return todayend_; }
    QDateTime DatePickerMinYear() const;
    QDateTime DatePickerMaxYear() const;
    // The payment-method filter: "Tous", then the register's methods; index 0 lifts it.
    QStringList PaymentMethodNames() const;
    int PaymentMethodIndex() const { return paymentMethodIndex_; }
    void SetPaymentMethodIndex(int index);
    std::shared_ptr<PaymentMethod> PaymentMethodsSelectedItem() const;

    // ---- derived ----
    // The listed tickets, read again from the store.
    std::vector<std::shared_ptr<CashRegisterReceiptHeader>> TicketList() const;
    // "CA Jour : " and the turnover of the register's tickets validated today.
    QString CAJour() const;
    // The selected register's name: the page covers the main window's top bar and shows it in
    // a bar of its own.
    QString RegisterName() const;
    int FirstRowHeight() const { return displayFilters_ ? 100 : 60; }
    bool VisibilityTicketList() const { return !rows_.Rows().empty(); }
    bool VisibilityCreateTicket() const { return rows_.Rows().empty(); }
    bool VisibilityIsSelected() const { return !selectedTicketNo_.isEmpty(); }
    bool VisibilityIsOpen() const;
    bool VisibilityIsValidated() const;
    bool VisibilityIsValidatedAndNotCancelled() const;
    bool VisibilityDelete() const;
    bool GridEnabled() const { return gridEnabled_; }
    int SelectedRow() const;
    // The first ticket whose No or Id is the selected number; none without one.
    std::shared_ptr<CashRegisterReceiptHeader> SelectedTicket() const;
    DataGridModel* Grid() { return &grid_; }
    const TicketRowsModel& Rows() const { return rows_; }

    // ---- operations ----
    void RefreshTicketList();
    void RefreshVisibilities();

    // ---- commands of the page ----
    Q_INVOKABLE void selectRow(int row);
    Q_INVOKABLE void createTicket();
    Q_INVOKABLE void openTicket();
    Q_INVOKABLE void deleteTicket();
    Q_INVOKABLE void printTicket();
    // The after-sale operations on the selected validated ticket (AfterSale.h).
    Q_INVOKABLE void cancelTicket();
    Q_INVOKABLE void createReturn();
    Q_INVOKABLE void rectifyTicket();
    Q_INVOKABLE void toggleFilters();
    Q_INVOKABLE void chooseColumns();
    Q_INVOKABLE void gridLoaded();
    // The date pickers' day buttons: the start or the end moved by `days`, inside the offered years.
    Q_INVOKABLE void shiftStart(int days);
    Q_INVOKABLE void shiftEnd(int days);

    // The awaitable forms of the commands.
    QCoro::Task<void> DeleteTicket();
    QCoro::Task<void> PrintTicket();
    QCoro::Task<void> CancelTicketButton_Click();
    QCoro::Task<void> CreateReturnButton_Click();
    QCoro::Task<void> RectifyTicketButton_Click();
    QCoro::Task<void> ChooseColumns();
    QCoro::Task<void> LoadColumns();

Q_SIGNALS:
    // Any property of the page changed (PropertyChanged names which).
    void stateChanged();

private:
    void Raise(std::initializer_list<const char*> names);
    void SetGridEnabled(bool enabled);
    QCoro::Task<void> RunAfterSale(AfterSaleOperation operation);

    INavigation& navigation_;
    std::shared_ptr<IAfterSalePosting> posting_;

    bool displayFilters_ = false;
    bool displayAllTicket_ = false;
    bool displayValidatedTickets_ = false;
    QString selectedTicketNo_;
    QDateTime dpStart_; // null: unset
    QDateTime dpEnd_;
    int paymentMethodIndex_ = 0;
    QDateTime todaystart_;
    QDateTime todayend_;
    bool gridEnabled_ = true;
    TicketRowsModel rows_;
    DataGridModel grid_;
};

// The outputs of a validated ticket chosen in the print options dialog: the receipt printed
// again, the waiting records posted before an invoice, the e-mail requests. `refresh` runs after
// a successful posting.
namespace TicketOutputs {
QCoro::Task<void> PrintDialog_printDialogConfirmResult(PrintDialogConfirmResultEventArgs result,
                                                       std::function<void()> refresh);
// The print options dialog of the validated ticket `ticketNo` on the installed dialog host, then
// the outputs chosen in it (nothing when it is closed without a choice).
QCoro::Task<void> AskAndRun(QString ticketNo, std::function<void()> refresh);
} // namespace TicketOutputs
