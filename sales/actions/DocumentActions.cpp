/*
 * Carries out the till actions that change the open document or replace it: invoice discount,
 * posting, price and discount groups, dimension values, payment, new documents and the conversion
 * of a quote. The setters share one path: take the value from the layout, or ask for it when the
 * layout leaves it open, check it, then store it. A cancelled dialog or a refused value ends the
 * action before anything is stored. The price and discount groups run through one procedure,
 * SetCustomerGroup, which a GroupKind adapts to each field. The remaining actions work through the
 * order page, the navigation service or the quote conversion.
 */
#include "DocumentActions.h"

#include "ActionSupport.h"
#include "ActionTexts.h"
#include "CashRegisterReceiptHeader.h"
#include "Dimension.h"
#include "DraftReceipt.h"
#include "DraftReceiptSync.h"
#include "Formatting.h"
#include "ListDialogVM.h"
#include "PostingSetup.h"
#include "ReferenceTables.h"

#include <algorithm>
#include <cmath>

using namespace ActionSupport;

namespace {

// The setters answer this on every path, so their caller cannot tell a stored change from a
// refusal or a cancelled dialog.
constexpr auto Allowed = OrderActionBehaviours::LoopAllowed;

// The arguments are taken by value so that the coroutine owns them while the dialog is open.
QCoro::Task<std::optional<CodeDesc>> Pick(QString title, std::vector<CodeDesc> rows, std::optional<CodeDesc> selected)
{
    co_return co_await Tools::ShowListDialog(std::move(title), std::move(rows), std::move(selected));
}

// The entry of `rows` whose code is `code`; none when there is none.
std::optional<CodeDesc> EntryOf(const std::vector<CodeDesc>& rows, const QString& code)
{
    // The match is exact and the first one wins. A document whose code is no longer in the list
    // simply gets no preselected row.
    for (const auto& row : rows)
        if (row.code == code) return row;
    return std::nullopt;
}

// The receipt pane the kind of a new document follows: the one given, else the order screen's.
IReceiptPage* PaneOf(IOrderPage* orderPage, IReceiptPage* receiptPage)
{
    if (receiptPage) return receiptPage;
    return orderPage ? orderPage->receiptPage() : nullptr;
}

// The customer price and discount group actions: one procedure over the group's list, field
// and texts.
struct GroupKind {
    // None and an empty list are treated alike: nothing can be picked, and a code set in the
    // layout is refused.
    std::function<std::optional<std::vector<CodeDesc>>()> allowed;
    std::function<QString(const IReceipt&)> current;
    // Must be called inside a write transaction, as SetCustomerGroup does.
    std::function<void(IReceipt&, const QString&)> set;
    QString listTitle;
    // Formatted with the refused code as its only argument.
    QString refusal;
};

// Copies code and description out of the group records, whose pointers must not be null. None
// stays none instead of becoming an empty list.
template <typename Group>
std::optional<std::vector<CodeDesc>> CodesOf(const std::optional<std::vector<std::shared_ptr<Group>>>& groups)
{
    if (!groups) return std::nullopt;
    std::vector<CodeDesc> rows;
    for (const auto& g : *groups) rows.push_back({g->Code, g->Description});
    return rows;
}

// An empty code asks the salesperson; any other code is applied without a dialog, provided the
// list contains it.
QCoro::Task<OrderActionBehaviours> SetCustomerGroup(GroupKind kind, QString code, IReceiptPage* receiptPage)
{
    if (!receiptPage) co_return Allowed;
    const auto receipt = receiptPage->receipt();
    const auto groups = kind.allowed();
    QString chosen = code;
    if (code.isEmpty()) {
        if (!groups || groups->empty()) co_return Allowed;
        // The extra first row has an empty code. Picking it clears the group, and a document
        // without a group finds it preselected, since its empty code matches.
        std::vector<CodeDesc> rows{{QString(), ActionTexts::NoGroup}};
        rows.insert(rows.end(), groups->begin(), groups->end());
        const auto selected = EntryOf(rows, kind.current(*receipt));
        const auto picked = co_await Pick(kind.listTitle, rows, selected);
        // Closing the dialog gives none, which differs from picking the row with the empty code:
        // only the latter goes on to the write.
        if (!picked) co_return Allowed;
        chosen = picked->code;
    } else if (!groups || !EntryOf(*groups, code)) {
        Tools::SimpleError(Fmt::Format(kind.refusal, {code}));
        co_return Allowed;
    }
    Write([&] { kind.set(*receipt, chosen); });
    // Called after the write has returned, so that it works on a document that already holds the
    // new group.
    CashRegisterReceiptHeader::UpdatePriceAndDiscount(*receipt);
    co_return Allowed;
}

} // namespace

