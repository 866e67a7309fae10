#include "TicketListPages.h"

#include "ContentFrame.h"
#include "TicketLisPageVM.h"

void RegisterTicketListPages(ContentFrame& frame)
{
    frame.RegisterPage(Pages::TicketListPage, QUrl(QStringLiteral("qrc:/Till/Screens/TicketListPage.qml")),
                       [](const std::any&) -> std::shared_ptr<QObject> { return std::make_shared<TicketLisPageVM>(); });
}
