/*
 * Builds the view models of the customer pages from the current service context and hands each,
 * with its QML address, to the order screen, which takes over the shared pointer. A contact change
 * is passed on to whichever kind of document is open.
 */
#include "ContactPages.h"

#include "CashRegisterReceiptHeader.h"
#include "ContactCreationPage.h"
#include "ContactListPageVM.h"
#include "DraftReceipt.h"
#include "Navigation.h"
#include "StoreServices.h"
#include "Platform.h"

namespace ContactPages {

QUrl CustomersListUrl()
{
    return QUrl(QStringLiteral("qrc:/Till/Customers/CustomersList.qml"));
}

QUrl ContactListPageUrl()
{
    return QUrl(QStringLiteral("qrc:/Till/Customers/ContactListPage.qml"));
}

QUrl ContactCreationPageUrl()
{
    return QUrl(QStringLiteral("qrc:/Till/Customers/ContactCreationPage.qml"));
}

namespace {
std::function<std::shared_ptr<SalesPerson>()> ConnectedPerson(Context& context)
{
    // The service is looked up once but called at each request, so the answer is the person signed
    // in at that moment; without the service it is null.
    const auto person = context.Find<ConnectedSalesPerson>();
    return [person] { return person ? (*person)() : nullptr; };
}
} // namespace

void ShowContactList(IContactOrderScreen& screen)
{
    auto& context = Services::Current();
    auto page = std::make_shared<ContactListPageVM>(context.Get<INavigation>(), Platform::Launcher(),
                                                    context.Get<StoreHandle>()(), ConnectedPerson(context),
                                                    ContactNavigationParams::Of(screen));
    // The raw pointer is kept because the move empties `page`. NavigatedTo comes after
    // ShowCustomerPage, since it works on the search box of a screen already showing the page, and
    // it relies on the screen holding the view model.
    auto* shown = page.get();
    screen.ShowCustomerPage(ContactListPageUrl(), std::move(page), true);
    shown->NavigatedTo();
}

void ShowContactCard(IContactOrderScreen& screen, std::shared_ptr<Contact> contact)
{
    auto services = ContactCardServices::FromContext(Services::Current());
    auto page = std::make_shared<ContactCreationPage>(
        std::move(services), ContactCardParams{std::move(contact), ContactNavigationParams::Of(screen)});
    screen.ShowCustomerPage(ContactCreationPageUrl(), std::move(page), false);
}

bool ChangeContact(IReceipt& document, const QString& contactId, bool applyChanges)
{
    if (auto* ticket = dynamic_cast<CashRegisterReceiptHeader*>(&document))
        return ticket->ChangeContact(contactId, applyChanges);
    if (auto* quote = dynamic_cast<DraftReceipt*>(&document)) return quote->ChangeContact(contactId, applyChanges);
    return false;
}

} // namespace ContactPages