// A layout value of 0 means "ask", so a key cannot set a fixed discount of 0. A 0 typed on the
// keypad is accepted and stored like any other value.
QCoro::Task<OrderActionBehaviours> ActionSetInvoiceDiscount::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (!receiptPage) co_return Allowed;
    if (!HasRight(PermissionTypes::SetReceiptDiscount)) co_return Allowed;
    const auto receipt = receiptPage->receipt();
    const bool percent = Type == DiscountTypes::percent;
    double value = Value;
    if (Value == 0) {
        KeypadRequest request;
        request.title = percent ? ActionTexts::InvoiceDiscountPercentKeypadTitle
                                : ActionTexts::InvoiceDiscountAmountKeypadTitle;
        // The sign key is offered only for an amount on a document with a negative total, where
        // the accepted amounts are negative too.
        request.displayplusminus = !percent && receipt->TotalAmount() < 0;
        request.Money = !percent;
        request.InitialValue = Fmt::Number(receipt->GetInvoiceDiscountValueWithType(Type));
        const auto typed = ReadTyped(co_await AskNumber(std::move(request)));
        // An empty or unreadable text ends the action just as closing the keypad does.
        if (!typed) co_return Allowed;
        value = *typed;
    }
    // The bounds, from below as well: a percent between 0 and 100; an amount between 0 and the
    // document's largest discount, whose sign follows the document's (a credit note's is
    // negative), so that no discount ever raises the amount to pay or refund.
    if (percent && (value < 0 || value > 100)) {
        Tools::SimpleError(Fmt::Format(Config::InvDiscountPourcentExceeded, {value}));
        co_return Allowed;
    }
    const double max = receipt->MaxDiscountAmountInclVAT();
    // The range always includes 0 and extends to max on either side. With max = 50 it is 0 to 50;
    // with max = -20 it is -20 to 0, so -5 passes while 5 and -25 are refused.
    if (!percent && (value < std::min(0.0, max) || value > std::max(0.0, max))) {
        Tools::SimpleError(Fmt::Format(Config::InvDiscountAmountExceeded, {value, max, CurrencySymbol()}));
        co_return Allowed;
    }
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    // Without a selected register the threshold is 0, which switches the confirmation off.
    const double threshold = cashRegister ? cashRegister->invDiscWarningThreshold : 0;
    // The discount already given is added back, so the share is measured on the total before any
    // invoice discount. With a total of 90 after a discount of 10, before is 100, and a new amount
    // of 15 is a share of 15 %. On a credit note both signs are negative and the share is still
    // positive.
    const double before = receipt->InvoiceDiscountAmountIncludingVat() + receipt->TotalAmountInclVAT();
    // A document worth 0 gets a share of 0, which avoids a division by zero and asks for no
    // confirmation.
    const double share = percent ? value : (before == 0 ? 0 : value / before * 100);
    // A share equal to the threshold passes without a question; only a larger one asks.
    if (threshold > 0 && share > threshold) {
        const QString message = Fmt::Format(Config::LineInvDiscWarningThresholdMsg,
                                            {value, percent ? QStringLiteral("%") : CurrencySymbol(), threshold});
        const QString title = ActionTexts::ConfirmationTitle;
        if (!co_await Tools::CheckYesNo(message, title)) co_return Allowed;
    }
    // The first write of this action: cancelling the keypad or declining the confirmation leaves
    // the earlier discount in place.
    Write([&] { receipt->SetDiscount(Discount{int(Type), value}); });
    co_return Allowed;
}

// Follows the same steps as SetCustomerGroup, but the list holds plain codes and has no row for
// "none", so the dialog cannot clear the group.
QCoro::Task<OrderActionBehaviours> ActionSetVatBusinessPostingGroup::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (!receiptPage) co_return Allowed;
    const auto receipt = receiptPage->receipt();
    const auto groups = VATPostingSetup::GetVatBusinessPostingGroups();
    QString chosen = PostingGroup;
    if (PostingGroup.isEmpty()) {
        if (!groups || groups->empty()) co_return Allowed;
        std::vector<CodeDesc> rows;
        // The groups have no description here, so the code fills both columns.
        for (const auto& g : *groups) rows.push_back({g, g});
        const auto selected = EntryOf(rows, receipt->VatBusinessPostingGroup());
        const auto picked = co_await Pick(ActionTexts::VatBusinessPostingGroupListTitle, rows, selected);
        if (!picked) co_return Allowed;
        chosen = picked->code;
    } else if (!groups || std::find(groups->begin(), groups->end(), PostingGroup) == groups->end()) {
        Tools::SimpleError(Fmt::Format(Config::SetVatBusinessPostingGroupError, {PostingGroup}));
        co_return Allowed;
    }
    Write([&] { receipt->SetVatBusinessPostingGroup(chosen); });
    CashRegisterReceiptHeader::UpdatePriceAndDiscount(*receipt);
    co_return Allowed;
}

QCoro::Task<OrderActionBehaviours> ActionSetCustomerPriceGroup::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    // The getter and the setter must address the same field, otherwise the dialog would preselect
    // a group other than the one it replaces.
    GroupKind kind{[] { return CodesOf(CustomerGroupDefaults::GetCustomerPriceGroups()); },
                   [](const IReceipt& r) { return r.CustomerPriceGroup(); },
                   [](IReceipt& r, const QString& code) { r.SetCustomerPriceGroup(code); },
                   ActionTexts::CustomerPriceGroupListTitle, Config::SetCustomerPriceGroupError};
    co_return co_await SetCustomerGroup(std::move(kind), Code, receiptPage);
}

