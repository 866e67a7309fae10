/*
 * Turns the key layout text of the register into the objects its screen works with: a grid of
 * buttons with their actions, or the single action tied to a trigger. A layout is first read into
 * a tree of nodes, then each node's type text is parsed to an action kind and its parameters fill
 * the matching action. Settings that do not read fall back to a default and add a sentence to a
 * list of problems. That list is handed down through the calls, so that the outermost one shows it
 * in a single notification. A layout that cannot be read at all gives an error message and an
 * empty grid or no action.
 */
#include "ActionFactory.h"

#include "ActionTexts.h"
#include "DocumentActions.h"
#include "LayoutNumbers.h"
#include "LineActions.h"
#include "NavigationActions.h"
#include "ToolsDialogs.h"

// Tries the name first, then a number, and gives nothing when neither fits. A caller therefore has
// to handle an empty result before it uses the kind.
std::optional<ActionTypes> ParseActionType(const QString& type)
{
    // Only the text before the first dot counts: "addItem.x" is read as "addItem", and a text
    // without a dot is taken whole.
    const QString kind = type.section(u'.', 0, 0);
    std::optional<ActionTypes> parsed = ParseEnumName<ActionTypes>(kind);
    if (!parsed) {
        const auto number = LayoutNumbers::ReadWholeNumber(kind);
        // The range is checked before the cast so that no number outside it becomes a kind. The
        // bound is notify, so an enumerator placed after it would be refused by number until this
        // line follows.
        if (!number || *number < 0 || *number > int(ActionTypes::notify)) return std::nullopt;
        parsed = static_cast<ActionTypes>(*number);
    }
    return parsed;
}

namespace CashRegisterActions {

namespace {

// Shows what a reading had to leave at its defaults, in one notification.
void ShowProblems(const QStringList& problems)
{
    // Callers pass their list without checking it, so an empty one must show nothing.
    if (problems.isEmpty()) return;
    QStringList distinct = problems;
    // Several keys can yield the same sentence; each is shown once, in the order of its first
    // appearance.
    distinct.removeDuplicates();
    Tools::SimpleError(ActionTexts::LayoutProblems.arg(distinct.join(QStringLiteral(" "))));
}

void ShowUnreadable(const KeyLayoutError& error)
{
    Tools::DetailedError(ActionTexts::LayoutUnreadable, QString::fromUtf8(error.what()),
                         ActionTexts::LayoutUnreadableTitle);
}

// The settings of one node, with the rules for missing members and numbers.
class Settings {
public:
    // Keeps references to the node and the list, so both must outlive this object. Build holds it
    // as a local, within the lifetime of its own arguments.
    Settings(const Root& node, QStringList& problems) : node_(node), problems_(problems) {}

