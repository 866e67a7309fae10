#pragma once
// The quote list: the stored quotes in a grid, newest first, optionally those of a date range;
// from it the salesperson creates a quote, opens one on the order screen, turns one into a
// ticket, prints or e-mails one, deletes one, fetches the quotes from Business Central and
// chooses the grid's columns. A quote turned into a ticket that still waits for its deletion on
// the server is not listed.
//
// The range is of local days: a start moves to 00:00:00.000 of its day, an end to
// 23:59:59.999 of its day, so that a quote of the last minute of the end day is listed; the
// other end follows when the range would be reversed.
//
// New, open, make-a-ticket and print need a register that needs no closing ("Veuillez clôturer
// votre caisse."); new, make-a-ticket, print and delete, which create or delete the quote in
// Business Central, need the right CreateQuote of the signed-in salesperson.

#include "BaseViewModel.h"
#include "DataGridModel.h"
#include "DraftReceipt.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

class BackgroundTaskEvents;
class IDialogHost;
class INavigation;
namespace Store {
class Database;
}

// The listed quotes, one row each, with the roles the grid's columns name.
class QuoteRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        NoRole = Qt::UserRole + 1,
        DateRole,
        CustomerRole,
        AmountRole,
        AmountExclVatRole,
        StateRole,
        QuantityRole,
        SalespersonRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset(std::vector<std::shared_ptr<DraftReceipt>> rows);
    const std::vector<std::shared_ptr<DraftReceipt>>& Rows() const { return rows_; }

private:
    std::vector<std::shared_ptr<DraftReceipt>> rows_;
};

class DraftListPageVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the quote list's navigation")
    Q_PROPERTY(bool displayFilters READ DisplayFilters NOTIFY filtersChanged)
    Q_PROPERTY(bool visibilityFilters READ VisibilityFilters NOTIFY filtersChanged)
    Q_PROPERTY(bool displayAllTicket READ DisplayAllTicket WRITE SetDisplayAllTicket NOTIFY displayAllTicketChanged)
    Q_PROPERTY(QString selectedTicketNo READ SelectedTicketNo NOTIFY selectionChanged)
    Q_PROPERTY(int selectedRow READ SelectedRow NOTIFY selectionChanged)
    Q_PROPERTY(bool visibilityIsSelected READ VisibilityIsSelected NOTIFY visibilityIsSelectedChanged)
    Q_PROPERTY(QDateTime dpStartSelectedDate READ DPStartSelectedDate WRITE SetDPStartSelectedDate NOTIFY datesChanged)
    Q_PROPERTY(QDateTime dpEndSelectedDate READ DPEndSelectedDate WRITE SetDPEndSelectedDate NOTIFY datesChanged)
    Q_PROPERTY(QString dpStartText READ DPStartText NOTIFY datesChanged)
    Q_PROPERTY(QString dpEndText READ DPEndText NOTIFY datesChanged)
    Q_PROPERTY(bool displaySync READ DisplaySync NOTIFY displaySyncChanged)
    Q_PROPERTY(QString firstRowHeight READ FirstRowHeight NOTIFY firstRowHeightChanged)
    Q_PROPERTY(bool visibilityTicketList READ VisibilityTicketList NOTIFY visibilityTicketListChanged)
    Q_PROPERTY(bool visibilityCreateTicket READ VisibilityCreateTicket NOTIFY visibilityCreateTicketChanged)
    Q_PROPERTY(QAbstractListModel* ticketList READ TicketListModel NOTIFY ticketListChanged)
    Q_PROPERTY(bool printEnabled READ PrintEnabled NOTIFY commandsChanged)
    Q_PROPERTY(bool deleteEnabled READ DeleteEnabled NOTIFY commandsChanged)
    Q_PROPERTY(QString registerName READ RegisterName CONSTANT)
    Q_PROPERTY(DataGridModel* grid READ Grid CONSTANT)
