#include "RegisterServices.h"

#include "AuthenticationPage.h"
#include "AutoLogoutTimer.h"
#include "CashRegister.h"
#include "Async.h"
#include "CashRegisterPageVM.h"
#include "CashRegisterSelection.h"
#include "CashRegisterSession.h"
#include "Config.h"
#include "ContentFrame.h"
#include "DataSync.h"
#include "HomePageVM.h"
#include "MainPage.h"
#include "Navigation.h"
#include "NumericKeypad.h"
#include "PendingZReport.h"
#include "RegisterSession.h"
#include "RegisterSessionPages.h"
#include "SettingsPage.h"
#include "ToolsDialogs.h"

#include <QTimer>

namespace {

// The signed-in salesperson as the main page keeps it; its sign-out is the window's navigation's.
class MainPageSignedInSession : public ISignedInSession {
public:
    explicit MainPageSignedInSession(INavigation& navigation) : navigation_(navigation) {}
    bool SomeoneSignedIn() const override { return !MainPage::ConnectedPersonId().trimmed().isEmpty(); }
    void Disconect() override { navigation_.Disconect(); }

private:
    INavigation& navigation_;
};

int SelectedAutoLogoutDelay()
{
    // Asked on every key and pointer move: the register as it stands, without a refresh.
    const auto db = ORCRealmConfig::realm();
    const auto cashRegister = CashRegister::GetCashRegisterSelectedNoRefresh(*db);
    return cashRegister ? cashRegister->autoLogoutDelay : 0;
}

} // namespace

void ProvideRegisterServices(Context& context)
{
    // The window's navigation (the shell's, provided before); the context outlives what keeps it.
    INavigation& navigation = context.Get<INavigation>();
    // The numeric keypad of the till actions, in a dialog.
    context.Provide<INumericKeypad>(std::make_shared<DialogNumericKeypad>());
    // The automatic sign-out; main() reports the windows' activity to it.
    context.Provide<ISignedInSession>(std::make_shared<MainPageSignedInSession>(navigation));
    context.Provide(std::make_shared<AutoLogoutTimer>(context.Shared<ISignedInSession>(), SelectedAutoLogoutDelay));
    // The sign-in page among the content frame's pages.
    RegisterSignInPages(context.Get<ContentFrame>(), navigation);
    // The sign-out button stops the automatic sign-out first.
    context.Provide(std::make_shared<StopAutoLogout>(
        [timer = context.Shared<AutoLogoutTimer>()] { timer->StopTimerAutoLogout(); }));
    // The settings page starts the period again after its synchronisation of everything.
    context.Provide(std::make_shared<RestartAutoLogout>(
        [timer = context.Shared<AutoLogoutTimer>()] { timer->RestartTimerAutoLogout(); }));

    // The register's opening and closing page; its session events reach the main page (through
    // the navigation) once it exists.
    RegisterSessionPages(context.Get<ContentFrame>(), navigation);
    auto& sessionEvents = context.Own<CashRegisterSessionEvents>();
    QObject::connect(&sessionEvents, &CashRegisterSessionEvents::OnSessionOpened,
                     [&navigation] { navigation.SessionOpened(); });
    QObject::connect(&sessionEvents, &CashRegisterSessionEvents::OnSessionClosed,
                     [&navigation] { navigation.SessionClosed(); });
    // The home dashboard, in place of the shell's titled page; its buttons open and close the
    // register.
    RegisterHomePage(context.Get<ContentFrame>(), navigation, context.Shared<StoreHandle>(),
                     std::make_shared<MainPageRegisterSession>());
    // The register page with its withdrawal, deposit, cash count and operations log tabs.
    RegisterCashRegisterPage(context);
    // A Z report that waited for its closing to reach Business Central comes after the push run
    // that got it there (started once the run has ended).
    context.Provide(std::make_shared<PostingEnded>([](bool success) {
        if (!success || !PendingZReport::Waiting()) return;
        QTimer::singleShot(0, [] { Async::Start(PendingZReport::FetchWhenPosted(Tools::DialogHost())); });
    }));
    // The settings page's "Choisir la caisse": the register's choice and binding.
    context.Provide(std::make_shared<ChooseCashRegister>(
        [&navigation] { return RegisterSelection::ChooseCashRegister(navigation); }));
}
