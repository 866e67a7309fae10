#include "ReceiptTemplate.h"

#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "DraftReceipt.h"
#include "Formatting.h"
#include "Item.h"
#include "ReceiptPageVM.h"
#include "ToolsDialogs.h"
#include "ToolsFormat.h"

namespace {

QString RowKind(const QString& type)
{
    if (type == ReceiptLineTypeTexts::Item) return QStringLiteral("item");
    if (type == ReceiptLineTypeTexts::Comment) return QStringLiteral("comment");
    if (type == ReceiptLineTypeTexts::Subtotal) return QStringLiteral("subtotal");
    return QStringLiteral("default");
}

// The neighbour of `line` below (`down`) or above it among the lines of its document that
// count: the nearest LineNo beyond its own; deleted ticket lines are skipped.
template <class L>
std::shared_ptr<L> Neighbour(Store::Database& db, const L& line, bool down, bool skipDeleted)
{
    using Store::Field;
    auto query = db.All<L>().Where(Field(&L::ReceiptNo) == line.ReceiptNo);
    if (down) query = query.Where(Field(&L::LineNo) > line.LineNo).OrderBy(&L::LineNo);
    else query = query.Where(Field(&L::LineNo) < line.LineNo).OrderByDescending(&L::LineNo);
    if (skipDeleted) query = query.Where(Field(&L::IsDeleted) == false);
    return query.First();
}

template <class L>
bool ExchangeWithNeighbour(L& line, bool down, bool skipDeleted)
{
    auto db = ORCRealmConfig::realm();
    auto other = Neighbour(*db, line, down, skipDeleted);
    if (!other) return false;
    if (down ? other->LineNo <= line.LineNo : other->LineNo >= line.LineNo) return false;
    db->Write([&] {
        const int own = line.LineNo;
        line.LineNo = other->LineNo;
        other->LineNo = own;
    });
    return true;
}

} // namespace

ReceiptTemplate::ReceiptTemplate(QObject* parent) : QAbstractListModel(parent) {}

ReceiptTemplate::~ReceiptTemplate() = default;

void ReceiptTemplate::SetParentReceipt(std::shared_ptr<IReceipt> receipt)
{
    parentReceipt_ = std::move(receipt);
    Reload();
    SetSelected(-1);
}

int ReceiptTemplate::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant ReceiptTemplate::data(const QModelIndex& index, int role) const
{
    const auto line = LineAt(index.row());
    if (!line || index.parent().isValid()) return {};
    switch (role) {
    case RowKindRole: return RowKind(line->Type());
    case Qt::DisplayRole:
    case DescriptionRole: {
        if (!line->Description().isEmpty()) return line->Description();
        const auto item = line->Item();
        return item ? item->Description : QString();
    }
    case QuantityRole: return line->Type() == ReceiptLineTypeTexts::Item ? line->LineDesc() : QString();
    case UnitPriceRole: return Tools::FormatToMonetary(line->UnitPriceInclVAT());
    case AmountRole:
        return line->Type() == ReceiptLineTypeTexts::Comment ? QString()
                                                             : Tools::FormatToMonetary(line->AmountInclVAT());
    case DiscountRole: return line->Discount().DiscountString();
    case DeletedRole: return line->IsDeleted();
    case ReasonRole: return line->ReasonCode();
    default: return {};
    }
}

QHash<int, QByteArray> ReceiptTemplate::roleNames() const
{
    return {{RowKindRole, "rowKind"},       {DescriptionRole, "description"},
            {QuantityRole, "quantityText"}, {UnitPriceRole, "unitPrice"},
            {AmountRole, "amount"},         {DiscountRole, "discount"},
            {DeletedRole, "deleted"},       {ReasonRole, "reason"}};
}

std::shared_ptr<IReceiptLine> ReceiptTemplate::LineAt(int index) const
{
    if (index < 0 || index >= int(lines_.size())) return nullptr;
    return lines_[std::size_t(index)];
}

bool ReceiptTemplate::ValidatedTicket() const
{
    return dynamic_cast<const CashRegisterReceiptHeader*>(parentReceipt_.get()) && parentReceipt_->Validated();
}

