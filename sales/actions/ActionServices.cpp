#include "ActionServices.h"

#include "ActionFactory.h"
#include "MainPage.h"
#include "NetworkState.h"
#include "Preferences.h"

namespace {

// The till actions' navigation: the main page's statics.
class MainPageNavigation : public IMainNavigation {
public:
    void GoToHomePage() override { MainPage::GoToHomePage(); }
    void GoToContactListPage() override { MainPage::GoToContactListPage(); }
    void GoToItemListPage() override { MainPage::GoToItemListPage(); }
    void DisplayReceiptsList() override { MainPage::DisplayReceiptsList(); }
    void DisplayDraftReceiptsList() override { MainPage::DisplayDraftReceiptsList(); }
    void OpenOrderWithTicket(std::shared_ptr<IReceipt> document) override
    {
        MainPage::OpenOrderWithTicket(std::move(document));
    }
};

} // namespace

void ProvideActionServices(Context& context)
{
    // The key grid's preference: back to the root key category after an action key.
    context.Provide(std::make_shared<KeyLayoutPreferences>(
        [] { return LayoutPreferences{.GoHome = OtherSettings::GetOtherSettings()->GoHome}; }));
    // Whether the network is there, for the custom action.
    context.Provide(
        std::make_shared<NetworkAvailability>([] { return Services::Get<INetworkState>().InternetAvailable(); }));
    context.Provide<IMainNavigation>(std::make_shared<MainPageNavigation>());
}
