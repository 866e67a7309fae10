/*
 * Drives a key press through its two phases and decides when the run stops. RunKeyActions tries
 * the first action alone, then passes the whole list to ActionsPerformed, which triggers also
 * enter directly.
 */
#include "OrderAction.h"

#include "ActionTexts.h"
#include "CashRegisterEntries.h"
#include "Config.h"
#include "DraftReceipt.h"
#include "LineActions.h"
#include "ToolsDialogs.h"

QCoro::Task<OrderActionBehaviours> OrderAction::Execute(IOrderPage*, IReceiptPage*)
{
    co_return OrderActionBehaviours::Return;
}

bool IReceiptPage::ShowsQuote() const
{
    // A pane without a document gives a null cast, so it counts as a ticket pane.
    return dynamic_cast<const DraftReceipt*>(receipt().get()) != nullptr;
}

QCoro::Task<void> IReceiptPage::ActionsPerformed(ActionList actions, ButtonSource button)
{
    const auto document = receipt();
    if (!ShowsQuote()) {
        // Checked again here because triggers do not pass through RunKeyActions. A refusal returns
        // before the button is stored or the document refreshed.
        if (CashRegisterEntries::ClosingRequired()) {
            Tools::SimpleError(Config::ClosingMandatory);
            co_return;
        }
        if (document && document->Validated()) {
            Tools::SimpleError(ActionTexts::ValidatedTicket);
            co_return;
        }
    }
    APBtn = button;
    IOrderPage* orderPage = OrderPage();
    for (const auto& action : actions) {
        if (!action) break;
        const auto result = co_await action->Execute(orderPage, this);
        if (result != OrderActionBehaviours::LoopAllowed) break;
    }
    QString itemNo, uom;
    // The kind is tested first because the static_cast checks nothing at run time.
    if (!actions.empty() && actions.front() && actions.front()->Kind() == ActionTypes::addItem) {
        const auto* add = static_cast<const ActionAddItem*>(actions.front().get());
        itemNo = add->ItemNo;
        uom = add->UOM;
    }
    UpdateTicket(SelectedIndex(), itemNo, uom);
}

QCoro::Task<void> IOrderPage::RunKeyActions(ActionList actions, ButtonSource button)
{
    if (CashRegisterEntries::ClosingRequired()) {
        Tools::SimpleError(Config::ClosingMandatory);
        co_return;
    }
    if (actions.empty()) co_return;
    // Stored before anything runs, so the key is remembered even if its first action ends it.
    LastKeyActions = actions;
    const auto first = actions.front();
    if (!first) co_return;
    const auto result = co_await first->Execute(this, nullptr);
    if (result != OrderActionBehaviours::LoopAllowed) co_return;
    // Read after the wait, so phase two goes to the pane shown at that moment.
    IReceiptPage* pane = receiptPage();
    if (!pane) co_return;
    co_await pane->ActionsPerformed(std::move(actions), button);
}
