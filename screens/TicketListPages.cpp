/*
 * Gives the content frame a factory that builds the ticket list's view model.
 */
#include "TicketListPages.h"

#include "AfterSale.h"
#include "ContentFrame.h"
#include "Navigation.h"
#include "TicketLisPageVM.h"

void RegisterTicketListPages(Context& context)
{
    auto& frame = context.Get<ContentFrame>();
    auto navigation = context.Shared<INavigation>();
    auto posting = context.Shared<IAfterSalePosting>();
    // The lambda keeps shared ownership of the navigation, which the view model holds only as a
    // reference.
    frame.RegisterPage(Pages::TicketListPage, QUrl(QStringLiteral("qrc:/Till/Screens/TicketListPage.qml")),
                       [navigation, posting](const std::any&) -> std::shared_ptr<QObject> {
                           return std::make_shared<TicketLisPageVM>(*navigation, posting);
                       });
}
