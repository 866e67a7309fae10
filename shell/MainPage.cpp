#include "MainPage.h"

#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "ORCRealmConfig.h"
#include "SalesPerson.h"

#include <stdexcept>

namespace {

// What the main page's statics keep for the context.
struct MainPageState {
    QString connectedPersonId;
    MainPage* singleton = nullptr;
};

MainPageState& State()
{
    return Services::Current().Own<MainPageState>();
}

} // namespace

MainPage::MainPage(QObject* parent) : QObject(parent)
{
    State().singleton = this;
}

MainPage::~MainPage()
{
    if (State().singleton == this) State().singleton = nullptr;
}

MainPage* MainPage::Singleton()
{
    return State().singleton;
}

ContentFrame& MainPage::ContentPage0()
{
    return Services::Get<ContentFrame>();
}

QString MainPage::ConnectedPersonId()
{
    return State().connectedPersonId;
}

void MainPage::SetConnectedPersonId(const QString& id)
{
    State().connectedPersonId = id;
}

std::shared_ptr<SalesPerson> MainPage::ConnectedPerson()
{
    const QString id = ConnectedPersonId().trimmed();
    if (id.isEmpty()) return nullptr;
    using Store::Field;
    auto person = ORCRealmConfig::realm()->All<SalesPerson>().Where(Field(&SalesPerson::Id) == id).First();
    if (!person) throw std::runtime_error("The signed-in salesperson is no longer in the database");
    return person;
}

void MainPage::NavigateTo(const QString& pageName, const std::any& parameter)
{
    ContentPage0().Navigate(pageName, parameter);
}

void MainPage::GoToHomePage()
{
    NavigateTo(Pages::HomePage);
}

void MainPage::GoToItemListPage()
{
    NavigateTo(Pages::ArticleStockPage);
}

void MainPage::GoToContactListPage()
{
    NavigateTo(Pages::CustomersList);
}

void MainPage::DisplayReceiptsList()
{
    NavigateTo(Pages::TicketListPage);
    HideTopBar();
}

void MainPage::DisplayDraftReceiptsList()
{
    NavigateTo(Pages::DraftListPage);
    HideTopBar();
}

void MainPage::DisplaySettingsPage()
{
    NavigateTo(Pages::SettingsPage);
}

void MainPage::OpenOrderWithTicket(std::shared_ptr<IReceipt> document)
{
    if (!document) return;
    NavigationParams params;
    params.TicketId = document->Id();
    params.Document = document;
    if (auto quote = std::dynamic_pointer_cast<DraftReceipt>(document)) {
        params.IsQuote = true;
        CashRegisterReceiptHeader::SetCurrentTicket(nullptr);
        DraftReceipt::SetCurrentTicket(quote);
    } else {
        CashRegisterReceiptHeader::SetCurrentTicket(std::dynamic_pointer_cast<CashRegisterReceiptHeader>(document));
        DraftReceipt::SetCurrentTicket(nullptr);
    }
    NavigateTo(Pages::OrderPage, params);
}

void MainPage::ShowOpening()
{
    NavigateTo(Pages::CashRegisterSession, SessionParams{true});
}

void MainPage::ShowClose()
{
    NavigateTo(Pages::CashRegisterSession, SessionParams{false});
}

void MainPage::Disconect()
{
    SalesPerson::SignOutSalesPersons();
    SetConnectedPersonId({});
    DisableNavigation();
    GoToHomePage();
}

void MainPage::EnableNavigation() {}
void MainPage::DisableNavigation() {}
void MainPage::HideNavigation() {}
void MainPage::ShowNavigation() {}
void MainPage::HideTopBar() {}
void MainPage::ShowTopBar() {}
void MainPage::SetUserName() {}
void MainPage::CheckLastSession() {}
