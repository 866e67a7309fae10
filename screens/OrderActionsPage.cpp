#include "OrderActionsPage.h"

#include "Async.h"
#include "Dimension.h"
#include "DocumentActions.h"
#include "IReceipt.h"
#include "ToolsFormat.h"

#include <QImage>

namespace {

const std::vector<ActionTypes> kDocumentChanging = {
    ActionTypes::reverseLineQuantity,
    ActionTypes::setLineQuantity,
    ActionTypes::setCustomerDiscountGroup,
    ActionTypes::setCustomerPriceGroup,
    ActionTypes::setVatBusinessPostingGroup,
    ActionTypes::setLineDiscountPercent,
    ActionTypes::setLineDiscountAmount,
    ActionTypes::setInvoiceDiscountAmount,
    ActionTypes::setInvoiceDiscountPercent,
    ActionTypes::setLineUnitPrice,
    ActionTypes::addComment,
    ActionTypes::addItem,
    ActionTypes::addSubTotal,
    ActionTypes::deleteLine,
    ActionTypes::setDimensionValue,
};

const std::vector<ActionTypes> kLineValue = {ActionTypes::reverseLineQuantity, ActionTypes::setLineQuantity,
                                             ActionTypes::setLineUnitPrice, ActionTypes::setLineDiscountPercent,
                                             ActionTypes::setLineDiscountAmount};

// The kinds of first action whose key shows a check mark.
bool CheckKind(ActionTypes kind)
{
    switch (kind) {
    case ActionTypes::setDimensionValue:
    case ActionTypes::setVatBusinessPostingGroup:
    case ActionTypes::setInvoiceDiscountAmount:
    case ActionTypes::setInvoiceDiscountPercent:
    case ActionTypes::setCustomerDiscountGroup:
    case ActionTypes::setCustomerPriceGroup: return true;
    default: return false;
    }
}

const OrderActions* ActionsOf(const OrderActionButton& key)
{
    return dynamic_cast<const OrderActions*>(key.OrderObject.get());
}

// The image of a key as a data URL for the QML Image, empty when it cannot be decoded.
QString ImageUrl(const QString& base64)
{
    if (base64.isEmpty() || Tools::ImageFromBase64(base64).isNull()) return {};
    return QStringLiteral("data:image/png;base64,") + base64.trimmed();
}

bool Shown(const QString& documentValue, const QString& keyValue)
{
    return !documentValue.isEmpty() && (documentValue == keyValue || keyValue.isEmpty());
}

} // namespace

OrderActionsPage::OrderActionsPage(int columns, int rows, IOrderScreen* orderPage,
                                   std::vector<OrderActionButton> buttons, QObject* parent)
    : QAbstractListModel(parent),
      columns_(columns),
      rows_(rows),
      orderPage_(orderPage),
      screenObject_(orderPage ? orderPage->ScreenObject() : nullptr),
      buttons_(std::move(buttons))
{
    keys_.resize(buttons_.size());
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto* actions = ActionsOf(buttons_[i]);
        keys_[i].hasCheck = actions && !actions->OrderActionList.empty() && actions->OrderActionList.front()
            && CheckKind(actions->OrderActionList.front()->Kind());
        keys_[i].image = ImageUrl(buttons_[i].Base64Image);
    }
    if (auto* screen = Screen()) screen->SetSearchHolder(QStringLiteral("Recherche articles"));
    UpdateUI();
}

QVariant OrderActionsPage::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(buttons_.size())) return {};
    const auto& key = buttons_[std::size_t(index.row())];
    const auto& state = keys_[std::size_t(index.row())];
    const bool custom = !key.HexBackGroundColor.isEmpty();
    switch (role) {
    case TitleRole: return key.Title;
    case ColumnRole: return key.Position.X;
    case RowRole: return key.Position.Y;
    case ColumnSpanRole: return key.Position.ColSpan;
    case RowSpanRole: return key.Position.RowSpan;
    case CustomLookRole: return custom;
    case BackgroundRole: return custom ? Tools::GetColorFromHexa(key.HexBackGroundColor, 255) : QColor();
    case ForegroundRole: return custom ? Tools::GetColorFromHexa(key.HexForeColor, 255) : QColor();
    case FontSizeRole: return key.FontSize;
    case ImageRole: return state.image;
    case HasCheckRole: return state.hasCheck;
    case CheckedRole: return state.checked;
    case EnabledRole: return state.enabled;
    default: return {};
    }
}