QCoro::Task<OrderActionBehaviours> ActionSetCustomerDiscountGroup::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    GroupKind kind{[] { return CodesOf(CustomerGroupDefaults::GetCustomerDiscountGroups()); },
                   [](const IReceipt& r) { return r.CustomerDiscountGroup(); },
                   [](IReceipt& r, const QString& code) { r.SetCustomerDiscountGroup(code); },
                   ActionTexts::CustomerDiscountGroupListTitle, Config::SetCustomerDiscountGroupError};
    co_return co_await SetCustomerGroup(std::move(kind), Code, receiptPage);
}

// The layout's list decides the path. Without entries, the single DimensionValue is applied if it
// is set; with one entry, that entry is applied without asking; with more, the salesperson picks.
// DimensionValue is ignored as soon as the list has an entry.
QCoro::Task<OrderActionBehaviours> ActionSetDimensionValue::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (!receiptPage || DimensionCode.isEmpty()) co_return Allowed;
    // Read before the dialog opens, so the value goes to the document the action started on.
    const QString documentId = receiptPage->receipt()->Id();
    if (!DimensionValues || DimensionValues->empty()) {
        if (!DimensionValue.isEmpty()) Dimension::CreateDimension(DimensionCode, DimensionValue, documentId);
        co_return Allowed;
    }
    if (DimensionValues->size() == 1) {
        Dimension::CreateDimension(DimensionCode, DimensionValues->front().code, documentId);
        co_return Allowed;
    }
    // The list's codes are "<dimension>|<value>"; the pick is matched back to its entry by
    // position, so that a "|" inside the dimension code or a value is kept whole.
    const auto current = Dimension::ReadTicketDimensionFromCode(documentId, DimensionCode);
    const QString prefix = DimensionCode + QStringLiteral("|");
    std::vector<CodeDesc> rows;
    std::optional<CodeDesc> selected;
    for (const auto& entry : *DimensionValues) {
        rows.push_back({prefix + entry.code, entry.description});
        // With duplicate codes the first entry is preselected. The "none" row is added after this
        // loop and is not preselected.
        if (current && entry.code == *current && !selected) selected = rows.back();
    }
    // This row's code is the prefix alone, so the value cut from it below is empty.
    rows.push_back({prefix, ActionTexts::NoDimensionValue});
    Tools::HideSync();
    const QString title = ActionTexts::DimensionListTitle + DimensionCode;
    const auto picked = co_await Pick(title, rows, selected);
    if (!picked || !picked->code.startsWith(prefix)) co_return Allowed;
    // Cutting by the prefix's length, not at a "|", keeps the value whole: for dimension "DEPT",
    // "DEPT|A|B" gives "A|B".
    const QString value = picked->code.mid(prefix.size());
    Dimension::CreateDimension(DimensionCode, value, documentId);
    co_return Allowed;
}

// Only the order page's own pane is asked whether it shows a quote; the pane passed in is ignored.
// For a quote the payment page is not opened and the answer is Return.
QCoro::Task<OrderActionBehaviours> ActionAddPayment::Execute(IOrderPage* orderPage, IReceiptPage*)
{
    IReceiptPage* pane = orderPage ? orderPage->receiptPage() : nullptr;
    if (pane && pane->ShowsQuote()) co_return OrderActionBehaviours::Return;
    if (orderPage) orderPage->ShowPaymentPage();
    co_return OrderActionBehaviours::LoopNotAllowed;
}

// The new document is of the kind the pane shows: a quote for a quote, and a ticket otherwise,
// also when there is no pane.
QCoro::Task<OrderActionBehaviours> ActionNewReceipt::Execute(IOrderPage* orderPage, IReceiptPage* receiptPage)
{
    IReceiptPage* pane = PaneOf(orderPage, receiptPage);
    std::shared_ptr<IReceipt> document;
    if (pane && pane->ShowsQuote()) {
        // Only a new quote needs a right here. HasRight shows the refusal itself, so nothing more
        // is reported.
        if (!HasRight(PermissionTypes::CreateQuote)) co_return OrderActionBehaviours::LoopNotAllowed;
        document = DraftReceipt::Create(QStringLiteral("Quote"), true);
    } else {
        document = CashRegisterReceiptHeader::Create(true);
    }
    Services::Get<IMainNavigation>().OpenOrderWithTicket(document);
    co_return OrderActionBehaviours::LoopNotAllowed;
}

// Works on the current quote, not on the pages passed in. Without one it does nothing, and the
// answer is Return either way.
QCoro::Task<OrderActionBehaviours> ActionMakeReceipt::Execute(IOrderPage*, IReceiptPage*)
{
    if (const auto quote = DraftReceipt::CurrentTicket()) {
        // The key is copied before the await, so the conversion gets its own text and not a
        // reference into the quote being converted.
        const QString key = quote->Id;
        co_await DraftReceiptSync::ConvertToTicket(key);
    }
    co_return OrderActionBehaviours::Return;
}
