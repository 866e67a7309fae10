/*
 * Links the register session page's QML to a maker that builds its view model from the navigation
 * parameter; the maker keeps a reference to the navigation, which must therefore outlive it.
 */
#include "RegisterSessionPages.h"

#include "CashRegisterSession.h"
#include "ContentFrame.h"
#include "MainPage.h"

#include <QUrl>

void RegisterSessionPages(ContentFrame& frame, INavigation& navigation)
{
    frame.RegisterPage(Pages::CashRegisterSession,
                       QUrl(QStringLiteral("qrc:/Till/Register/CashRegisterSessionPage.qml")),
                       [&navigation](const std::any& parameter) -> std::shared_ptr<QObject> {
                           bool opening = true;
                           // The pointer form of any_cast gives null for an empty or differently
                           // typed parameter instead of throwing.
                           if (const auto* params = std::any_cast<SessionParams>(&parameter)) opening = params->Opening;
                           return std::make_shared<CashRegisterSession>(
                               opening, Services::Current().Shared<INumericKeypad>(), navigation);
                       });
}
