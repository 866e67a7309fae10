#pragma once
// The operations log of the register page: the money movements of the selected register over a
// period of whole days (a payment method, or all), newest first, with their number, their sum
// and the balances before and at the end of the period; the balancing sale and return lines of
// tickets are never shown. It asks Business Central for the X report of the current opening and
// again for the Z report of the last closing, and opens the ticket of a movement read-only.
//
// The period's bounds are whole days: the start at 00:00:00, the end at 23:59:59 (and its last
// millisecond), whatever moment of the day was chosen, so that no movement of the first or last
// seconds of a day is left out.

#include "BaseViewModel.h"
#include "ColumnDisplay.h"
#include "Context.h"
#include "DataGridModel.h"
#include "WithdrawalOrDepositPageVM.h" // CashRegisterPageServices

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

struct CashRegisterEntries;
struct PaymentMethod;

// Shows the ticket numbered so read-only (the selling screens' ticket dialog); optional: without
// it the open-ticket button stays hidden.
using OpenTicketDialog = ServiceFunction<struct OpenTicketDialogTag, QCoro::Task<void>(QString receiptNo)>;

// The movements as rows of the grid.
class OperationRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        DateRole = Qt::UserRole + 1,
        TypeRole,
        AmountRole,
        MethodRole,
        ReceiptRole,
        DescriptionRole,
        SalespersonRole,
        PostingGroupRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset(std::vector<std::shared_ptr<CashRegisterEntries>> rows);
    const std::vector<std::shared_ptr<CashRegisterEntries>>& Rows() const { return rows_; }

private:
    std::vector<std::shared_ptr<CashRegisterEntries>> rows_;
};

class OperationsLogPageVM : public BaseViewModel, public std::enable_shared_from_this<OperationsLogPageVM> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the register page")
    Q_PROPERTY(QDateTime dpStartSelectedDate READ DPStartSelectedDate NOTIFY periodChanged)
    Q_PROPERTY(QDateTime dpEndSelectedDate READ DPEndSelectedDate NOTIFY periodChanged)
    // The days as the date pickers show and compare them ("yyyy-MM-dd").
    Q_PROPERTY(QString startDay READ StartDay NOTIFY periodChanged)
    Q_PROPERTY(QString endDay READ EndDay NOTIFY periodChanged)
    Q_PROPERTY(QString minimumDay READ MinimumDay CONSTANT)
    Q_PROPERTY(QString maximumDay READ MaximumDay CONSTANT)
    Q_PROPERTY(QStringList paymentMethods READ PaymentMethodLabels CONSTANT)
    Q_PROPERTY(int paymentMethodIndex READ PaymentMethodIndex WRITE SetPaymentMethodIndex NOTIFY filterChanged)
    Q_PROPERTY(DataGridModel* grid READ Grid CONSTANT)
    Q_PROPERTY(int totalEntries READ TotalEntries NOTIFY CashRegisterEntriesListChanged)
    Q_PROPERTY(QString totalAmounts READ TotalAmounts NOTIFY CashRegisterEntriesListChanged)
    Q_PROPERTY(QString startDateTotalAmounts READ StartDateTotalAmounts NOTIFY CashRegisterEntriesListChanged)
    Q_PROPERTY(QString endDateTotalAmounts READ EndDateTotalAmounts NOTIFY CashRegisterEntriesListChanged)
    Q_PROPERTY(int selectedRow READ SelectedRow NOTIFY selectionChanged)
    Q_PROPERTY(bool displayReceiptBtnVisibility READ DisplayReceiptBtnVisibility NOTIFY selectionChanged)
    // The register has a closing whose Z report can be asked for again.
    Q_PROPERTY(bool zReportAvailable READ ZReportAvailable NOTIFY CashRegisterEntriesListChanged)
    Q_PROPERTY(bool busy READ Busy NOTIFY busyChanged)
