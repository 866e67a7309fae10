#pragma once
// The customer lists: the directory of the main menu (`CustomersList`, in the main content frame)
// and the contact search results of the order screen (`ContactListPage`, in its action frame).
// Both show the stored contacts that are not blocked in a data grid, searched word by word (every
// word found in one of the searched fields), ordered by name, surname and first name. The query
// runs in the store (its text index) and the grid reads the rows as it shows them.
//
// Picking a row of the directory opens the contact's card; of the search results, it puts the
// contact on the ticket pane's document. The first displayed column only clears the selection;
// the link column opens the contact in the Business Central web client. Neither page writes a
// contact.

#include "BaseViewModel.h"
#include "ContactPages.h"
#include "DataGridModel.h"
#include "Results.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ILauncher;
class INavigation;
class ITimer;
struct Contact;
namespace Store {
class Database;
}

// The rows of a contact query (lazily built records).
class ContactRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        LinkRole = Qt::UserRole + 1,
        NoRole,
        NameRole,
        FirstNameRole,
        SurnameRole,
        PhoneRole,
        MobileRole,
        EMailRole,
        PostCodeRole,
        CityRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset(Store::Results<Contact> rows);
    std::shared_ptr<Contact> At(int row) const;
    int Count() const { return int(rows_.size()); }
    // One more role per custom field (by its name): "customField0", "customField1"...
    void SetCustomFields(QStringList names) { customFields_ = std::move(names); }
    static QByteArray CustomFieldRole(int i) { return "customField" + QByteArray::number(i); }

private:
    Store::Results<Contact> rows_;
    QStringList customFields_;
};

class ContactListPageVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the navigation to the customer lists")
    Q_PROPERTY(QString searchString READ SearchString NOTIFY ContactListChanged)
    Q_PROPERTY(QAbstractListModel* contactList READ ContactList NOTIFY ContactListChanged)
    Q_PROPERTY(DataGridModel* grid READ Grid CONSTANT)
    Q_PROPERTY(int contactCount READ ContactCount NOTIFY ContactListChanged)
    Q_PROPERTY(bool noDataVisibility READ NoDataVisibility NOTIFY NoDataVisibilityChanged)
    Q_PROPERTY(int selectedRow READ SelectedRow NOTIFY selectedRowChanged)
    Q_PROPERTY(bool inOrderScreen READ InOrderScreen CONSTANT)
public:
    // The directory (`params` without order screen) or the contact search results of
    // `params.OrderPage`. `connectedPerson` answers the salesperson signed in.
    ContactListPageVM(INavigation& navigation, ILauncher& launcher, std::shared_ptr<Store::Database> db,
                      std::function<std::shared_ptr<SalesPerson>()> connectedPerson, ContactNavigationParams params,
                      QObject* parent = nullptr);
    ~ContactListPageVM() override;

    // The grid's column of the Business Central link.
    static constexpr int LinkColumn = 0;

    QString SearchString() const { return searchString_; }
    void SetSearchString(const QString& text);
    // The query of the search text: not blocked, every word in one of the searched fields, by
    // Name, Surname, FirstName.
    static Store::Results<Contact> Query(Store::Database& db, const QString& searchString);
    // Reads the query again.
    void RefreshContactList();
    // Shown in the order screen's action frame: its search box emptied with the placeholder
    // "Recherche contacts", every contact listed, the search box shown and focused.
    void NavigatedTo();
    // The order screen's search box asks for the contacts of `searchText`.
    void DisplayContacts(const QString& searchText);

    // The rows of the query (the grid's source).
    QAbstractListModel* ContactList() { return &rows_; }
    DataGridModel* Grid() { return &grid_; }
    const ContactRowsModel& Rows() const { return rows_; }
    int ContactCount() const { return rows_.Count(); }
    bool NoDataVisibility() const { return rows_.Count() == 0; }
    int SelectedRow() const { return selectedRow_; }
    bool InOrderScreen() const { return params_.FromOrderScreen(); }

    // ---- what QML calls ----
    // The directory's search box changed: the query runs 350 ms after the last change.
    Q_INVOKABLE void searchTextEdited(const QString& text);
    // A cell tapped: `shownColumn` is its place among the shown columns.
    Q_INVOKABLE void cellClicked(int row, int shownColumn);
    Q_INVOKABLE void createContact();
    Q_INVOKABLE void chooseColumns();
    // The grid is shown: its stored layout applied.
    Q_INVOKABLE void gridLoaded();

Q_SIGNALS:
    void ContactListChanged();
    void NoDataVisibilityChanged();
    void selectedRowChanged();

private:
    void ClearSelection();
    void PickContact(const std::shared_ptr<Contact>& contact);
    void OpenInBC(const QString& contactNo);
    void SaveLayout();

    INavigation& navigation_;
    ILauncher& launcher_;
    std::shared_ptr<Store::Database> db_;
    std::function<std::shared_ptr<SalesPerson>()> connectedPerson_;
    ContactNavigationParams params_;
    QString searchString_;
    ContactRowsModel rows_;
    DataGridModel grid_;
    int selectedRow_ = -1;
    std::unique_ptr<ITimer> searchTimer_;
    QString pendingSearch_;
    bool layoutLoaded_ = false;
};
