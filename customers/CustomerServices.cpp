/*
 * Publishes the questionnaire hooks and a way to ask for the connected salesperson in the context,
 * then registers two page factories with the content frame. The factories look their services up
 * when a page is opened, so these need not exist at registration. The frame itself must already be
 * in the context, and the context must outlive the frame's use of the factories, which hold it by
 * plain pointer.
 */
#include "CustomerServices.h"

#include "ContactCreationPage.h"
#include "ContactListPageVM.h"
#include "ContactPages.h"
#include "ContentFrame.h"
#include "MainPage.h"
#include "Navigation.h"
#include "StoreServices.h"
#include "Platform.h"
#include "Questionnaires.h"

void ProvideCustomerServices(Context& context)
{
    context.Provide(Questionnaires::ContactAnswerHooks());
    context.Provide(std::make_shared<ConnectedSalesPerson>([] { return MainPage::ConnectedPerson(); }));

    auto& frame = context.Get<ContentFrame>();
    Context* ctx = &context;
    frame.RegisterPage(Pages::CustomersList, ContactPages::CustomersListUrl(),
                       [ctx](const std::any&) -> std::shared_ptr<QObject> {
                           const auto person = ctx->Find<ConnectedSalesPerson>();
                           return std::make_shared<ContactListPageVM>(
                               ctx->Get<INavigation>(), Platform::Launcher(), ctx->Get<StoreHandle>()(),
                               [person] { return person ? (*person)() : nullptr; }, ContactNavigationParams{});
                       });
    frame.RegisterPage(ContactPageNames::ContactCreationPage, ContactPages::ContactCreationPageUrl(),
                       [ctx](const std::any& parameter) -> std::shared_ptr<QObject> {
                           ContactCardParams params;
                           // The pointer form of any_cast yields null instead of throwing, so an
                           // empty parameter or one of another type opens the card with default
                           // parameters.
                           if (const auto* given = std::any_cast<ContactCardParams>(&parameter)) params = *given;
                           params.navigation = {};
                           return std::make_shared<ContactCreationPage>(ContactCardServices::FromContext(*ctx), params);
                       });
}
