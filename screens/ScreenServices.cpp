#include "ScreenServices.h"

#include "AfterSale.h"
#include "Contact.h"
#include "ContactHistory.h"
#include "ContentFrame.h"
#include "CustomerScreen.h"
#include "MainPage.h"
#include "OrderPageVM.h"
#include "PaymentPageVM.h"
#include "ReceiptPageVM.h"
#include "TicketInvoiceForListVM.h"
#include "TicketListPages.h"

void ProvideScreenServices(Context& context)
{
    auto& frame = context.Get<ContentFrame>();
    // The immediate posting of the after-sale operations (the ticket list, the history).
    auto posting = std::make_shared<DataSyncPosting>();
    context.Provide<IAfterSalePosting>(posting);
    // The ticket lists and the order screen among the content frame's pages.
    RegisterTicketListPages(context);
    RegisterOrderPages(frame);
    // The customer screen on the second display, opened when the main page is shown.
    context.Provide(std::make_shared<OpenCustomerScreen>(CustomerScreen::TryOpenSecondPage));
    // The order screen's receipt pane of a ticket or quote.
    ProvideReceiptPanes(context);
    // The payment screen that the order screen shows for its ticket.
    ProvidePaymentPage(context);
    // The customer card's history tab: the contact's tickets and invoices, loaded at once.
    context.Provide(std::make_shared<MakeContactHistory>(
        [posting](std::shared_ptr<Contact> contact, QObject* orderScreen) -> std::shared_ptr<QObject> {
            auto history = std::make_shared<TicketInvoiceForListVM>(posting, orderScreen);
            if (contact) history->load(contact->Id);
            return history;
        }));
}
