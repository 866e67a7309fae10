#include "ScreenServices.h"

#include "ArticleStockPage.h"
#include "BackgroundTasks.h"
#include "ContentFrame.h"
#include "CustomerScreen.h"
#include "DraftListPageVM.h"
#include "MainPage.h"
#include "OrderPageVM.h"
#include "PaymentPageVM.h"
#include "ReceiptPageVM.h"
#include "SettingsCollaborators.h"
#include "TicketListPages.h"

void ProvideScreenServices(Context& context)
{
    auto& frame = context.Get<ContentFrame>();
    // The ticket lists and the order screen among the content frame's pages.
    RegisterTicketListPages(frame);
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
}
