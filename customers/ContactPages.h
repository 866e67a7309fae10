#pragma once
// The customer pages (the directory, the contact search results, the customer card) and what they
// need of the rest of the till: the order screen they may be shown in, the signed-in salesperson
// and the names under which the main content frame knows them.
//
// The directory and a card opened from it live in the main content frame (INavigation). The
// contact search results and a card opened from a ticket pane live in the order screen's action
// frame: the order screen is an IContactOrderScreen, which the selling screens implement (this
// library sits below them and knows no screen type).

#include "Context.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class IReceipt;
class IReceiptPage;
struct Contact;
struct SalesPerson;

// The order screen as the customer pages of its action frame use it.
class IContactOrderScreen {
public:
    virtual ~IContactOrderScreen() = default;
    // The object whose destruction ends the screen (held by QPointer across awaits).
    virtual QObject* ScreenObject() = 0;
    // The ticket or quote pane shown now.
    virtual IReceiptPage* ContactReceiptPage() const = 0;
    // The pane given the document again (a new pane), the last key category reopened.
    virtual void SetReceipt(std::shared_ptr<IReceipt> document) = 0;
    // The last key category reopened in the action frame.
    virtual void OpenLastCategory() = 0;
    // The search box emptied, with this placeholder.
    virtual void SetSearchHolder(const QString& text) = 0;
    // The search button's handler: the search box shown and focused.
    virtual void SearchClicked() = 0;
    // A customer page in the action frame; `contactResults` for the contact search results (the
    // search box then searches contacts through ContactListPageVM::DisplayContacts).
    virtual void ShowCustomerPage(QUrl url, std::shared_ptr<QObject> viewModel, bool contactResults) = 0;
};

// Where a customer page was opened: from an order screen (its action frame) or, with none, from
// the main content frame.
struct ContactNavigationParams {
    IContactOrderScreen* OrderPage = nullptr;
    QPointer<QObject> Screen; // the order screen's object, to know that it still exists

    static ContactNavigationParams Of(IContactOrderScreen& screen)
    {
        return ContactNavigationParams{&screen, QPointer<QObject>(screen.ScreenObject())};
    }
    bool FromOrderScreen() const { return OrderPage != nullptr; }
    // The order screen while it exists.
    IContactOrderScreen* Alive() const { return OrderPage && Screen ? OrderPage : nullptr; }
};

// The parameter of a navigation to the customer card: the contact loaded for modification
// (none: a blank card) and where the card is shown.
struct ContactCardParams {
    std::shared_ptr<Contact> contact;
    ContactNavigationParams navigation;
};

// The salesperson signed in now (none when nobody is): a service of the context, given by the
// shell's main page.
using ConnectedSalesPerson = ServiceFunction<struct ConnectedSalesPersonTag, std::shared_ptr<SalesPerson>()>;

namespace ContactPageNames {
// The customer card in the main content frame (the directory is Pages::CustomersList).
inline const QString ContactCreationPage = QStringLiteral("ContactCreationPage");
} // namespace ContactPageNames

namespace ContactPages {
// The QML files of the pages.
QUrl CustomersListUrl();
QUrl ContactListPageUrl();
QUrl ContactCreationPageUrl();

// The contact search results in the order screen's action frame (the ticket pane's contact
// list), made with the context's collaborators.
void ShowContactList(IContactOrderScreen& screen);
// The customer card in the order screen's action frame: `contact` loaded (read-only until the
// modify button), or a blank card without one.
void ShowContactCard(IContactOrderScreen& screen, std::shared_ptr<Contact> contact);

// The document's contact changed to the contact of key `contactId` (a ticket or a quote), with
// its groups and discount when `applyChanges`; the answer of the document's ChangeContact
// (false also for another kind of document).
bool ChangeContact(IReceipt& document, const QString& contactId, bool applyChanges);
} // namespace ContactPages