    bool HasParameters() const { return node_.parameters.has_value(); }
    const Parameters& P() const
    {
        // A shared empty set stands in for missing parameters, so callers can read members without
        // a check. Where missing parameters must cancel the action, HasParameters tells the two
        // apart.
        static const Parameters none;
        return node_.parameters ? *node_.parameters : none;
    }
    // A whole number; 0 when missing or not a whole number.
    int Whole(const std::optional<QString>& text, const char* name) const
    {
        if (!text) return 0;
        if (const auto number = LayoutNumbers::ReadWholeNumber(*text)) return *number;
        // Empty text counts as missing and is not reported. A text such as "abc" is reported, and
        // the result is 0 all the same.
        if (!text->isEmpty()) NotANumber(*text, name);
        return 0;
    }
    // A decimal number; `absent` when missing or empty, `unreadable` when it does not read.
    std::optional<double> Decimal(const std::optional<QString>& text, const char* name, std::optional<double> absent,
                                  std::optional<double> unreadable) const
    {
        if (!text || text->isEmpty()) return absent;
        if (const auto number = LayoutNumbers::ReadDecimalNumber(*text)) return number;
        NotANumber(*text, name);
        return unreadable;
    }

private:
    void NotANumber(const QString& text, const char* name) const
    {
        // The three texts go in through one arg call, which replaces in a single pass. With
        // chained calls, a key description containing "%2" would itself be filled in.
        problems_ << QStringLiteral("la touche « %1 » a un paramètre « %2 » qui n'est pas un nombre (« %3 »).")
                         .arg(node_.description.value_or(QString()), QString::fromUtf8(name), text);
    }
    const Root& node_;
    QStringList& problems_;
};

// Names must match exactly, letter case included. Otherwise a whole number from 0 to 2 is cast
// directly, which ties the layout's numbers to the values of the enumeration.
std::optional<NotificationTypes> NotificationKind(const QString& text)
{
    static const std::pair<const char*, NotificationTypes> names[] = {
        {"information", NotificationTypes::information},
        {"error", NotificationTypes::error},
        {"autoLogout", NotificationTypes::autoLogout},
    };
    for (const auto& [name, kind] : names)
        if (text == QLatin1String(name)) return kind;
    if (const auto number = LayoutNumbers::ReadWholeNumber(text); number && *number >= 0 && *number <= 2)
        return static_cast<NotificationTypes>(*number);
    return std::nullopt;
}

// Gives null for nop and for the kinds that make no sense without parameters, such as addItem or
// message. Other kinds are created even then, with empty texts and the fallback numbers. Numbers
// that do not read are appended to the caller's list, never shown from here.
std::shared_ptr<OrderAction> Build(const Root& btn, ActionTypes kind, bool goToRootPage, QStringList& problems)
{
    const Settings s(btn, problems);
    const Parameters& p = s.P();
    const auto textOrEmpty = [](const std::optional<QString>& text) { return text.value_or(QString()); };
    switch (kind) {
    case ActionTypes::nop: return nullptr;
    case ActionTypes::addItem: {
        if (!s.HasParameters()) return nullptr;
        auto a = std::make_shared<ActionAddItem>();
        a->ItemNo = textOrEmpty(p.itemNo);
        a->Quantity = s.Whole(p.quantity, "quantity");
        a->UOM = textOrEmpty(p.unitOfMeasure);
        return a;
    }
    case ActionTypes::addPayment: {
        auto a = std::make_shared<ActionAddPayment>();
        // The payment type is the key's description, the same text that becomes the button title,
        // so changing the caption of such a key changes the payment type too.
        a->Type = textOrEmpty(btn.description);
        return a;
    }
    case ActionTypes::addComment: {
        auto a = std::make_shared<ActionAddComment>();
        a->Text = textOrEmpty(p.comment);
        return a;
    }
    case ActionTypes::deleteLine: return std::make_shared<ActionDeleteLine>();
    case ActionTypes::setLineQuantity: {
        auto a = std::make_shared<ActionSetLineQuantity>();
        a->Value = s.Whole(p.quantity, "quantity");
        return a;
    }
    case ActionTypes::showTicketList: return std::make_shared<ActionShowTicketList>();
    case ActionTypes::setLineDiscountPercent:
    case ActionTypes::setLineDiscountAmount: {
        auto a = std::make_shared<ActionSetLineDiscount>(
            kind == ActionTypes::setLineDiscountPercent ? DiscountTypes::percent : DiscountTypes::amount);
        // Both fallbacks are numbers, so the optional holds a value whenever it is dereferenced. A
        // missing or empty discount gives -1, while "abc" gives 0 and a reported problem.
        a->Value = *s.Decimal(p.discount, "discount", -1, 0);
        a->ReasonMandatory = p.reasonMandatory;
        a->DefaultReasonCode = p.defaultReasonCode;
        return a;
    }
    case ActionTypes::setInvoiceDiscountAmount:
    case ActionTypes::setInvoiceDiscountPercent: {
        auto a = std::make_shared<ActionSetInvoiceDiscount>(
            kind == ActionTypes::setInvoiceDiscountPercent ? DiscountTypes::percent : DiscountTypes::amount);
        // Unlike the line discount, a missing discount and an unreadable one both give 0 here;
        // only the second is reported.
        a->Value = *s.Decimal(p.discount, "discount", 0, 0);
        return a;
    }
    case ActionTypes::setLineUnitPrice: {
        auto a = std::make_shared<ActionSetLineUnitPrice>();
        // The value stays empty when the price is missing or does not read, so the action can tell
        // that from a price of 0.
        a->Value = s.Decimal(p.unitPrice, "unitPrice", std::nullopt, std::nullopt);
        a->ReasonMandatory = p.reasonMandatory;
        a->DefaultReasonCode = p.defaultReasonCode;
        return a;
    }
    case ActionTypes::reverseLineQuantity: return std::make_shared<ActionReverseQuantity>();
    case ActionTypes::addSubTotal: return std::make_shared<ActionAddSubtotal>();
    case ActionTypes::setVatBusinessPostingGroup: {
        auto a = std::make_shared<ActionSetVatBusinessPostingGroup>();
        a->PostingGroup = textOrEmpty(p.postingGroup);
        return a;
    }
    case ActionTypes::setCustomerPriceGroup: {
        auto a = std::make_shared<ActionSetCustomerPriceGroup>();
        a->Code = textOrEmpty(p.code);
        return a;
    }
    case ActionTypes::setCustomerDiscountGroup: {
        auto a = std::make_shared<ActionSetCustomerDiscountGroup>();
        a->Code = textOrEmpty(p.code);
        return a;
    }
    case ActionTypes::goHome: {
        auto a = std::make_shared<ActionGoHome>();
        a->GoToRootPage = goToRootPage;
        return a;
    }
    case ActionTypes::goToReceipttList: return std::make_shared<ActionGoToTicketList>();
    case ActionTypes::goToContactCard: return std::make_shared<ActionGoToContactCard>();
    case ActionTypes::goToContactList: {
        auto a = std::make_shared<ActionGoToContactList>();
        a->GoToRootPage = goToRootPage;
        return a;
    }
    case ActionTypes::goToItemList: {
        auto a = std::make_shared<ActionGoToItemList>();
        a->itemNos = p.itemNos;
        a->GoToRootPage = goToRootPage;
        return a;
    }
    case ActionTypes::printReceipt: return std::make_shared<ActionPrintReceipt>();
    case ActionTypes::setDimensionValue: {
        auto a = std::make_shared<ActionSetDimensionValue>();
        a->DimensionCode = textOrEmpty(p.dimensionCode);
        a->DimensionValue = textOrEmpty(p.dimensionValue);
        a->DimensionValues = p.dimensionValues;
        return a;
    }
    case ActionTypes::makeReceipt: return std::make_shared<ActionMakeReceipt>();
    case ActionTypes::newReceipt: return std::make_shared<ActionNewReceipt>();
    case ActionTypes::custom: {
        auto a = std::make_shared<ActionCustom>();
        a->btn = btn;
        return a;
    }
    case ActionTypes::selectLine: {
        if (!s.HasParameters()) return nullptr;
        auto a = std::make_shared<ActionSelectLine>();
        a->lineNumber = p.lineNumber;
        return a;
    }
    case ActionTypes::message: {
        if (!s.HasParameters()) return nullptr;
        auto a = std::make_shared<ActionMessage>();
        a->content = textOrEmpty(p.content);
        return a;
    }
    case ActionTypes::notify: {
        if (!s.HasParameters()) return nullptr;
        auto a = std::make_shared<ActionNotify>();
        a->content = textOrEmpty(p.content);
        // An unknown type such as "warning" falls back to information without adding a problem.
        a->type = p.type ? NotificationKind(*p.type).value_or(NotificationTypes::information)
                         : NotificationTypes::information;
        a->duration = p.duration;
        return a;
    }
    }
    return nullptr;
}

} // namespace

// With a list given, problems are left to the caller and the local list stays empty, so nothing is
// shown here. Without one they are shown at once. The result is null for a missing node, a missing
// or unknown type, or nop.
std::shared_ptr<OrderAction> GenerateActionKS(const Root* btn, bool goToRootPage, QStringList* problems)
{
    if (!btn || !btn->type) return nullptr;
    const auto kind = ParseActionType(*btn->type);
    if (!kind || *kind == ActionTypes::nop) return nullptr;
    QStringList own;
    auto action = Build(*btn, *kind, goToRootPage, problems ? *problems : own);
    ShowProblems(own);
    return action;
}

std::shared_ptr<OrderCategory> GetCategoryKS(const std::optional<std::vector<Root>>& keyLayoutroot,
                                             const LayoutPreferences& otherSettings, QStringList* problems)
{
    auto category = std::make_shared<OrderCategory>();
    // A layout without keys gives an empty category, not null.
    if (!keyLayoutroot) return category;
    QStringList own;
    // Nested levels receive this same list, so a whole tree ends in one notification from the
    // outermost call instead of one per level.
    QStringList& found = problems ? *problems : own;
    for (const Root& node : *keyLayoutroot) {
        OrderActionButton button;
        button.Title = node.description.value_or(QString());
        button.Base64Image = node.image.value_or(QString());
        button.HexBackGroundColor = node.backgroundColor.value_or(QString());
        if (button.HexBackGroundColor.isEmpty()) button.HexBackGroundColor = QStringLiteral("#0FA893");
        button.HexForeColor = node.fontColor.value_or(QString());
        if (button.HexForeColor.isEmpty()) button.HexForeColor = QStringLiteral("#000000");
        button.FontSize = node.fontSize == 0 ? 16 : node.fontSize;
        // Width and height are raised to at least 1, so a key of width 0 and height 2 takes 1 by 2
        // cells. Left and top pass unchanged.
        button.Position = {node.left, node.top, node.width <= 0 ? 1 : node.width, node.height <= 0 ? 1 : node.height};
        if (node.type && *node.type == QLatin1String("nop")) {
            // The reading stopped the tree at its depth limit, so this recursion is bounded.
            button.OrderObject = GetCategoryKS(node.children, otherSettings, &found);
        } else {
            auto actions = std::make_shared<OrderActions>();
            // The entry is null when the node yields no action, so code walking this list has to
            // expect that.
            actions->OrderActionList.push_back(GenerateActionKS(&node, false, &found));
            // The return home comes after the key's own action in the list.
            if (otherSettings.GoHome) actions->OrderActionList.push_back(std::make_shared<ActionGoHome>());
            button.OrderObject = std::move(actions);
        }
        category->ActionButtons.push_back(std::move(button));
    }
    ShowProblems(own);
    return category;
}

GridActions GetGridActionsKS(const QString& strkeyLayout)
{
    const LayoutPreferences preferences = Services::Get<KeyLayoutPreferences>()();
    GridActions grid;
    std::optional<KeyLayoutReading> reading;
    try {
        reading = KeyLayouts::Read(strkeyLayout);
    } catch (const KeyLayoutError& error) {
        ShowUnreadable(error);
        return grid;
    }
    if (!reading) return grid;
    // Starting from the reading's own problems lets them appear together with those found while
    // building the keys.
    QStringList problems = reading->problems;
    grid.NbColumns = reading->layout.columns;
    grid.NbRows = reading->layout.rows;
    grid.Category = GetCategoryKS(reading->layout.root, preferences, &problems);
    ShowProblems(problems);
    return grid;
}

std::shared_ptr<OrderAction> GetTriggerAction(const QString& strkeyLayout, LayoutTriggers trigger, bool goToRootPage)
{
    std::optional<KeyLayoutReading> reading;
    try {
        reading = KeyLayouts::Read(strkeyLayout);
    } catch (const KeyLayoutError& error) {
        ShowUnreadable(error);
        return nullptr;
    }
    if (!reading || !reading->layout.triggers) return nullptr;
    // This reference and the node pointer below point into the local reading, which must stay
    // alive until the action is built.
    const Triggers& t = *reading->layout.triggers;
    const std::optional<Root>* node = nullptr;
    switch (trigger) {
    case LayoutTriggers::onItemLineDoubleClicked: node = &t.onItemLineDoubleClicked; break;
    case LayoutTriggers::onCommentLineDoubleClicked: node = &t.onCommentLineDoubleClicked; break;
    case LayoutTriggers::onSubtotalLineDoubleClicked: node = &t.onSubtotalLineDoubleClicked; break;
    case LayoutTriggers::onContactChanged: node = &t.onContactChanged; break;
    case LayoutTriggers::onAfterPostReceipt: node = &t.onAfterPostReceipt; break;
    }
    // Two separate cases: no trigger matched the switch, or the layout leaves this trigger unset.
    if (!node || !*node) return nullptr;
    // Only the trigger's own settings: the keys' problems are shown with the grid.
    QStringList problems;
    auto action = GenerateActionKS(&**node, goToRootPage, &problems);
    ShowProblems(problems);
    return action;
}

} // namespace CashRegisterActions
