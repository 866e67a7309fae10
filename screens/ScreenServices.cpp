#include "ScreenServices.h"

#include "AfterSale.h"
#include "ArticleStockPage.h"
#include "BackgroundTasks.h"
#include "Contact.h"
#include "ContactHistory.h"
#include "ContentFrame.h"
#include "CustomerScreen.h"
#include "DraftListPageVM.h"
#include "MainPage.h"
#include "OperationsLogPageVM.h"
#include "OrderPageVM.h"
#include "PaymentPageVM.h"
#include "ReceiptPageVM.h"
#include "SettingsCollaborators.h"
#include "TicketDialog.h"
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
    // The item browser and the quote list; the end of each background run refreshes the latter.
    context.Own<BackgroundTaskEvents>();
    RegisterArticleStockPage(frame, context);
    RegisterDraftListPage(frame, context);
    // The customer screen on the second display, opened when the main page is shown.
    context.Provide(std::make_shared<OpenCustomerScreen>(CustomerScreen::TryOpenSecondPage));
    // The settings page's button: the customer window now, unless one is open.
    context.Provide(std::make_shared<OpenCustomerScreenNow>([] {
        if (!CustomerScreen::GetSecondPage()) CustomerScreen::OpenSecondPage();
    }));
    // The order screen's receipt pane of a ticket or quote.
    ProvideReceiptPanes(context);
    // The payment screen that the order screen shows for its ticket.
    ProvidePaymentPage(context);
    // The read-only ticket that the register's operations log opens.
    context.Provide(std::make_shared<OpenTicketDialog>(TicketDialog::Show));
    // The customer card's history tab: the contact's tickets and invoices, loaded at once.
    context.Provide(std::make_shared<MakeContactHistory>(
        [posting](std::shared_ptr<Contact> contact, QObject* orderScreen) -> std::shared_ptr<QObject> {
            auto history = std::make_shared<TicketInvoiceForListVM>(posting, orderScreen);
            if (contact) history->load(contact->Id);
            return history;
        }));
}