public:
    // The text of the notification shown on arrival while quotes wait to be sent.
    static const QString WaitingNotification;

    // `events` (may be none) raises the end of each background run while the page is loaded;
    // `postWaitingRecords` is the posting that the notification's "Synchroniser maintenant"
    // runs. The view model becomes the one DraftListPage::RefreshList refreshes.
    DraftListPageVM(INavigation& navigation, std::shared_ptr<IDialogHost> dialogs,
                    std::shared_ptr<Store::Database> db, std::shared_ptr<BackgroundTaskEvents> events,
                    std::function<QCoro::Task<void>()> postWaitingRecords, QObject* parent = nullptr);
    ~DraftListPageVM() override;

    // ---- state ----
    bool DisplayFilters() const { return displayFilters_; }
    bool VisibilityFilters() const { return displayFilters_; }
    bool DisplayAllTicket() const { return displayAllTicket_; }
    void SetDisplayAllTicket(bool value);
    QString SelectedTicketNo() const { return selectedTicketNo_; }
    QDateTime todaystart() const { return todaystart_; }
    QDateTime todayend() const { return todayend_; }
    QDateTime DPStartSelectedDate() const;
    QDateTime DPEndSelectedDate() const;
    void SetDPStartSelectedDate(const QDateTime& value);
    void SetDPEndSelectedDate(const QDateTime& value);
    QString DPStartText() const;
    QString DPEndText() const;
    QDateTime DatePickerMinYear() const;
    QDateTime DatePickerMaxYear() const;

    // ---- derived ----
    // The quotes to list, read from the store: those of the range when the filter is shown and
    // the range is not reversed, else all; newest DocumentDateTime first, then ListEntryNo
    // descending.
    std::vector<std::shared_ptr<DraftReceipt>> TicketList() const;
    bool DisplaySync() const;
    QString FirstRowHeight() const;
    bool VisibilityTicketList() const { return !rows_.Rows().empty(); }
    bool VisibilityCreateTicket() const { return rows_.Rows().empty(); }
    bool VisibilityIsSelected() const { return !selectedTicketNo_.isEmpty(); }
    int SelectedRow() const;
    // The first quote whose No or Id is the selected number; none without one.
    std::shared_ptr<DraftReceipt> SelectedQuote() const;
    bool PrintEnabled() const { return printEnabled_; }
    bool DeleteEnabled() const { return deleteEnabled_; }
    QString RegisterName() const;
    QAbstractListModel* TicketListModel() { return &rows_; }
    const QuoteRowsModel& Rows() const { return rows_; }
    DataGridModel* Grid() { return &grid_; }

    // ---- operations ----
    // Clears the selection and reads the list again.
    void RefreshTicketList();
    void RefreshVisibilities();

    // ---- the page's handlers ----
    // The page is shown: the background runs refresh it, and the notification says when quotes
    // wait to be sent.
    Q_INVOKABLE void pageLoaded();
    // The page goes: no more refresh from the background runs; the column layout is stored.
    Q_INVOKABLE void pageUnloaded();
    Q_INVOKABLE void gridLoaded();
    Q_INVOKABLE void selectRow(int row);
    Q_INVOKABLE void createQuote();
    Q_INVOKABLE void openQuote();
    Q_INVOKABLE void makeReceipt();
    Q_INVOKABLE void printQuote();
    Q_INVOKABLE void deleteQuote();
    Q_INVOKABLE void updateList();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void toggleFilters();
    Q_INVOKABLE void chooseColumns();
    // The date pickers' day buttons: the start or the end moved by `days`, inside the offered years.
    Q_INVOKABLE void shiftStart(int days);
    Q_INVOKABLE void shiftEnd(int days);

    // The awaitable forms of the commands.
    QCoro::Task<void> MakeReceipt();
    QCoro::Task<void> PrintQuote();
    QCoro::Task<void> DeleteQuote();
    QCoro::Task<void> DeleteDraftReceipt(QString quoteId);
    QCoro::Task<void> UpdateList();
    QCoro::Task<void> ChooseColumns();
    QCoro::Task<void> LoadColumns();

Q_SIGNALS:
    void filtersChanged();
    void displayAllTicketChanged();
    void selectionChanged();
    void visibilityIsSelectedChanged();
    void datesChanged();
    void displaySyncChanged();
    void firstRowHeightChanged();
    void visibilityTicketListChanged();
    void visibilityCreateTicketChanged();
    void ticketListChanged();
    void commandsChanged();

private:
    void Raise(std::initializer_list<const char*> names);
    // The gates of the commands: the register needs no closing; the salesperson holds CreateQuote.
    bool RegisterReady() const;
    bool MayCreateQuotes() const;
    void SetPrintEnabled(bool enabled);
    void SetDeleteEnabled(bool enabled);

    INavigation& navigation_;
    std::shared_ptr<IDialogHost> dialogs_;
    std::shared_ptr<Store::Database> db_;
    std::shared_ptr<BackgroundTaskEvents> events_;
    std::function<QCoro::Task<void>()> postWaitingRecords_;
    QMetaObject::Connection backgroundEnded_;

    bool displayFilters_ = false;
    bool displayAllTicket_ = false;
    QString selectedTicketNo_;
    QDateTime dpStart_; // null: unset
    QDateTime dpEnd_;
    QDateTime todaystart_;
    QDateTime todayend_;
    bool printEnabled_ = true;
    bool deleteEnabled_ = true;
    QuoteRowsModel rows_;
    DataGridModel grid_;
};

namespace DraftListPage {
// Refreshes the list of the last quote list page made, while it exists; nothing otherwise.
void RefreshList();
} // namespace DraftListPage

class ContentFrame;
class Context;
// Registers Pages::DraftListPage: DraftListPage.qml over a new view model at each navigation,
// with the context's navigation, dialog layer, store, background events and posting.
void RegisterDraftListPage(ContentFrame& frame, Context& context);