void ReceiptTemplate::Reload()
{
    const int before = LineCount();
    beginResetModel();
    lines_ = parentReceipt_ ? parentReceipt_->SalesLines() : std::vector<std::shared_ptr<IReceiptLine>>{};
    endResetModel();
    if (before != LineCount()) Q_EMIT countChanged();
    if (selected_ >= LineCount()) SetSelected(-1);
}

void ReceiptTemplate::SetSelected(int index)
{
    if (index < -1) index = -1;
    if (selected_ == index) return;
    selected_ = index;
    Q_EMIT selectedIndexChanged();
}

void ReceiptTemplate::RefreshTicket(int index, bool refresh)
{
    if (refresh) {
        Reload();
        if (parentVM_) parentVM_->RefreshTicket();
    }
    if (index >= 0 && index < LineCount()) {
        select(index);
        Q_EMIT scrollRequested(index);
    }
    Q_EMIT ticketChanged(index);
}

void ReceiptTemplate::UpdateTicket(int index, const QString& itemNo, const QString& uom)
{
    // A validated ticket keeps its stored amounts: it is shown, never recomputed.
    if (parentReceipt_ && !ValidatedTicket()) parentReceipt_->UpdateAmounts();
    Reload();
    if (parentVM_) parentVM_->RefreshTicket();
    if (!itemNo.isEmpty() && !uom.isEmpty()) {
        for (int i = LineCount() - 1; i >= 0; --i) {
            const auto& line = lines_[std::size_t(i)];
            const auto item = line->Item();
            if (item && item->No == itemNo && line->Unit_of_Measure_Code() == uom) {
                index = i;
                break;
            }
        }
    }
    RefreshTicket(index, false);
}

void ReceiptTemplate::select(int index)
{
    if (index >= LineCount()) return;
    SetSelected(index);
    if (ValidatedTicket()) return;
    if (index < 0) {
        if (moveUp_ || moveDown_) {
            moveUp_ = moveDown_ = false;
            Q_EMIT moveEnabledChanged();
        }
        return;
    }
    const bool down = index < LineCount() - 1;
    const bool up = index > 0;
    if (down != moveDown_ || up != moveUp_) {
        moveDown_ = down;
        moveUp_ = up;
        Q_EMIT moveEnabledChanged();
    }
    Q_EMIT salesLineSelectionChanged(index);
}

void ReceiptTemplate::doubleTap(int index)
{
    if (index >= 0 && index < LineCount() && index != selected_) select(index);
    if (ValidatedTicket() || selected_ < 0) return;
    Q_EMIT salesLineDoubleTapped(selected_);
}

void ReceiptTemplate::selectFirstLine()
{
    if (lines_.empty()) return;
    select(0);
    Q_EMIT scrollRequested(0);
}

void ReceiptTemplate::selectLastLine()
{
    if (lines_.empty()) return;
    select(LineCount() - 1);
    Q_EMIT scrollRequested(LineCount() - 1);
}

void ReceiptTemplate::moveDown()
{
    Move(true);
}

void ReceiptTemplate::moveUp()
{
    Move(false);
}

void ReceiptTemplate::Move(bool down)
{
    const auto line = SelectedLine();
    if (!line || !parentReceipt_) return;
    const int from = selected_;
    bool moved = false;
    if (auto* quoteLine = dynamic_cast<DraftReceiptLine*>(line.get())) {
        moved = ExchangeWithNeighbour(*quoteLine, down, false);
    } else if (auto* ticketLine = dynamic_cast<CashRegisterReceiptLine*>(line.get())) {
        if (CashRegisterEntries::ClosingRequired()) {
            Tools::SimpleError(Config::ClosingMandatory);
            return;
        }
        if (ValidatedTicket()) return;
        moved = ExchangeWithNeighbour(*ticketLine, down, true);
    }
    if (!moved) return;
    parentReceipt_->UpdateSubtotals();
    UpdateTicket(-1, {}, {});
    const int to = down ? from + 1 : from - 1;
    select(to);
    Q_EMIT scrollRequested(to);
}

void ReceiptTemplate::modifyContact()
{
    Q_EMIT modifyContactClicked();
}

void ReceiptTemplate::topButton()
{
    Q_EMIT topButtonClicked();
}
