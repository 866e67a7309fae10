/*
 * Runs the key actions that open another screen, print the current document or show the user a
 * text. The navigating ones choose a target from GoToRootPage or from the document in the pane,
 * then hand over to the main navigation, the order screen or the pane. None of them reads the pane
 * argument: the pane comes from the order screen, since phase one passes none. Where the order
 * screen or pane is missing, the step that needs it is skipped and the answer stays the same.
 */
#include "NavigationActions.h"

#include "ActionSupport.h"
#include "ActionTexts.h"
#include "ActivityLog.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "DraftReceiptSync.h"
#include "Item.h"

namespace {

IMainNavigation& Navigation()
{
    return Services::Get<IMainNavigation>();
}

IReceiptPage* CurrentPane(IOrderPage* orderPage)
{
    return orderPage ? orderPage->receiptPage() : nullptr;
}

} // namespace

QCoro::Task<OrderActionBehaviours> ActionShowTicketList::Execute(IOrderPage*, IReceiptPage*)
{
    co_return OrderActionBehaviours::LoopNotAllowed;
}

// A quote pane leads to the draft list; a ticket pane, or no pane at all, leads to the receipts
// list.
QCoro::Task<OrderActionBehaviours> ActionGoToTicketList::Execute(IOrderPage* orderPage, IReceiptPage*)
{
    if (orderPage) {
        const auto* pane = CurrentPane(orderPage);
        if (pane && pane->ShowsQuote()) Navigation().DisplayDraftReceiptsList();
        else Navigation().DisplayReceiptsList();
    }
    co_return OrderActionBehaviours::Return;
}

// With GoToRootPage set this works without an order screen; otherwise it only resets the key grid
// of the one given.
QCoro::Task<OrderActionBehaviours> ActionGoHome::Execute(IOrderPage* orderPage, IReceiptPage*)
{
    if (GoToRootPage) Navigation().GoToHomePage();
    else if (orderPage) orderPage->GoHome();
    co_return OrderActionBehaviours::Return;
}

QCoro::Task<OrderActionBehaviours> ActionGoToContactCard::Execute(IOrderPage* orderPage, IReceiptPage*)
{
    if (auto* pane = CurrentPane(orderPage)) pane->OpenContactCard();
    co_return OrderActionBehaviours::Return;
}

QCoro::Task<OrderActionBehaviours> ActionGoToContactList::Execute(IOrderPage* orderPage, IReceiptPage*)
{
    if (GoToRootPage) Navigation().GoToContactListPage();
    else if (auto* pane = CurrentPane(orderPage)) pane->OpenContactList();
    co_return OrderActionBehaviours::Return;
}

QCoro::Task<OrderActionBehaviours> ActionGoToItemList::Execute(IOrderPage* orderPage, IReceiptPage*)
{
    if (GoToRootPage) {
        Navigation().GoToItemListPage();
    } else if (orderPage) {
        // An absent list and an empty one both fall back to the item search.
        if (itemNos && !itemNos->isEmpty()) {
            auto items = Item::FindItemsFromList(itemNos);
            // A lookup that gives no result becomes an empty list, so the key area is still
            // refreshed.
            orderPage->DisplayItems(items ? std::move(*items) : std::vector<std::shared_ptr<Item>>{});
        } else {
            orderPage->SearchItems();
        }
    }
    co_return OrderActionBehaviours::Return;
}

QCoro::Task<OrderActionBehaviours> ActionPrintReceipt::Execute(IOrderPage* orderPage, IReceiptPage*)
{
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(Config::ClosingMandatory);
        co_return OrderActionBehaviours::LoopNotAllowed;
    }
    const auto* pane = CurrentPane(orderPage);
    // Quotes leave here, before the validation check, because they are never validated and would
    // always be refused by it.
    if (pane && pane->ShowsQuote()) {
        if (const auto quote = DraftReceipt::CurrentTicket()) {
            const QString id = quote->Id;
            co_await DraftReceiptPrintsSync::PrintDraftReceipt(id);
        }
        co_return OrderActionBehaviours::LoopNotAllowed;
    }
    const auto ticket = CashRegisterReceiptHeader::CurrentTicket();
    if (!ticket || !ticket->Validated) {
        Tools::SimpleError(ActionTexts::TicketNotValidated);
        co_return OrderActionBehaviours::Return;
    }
    // The number is copied before the wait, so the log entry names the ticket the print began
    // with.
    const QString no = ticket->No;
    auto lines = co_await CashRegisterReceiptHeader::CreateReceipt(no);
    CashRegisterReceiptHeader::PrintReceipt(std::move(lines));
    ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, no);
    co_return OrderActionBehaviours::LoopNotAllowed;
}

QCoro::Task<OrderActionBehaviours> ActionMessage::Execute(IOrderPage*, IReceiptPage*)
{
    if (content.isEmpty()) co_return OrderActionBehaviours::LoopAllowed;
    // The coroutine keeps its own copies while the dialog is open, independent of the action's
    // fields.
    const QString text = content;
    const QString title = ActionTexts::MessageTitle;
    co_await Tools::Message(text, title);
    co_return OrderActionBehaviours::LoopAllowed;
}

QCoro::Task<OrderActionBehaviours> ActionNotify::Execute(IOrderPage*, IReceiptPage*)
{
    if (content.isEmpty()) co_return OrderActionBehaviours::LoopAllowed;
    auto notification = std::make_shared<NotificationVM>(content, type, QString(), Config::BtnCloseTitle, duration,
                                                         Tools::DialogHost());
    // Nothing is awaited here, so the key goes on while the notification is showing.
    notification->Show();
    co_return OrderActionBehaviours::LoopAllowed;
}
