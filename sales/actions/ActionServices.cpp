#include "ActionServices.h"

#include "ActionFactory.h"
#include "Navigation.h"
#include "NetworkState.h"
#include "Preferences.h"

namespace {

// The till actions' navigation: the window's (the context's INavigation, which outlives it).
class WindowNavigation : public IMainNavigation {
public:
    explicit WindowNavigation(INavigation& navigation) : navigation_(navigation) {}
    void GoToHomePage() override { navigation_.GoToHomePage(); }
    void GoToContactListPage() override { navigation_.GoToContactListPage(); }
    void GoToItemListPage() override { navigation_.GoToItemListPage(); }
    void DisplayReceiptsList() override { navigation_.DisplayReceiptsList(); }
    void DisplayDraftReceiptsList() override { navigation_.DisplayDraftReceiptsList(); }
    void OpenOrderWithTicket(std::shared_ptr<IReceipt> document) override
    {
        navigation_.OpenOrderWithTicket(std::move(document));
    }

private:
    INavigation& navigation_;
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
    context.Provide<IMainNavigation>(std::make_shared<WindowNavigation>(context.Get<INavigation>()));
}