QHash<int, QByteArray> OrderActionsPage::roleNames() const
{
    return {{TitleRole, "title"},           {ColumnRole, "column"},        {RowRole, "row"},
            {ColumnSpanRole, "columnSpan"}, {RowSpanRole, "rowSpan"},      {CustomLookRole, "customLook"},
            {BackgroundRole, "backColor"},  {ForegroundRole, "foreColor"}, {FontSizeRole, "fontSize"},
            {ImageRole, "image"},           {HasCheckRole, "hasCheck"},    {CheckedRole, "keyChecked"},
            {EnabledRole, "keyEnabled"}};
}

void OrderActionsPage::press(int index, QObject* button)
{
    Async::Start(Action_Click(index, button));
}

QCoro::Task<void> OrderActionsPage::Action_Click(int index, QObject* button)
{
    if (index < 0 || index >= int(buttons_.size()) || !keys_[std::size_t(index)].enabled) co_return;
    QPointer<OrderActionsPage> self(this);
    IOrderScreen* page = Screen();
    if (!page) co_return;
    buttons_[std::size_t(index)].ButtonSource = button;
    const OrderActionButton key = buttons_[std::size_t(index)];
    co_await page->ActionPerformed(key);
    if (self) self->UpdateUI();
}

void OrderActionsPage::UpdateUI()
{
    IOrderScreen* screen = Screen();
    if (!screen) return;
    IReceiptPage* pane = screen->receiptPage();
    const auto document = pane ? pane->receipt() : nullptr;
    if (!document) return;
    if (const auto* record = dynamic_cast<const Store::Object*>(document.get()); record && record->IsRemoved()) return;
    if (!screen->ShowsKeyGrid(this)) return;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto* actions = ActionsOf(buttons_[i]);
        if (!actions || actions->OrderActionList.size() != 1 || !actions->OrderActionList.front()) continue;
        const OrderAction* action = actions->OrderActionList.front().get();
        std::optional<bool> shown;
        switch (action->Kind()) {
        case ActionTypes::setDimensionValue: {
            const auto* set = static_cast<const ActionSetDimensionValue*>(action);
            const auto value = Dimension::ReadTicketDimensionFromCode(document->Id(), set->DimensionCode);
            shown = Shown(value.value_or(QString()), set->DimensionValue);
            break;
        }
        case ActionTypes::setVatBusinessPostingGroup:
            shown = Shown(document->VatBusinessPostingGroup(),
                          static_cast<const ActionSetVatBusinessPostingGroup*>(action)->PostingGroup);
            break;
        case ActionTypes::setCustomerDiscountGroup:
            shown = Shown(document->CustomerDiscountGroup(),
                          static_cast<const ActionSetCustomerDiscountGroup*>(action)->Code);
            break;
        case ActionTypes::setCustomerPriceGroup:
            shown = Shown(document->CustomerPriceGroup(),
                          static_cast<const ActionSetCustomerPriceGroup*>(action)->Code);
            break;
        case ActionTypes::setInvoiceDiscountAmount:
        case ActionTypes::setInvoiceDiscountPercent: {
            const auto* set = static_cast<const ActionSetInvoiceDiscount*>(action);
            const auto discount = document->Discount();
            shown = discount.DiscountType == int(set->Type) && discount.DiscountValue > 0;
            break;
        }
        default: break;
        }
        // Only a key that has a check mark shows or hides it.
        if (!shown || !keys_[i].hasCheck || keys_[i].checked == *shown) continue;
        keys_[i].checked = *shown;
        Changed(int(i), {CheckedRole});
    }
}

void OrderActionsPage::EnableWhere(const std::vector<ActionTypes>& types, bool enable)
{
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto* actions = ActionsOf(buttons_[i]);
        if (!actions) continue;
        bool holds = false;
        for (const auto& action : actions->OrderActionList)
            if (action && std::find(types.begin(), types.end(), action->Kind()) != types.end()) holds = true;
        if (!holds || keys_[i].enabled == enable) continue;
        keys_[i].enabled = enable;
        Changed(int(i), {EnabledRole});
    }
}

void OrderActionsPage::EnableButtons(bool enable)
{
    EnableWhere(kDocumentChanging, enable);
}

void OrderActionsPage::EnableButtonsFromActionType(ActionTypes type, bool enable)
{
    EnableWhere({type}, enable);
}

void OrderActionsPage::EnableCommentRelatedButtons(bool enable)
{
    EnableWhere(kLineValue, enable);
}

void OrderActionsPage::Changed(int index, const QList<int>& roles)
{
    const QModelIndex at = this->index(index);
    Q_EMIT dataChanged(at, at, roles);
}