public:
    static inline const QString All = QStringLiteral("Tous");
    static inline const QString NoSession = QStringLiteral(
        "La caisse n'a encore été ni ouverte ni clôturée : aucun X de caisse à télécharger.");
    static inline const QString XNotDownloaded = QStringLiteral(
        "Le X de caisse n'a pas pu être téléchargé depuis Business Central.");
    static inline const QString ZNotDownloaded = QStringLiteral(
        "Le Z de caisse n'a pas pu être téléchargé depuis Business Central.");
    // {0}: the file written.
    static inline const QString NotOpened = QStringLiteral(
        "Le rapport a été téléchargé mais n'a pas pu être ouvert : aucune application de lecture des fichiers PDF "
        "n'est installée sur ce poste. Le fichier est enregistré ici : {0}");
    static constexpr ColumnDisplayTypes Columns = ColumnDisplayTypes::Entry;

    // `showTicket` may be empty (no open-ticket button).
    OperationsLogPageVM(CashRegisterPageServices services, std::function<QCoro::Task<void>(QString)> showTicket,
                        QObject* parent = nullptr);
    ~OperationsLogPageVM() override;

    QDateTime DPStartSelectedDate() const { return start_; }
    QDateTime DPEndSelectedDate() const { return end_; }
    // The start of the day of `value` (local time); the end follows when it is now before it.
    void SetDPStartSelectedDate(const QDateTime& value);
    // The end of the day of `value`; the start follows when it is now after it.
    void SetDPEndSelectedDate(const QDateTime& value);
    QString StartDay() const;
    QString EndDay() const;
    QString MinimumDay() const;
    QString MaximumDay() const;
    // The date pickers' choice of a day.
    Q_INVOKABLE void setStartDay(int year, int month, int day);
    Q_INVOKABLE void setEndDay(int year, int month, int day);

    // "Tous", then the register's payment methods.
    QStringList PaymentMethodLabels() const;
    int PaymentMethodIndex() const { return methodIndex_; }
    void SetPaymentMethodIndex(int index);
    QString SelectedPaymentMethodCode() const;

    DataGridModel* Grid() { return &grid_; }
    const std::vector<std::shared_ptr<CashRegisterEntries>>& CashRegisterEntriesList() const { return rows_.Rows(); }
    int TotalEntries() const { return int(rows_.Rows().size()); }
    QString TotalAmounts() const;
    QString StartDateTotalAmounts() const;
    QString EndDateTotalAmounts() const;
    int SelectedRow() const { return selectedRow_; }
    QString SelectedReceiptNo() const;
    bool DisplayReceiptBtnVisibility() const;
    bool ZReportAvailable() const { return zAvailable_; }
    bool Busy() const { return busy_; }

    // Reads the movements and the totals again.
    Q_INVOKABLE void RefreshData();
    Q_INVOKABLE void selectRow(int row);
    Q_INVOKABLE void openTicket();
    QCoro::Task<void> OpenTicket();
    // The X report of the register's current opening (or last closing).
    Q_INVOKABLE void printX();
    QCoro::Task<void> PrintX();
    // The Z report of the register's last closing, asked for again.
    Q_INVOKABLE void printZ();
    QCoro::Task<void> PrintZ();
    Q_INVOKABLE void chooseColumns();
    Q_INVOKABLE void gridLoaded();
    // Stores the grid's layout.
    void SaveColumns();

Q_SIGNALS:
    void periodChanged();
    void filterChanged();
    void CashRegisterEntriesListChanged();
    void selectionChanged();
    void busyChanged();

private:
    QCoro::Task<void> Report(bool z);
    void SetBusy(bool busy);
    void ShowError(const QString& text);

    CashRegisterPageServices services_;
    std::function<QCoro::Task<void>(QString)> showTicket_;
    QString registerCode_;
    QDateTime now_;
    QDateTime start_, end_;
    std::vector<std::shared_ptr<PaymentMethod>> methods_;
    int methodIndex_ = 0;
    OperationRowsModel rows_;
    DataGridModel grid_;
    double total_ = 0, before_ = 0, atEnd_ = 0;
    int selectedRow_ = -1;
    bool zAvailable_ = false;
    bool busy_ = false;
};
