#include "AuthenticationPage.h"

#include "Async.h"
#include "AutoLogoutTimer.h"
#include "CashRegister.h"
#include "ContentFrame.h"
#include "CredentialStore.h"
#include "DataSync.h"
#include "MainPage.h"
#include "Navigation.h"
#include "SalesPerson.h"
#include "SignInThrottle.h"
#include "ToolsDialogs.h"

#include <algorithm>

#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

QCoro::Task<void> CheckForceSync()
{
    // The full synchronisation hashes the downloaded sign-in codes with the installation's secret;
    // without a credential store there is none, and the salesperson reads why.
    std::exception_ptr failure;
    try {
        co_await SalesPerson::LoadSignInSecret();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && Credentials::IsStoreMissing(failure)) {
        Tools::SimpleError(Credentials::StoreMissingMessage);
        co_return;
    }
    if (failure) std::rethrow_exception(failure);
    co_await ServiceSettingsSync::CheckForceSync();
}

// The signed-in state, in the order the main window expects it.
void SignInAs(const SalesPerson& person, INavigation& navigation)
{
    const QString id = person.Id;
    SignInThrottle::Current().Succeeded();
    MainPage::SetConnectedPersonId(id);
    SalesPerson::SetSelected(id);
    auto& autoLogout = Services::Get<AutoLogoutTimer>();
    try {
        navigation.SignedIn();
    } catch (...) {
        // A page that failed to open leaves the salesperson signed in: the sign-out still runs.
        autoLogout.Initialize();
        throw;
    }
    autoLogout.Initialize();
}

} // namespace

AuthenticationPageVM::AuthenticationPageVM(INavigation& navigation, QObject* parent)
    : BaseViewModel(parent), navigation_(navigation)
{
    selector_.Init(SelectorHosts::SignIn());
    connect(&selector_, &Selector::onResult, this, [this](const std::optional<ResultEventArgs>& args) {
        if (!args) return; // closed: nothing happens
        Async::Start(SignIn(args->Result));
    });
    connect(&SignInThrottle::Current(), &SignInThrottle::waitingChanged, this, [this] {
        Q_EMIT busyChanged();
        Q_EMIT messageChanged();
    });
}

AuthenticationPageVM::~AuthenticationPageVM() = default;

QString AuthenticationPageVM::Message() const
{
    return SignInThrottle::Current().Waiting() ? WaitMessage : QString();
}

bool AuthenticationPageVM::Busy() const
{
    return checking_ || SignInThrottle::Current().Waiting();
}

void AuthenticationPageVM::SetChecking(bool checking)
{
    if (checking_ == checking) return;
    checking_ = checking;
    Q_EMIT busyChanged();
}

void AuthenticationPageVM::loaded()
{
    QTimer::singleShot(0, this, [] { Async::Start(CheckForceSync()); });
}

QCoro::Task<void> AuthenticationPageVM::SignIn(QString typedCode)
{
    // One code at a time, and none while the keypad waits; the typed code stays on the keypad.
    if (Busy()) co_return;
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    if (!cashRegister) co_return; // the sign-in page is offered only with a selected register
    SetChecking(true);
    QPointer<AuthenticationPageVM> self(this);
    INavigation& navigation = navigation_; // the context's: it outlives the page
    std::vector<std::shared_ptr<SalesPerson>> people;
    std::exception_ptr failure;
    try {
        people = co_await SalesPerson::GetPeopleWithIdentifier(typedCode);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) self->SetChecking(false);
    if (failure && Credentials::IsStoreMissing(failure)) {
        // The codes are checked with the installation's secret, kept in the credential store.
        Tools::SimpleError(Credentials::StoreMissingMessage);
        co_return;
    }
    if (failure) std::rethrow_exception(failure);

    // A refused code stays on the keypad, selected: the next digit typed starts the code afresh.
    const auto refuse = [self](const QString& why) {
        if (self) self->selector_.SetFocus();
        Tools::SimpleError(why);
    };
    if (people.empty()) {
        if (!typedCode.isEmpty()) SignInThrottle::Current().Failed();
        refuse(IncorrectIdentification);
        co_return;
    }
    // The first match would sign in the wrong person, with the wrong rights. Matches that are
    // all one salesperson (the same code twice in the register) are that salesperson's, whom
    // the register check refuses below.
    const auto& person = people.front();
    const QString code = person->Code;
    const bool othersToo = std::any_of(people.begin(), people.end(),
                                       [code](const auto& other) { return other->Code != code; });
    if (othersToo) {
        refuse(SharedCode);
        co_return;
    }
    if (!SalesPerson::IsAuthorized(*person, *cashRegister)) {
        refuse(NoAccess);
        co_return;
    }
    // The main page may show another page now: this page and its view model go.
    SignInAs(*person, navigation);
}

void RegisterSignInPages(ContentFrame& frame, INavigation& navigation)
{
    frame.RegisterPage(Pages::AuthenticationPage, QUrl(QStringLiteral("qrc:/Till/Register/AuthenticationPage.qml")),
                       [&navigation](const std::any&) { return std::make_shared<AuthenticationPageVM>(navigation); });
}
