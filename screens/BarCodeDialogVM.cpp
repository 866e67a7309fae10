#include "BarCodeDialogVM.h"

#include "Async.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Config.h"
#include "IReceipt.h"
#include "Item.h"
#include "OrderAction.h"
#include "Query.h"
#include "ToolsDialogs.h"

#include <QPointer>

namespace {

constexpr std::size_t kPerKind = 5;

const QString kSeveral = QStringLiteral("Plusieurs articles correspondent à ce code-barres :");
const QString kNone = QStringLiteral("Aucun article trouvé.");
const QString kUnknown = QStringLiteral("Article non reconnu.");
const QString kValidated = QStringLiteral("Vous ne pouvez pas modifier le ticket car il est déjà validé.");

} // namespace

QVariant ItemScanResults::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const auto& row = rows_[std::size_t(index.row())];
    switch (role) {
    case NoRole: return row.item ? row.item->No : QString();
    case DescriptionRole: return row.item ? row.item->Description : QString();
    case UomRole: return row.UOM;
    default: return {};
    }
}

QHash<int, QByteArray> ItemScanResults::roleNames() const
{
    return {{NoRole, "no"}, {DescriptionRole, "description"}, {UomRole, "uom"}};
}

void ItemScanResults::Reset(std::vector<ItemScanResult> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

BarCodeDialogVM::BarCodeDialogVM(IReceiptPage* receiptPage, QObject* parent)
    : BaseViewModel(parent), receiptPage_(receiptPage)
{
}

BarCodeDialogVM::~BarCodeDialogVM() = default;

QUrl BarCodeDialogVM::Source()
{
    return QUrl(QStringLiteral("qrc:/Till/Screens/BarCodeDialog.qml"));
}

void BarCodeDialogVM::SetBarCodeValue(const QString& value)
{
    value_ = value;
    error_.clear();
    // The list shown follows the code while the dialog is up (read again from the store); a
    // scanner's burst reads nothing before its Enter.
    if (isOpen_ || value_.isEmpty()) matches_.Reset(value_.isEmpty() ? std::vector<ItemScanResult>{} : ItemList());
    Q_EMIT barCodeErrorChanged();
    Q_EMIT barCodeValueChanged();
    Q_EMIT itemListChanged();
}

void BarCodeDialogVM::SetBarCodeError(const QString& error)
{
    error_ = error;
    Q_EMIT barCodeErrorChanged();
}

namespace {

// The code as the condition on a text field: a code without wildcards and without letters (a
// scanned barcode) equals the field exactly, found through the field's index; any other code is
// a case-insensitive wildcard pattern.
template <class T>
Store::Cond CodeMatch(QString T::*field, const QString& code)
{
    const bool plain = !code.contains(QLatin1Char('*')) && !code.contains(QLatin1Char('?'))
        && code.toCaseFolded() == code && code.toUpper() == code;
    return plain ? Store::Field(field) == code : Store::Field(field).Like(code);
}

} // namespace

std::vector<ItemScanResult> BarCodeDialogVM::ItemList() const
{
    using Store::Field;
    auto db = ORCRealmConfig::realm();
    // The references, their items and the GTIN matches in one read of the file.
    Store::ReadTransaction read(db);
    std::vector<ItemScanResult> list;
    // References of items in stock, blocked or not.
    const auto references = db->All<ItemCrossReference>()
                                .Where(CodeMatch(&ItemCrossReference::ItemReferenceNo, value_))
                                .ToResults();
    std::size_t counted = 0;
    for (std::size_t i = 0; i < references.size() && counted < kPerKind; ++i) {
        const auto reference = references[i];
        auto item = db->All<Item>()
                        .Where(Field(&Item::No) == reference->ItemNo && Field(&Item::Inventory) > 0.0)
                        .First();
        if (!item) continue;
        list.push_back({std::move(item), reference->UnitOfMeasure});
        ++counted;
    }
    // Items by GTIN, not blocked and in stock.
    const auto items = db->All<Item>()
                           .Where(CodeMatch(&Item::GTIN, value_) && Field(&Item::Blocked) == false
                                  && Field(&Item::Inventory) > 0.0)
                           .ToResults();
    const std::size_t referenced = list.size();
    for (std::size_t i = 0; i < items.size() && i < kPerKind; ++i) {
        auto item = items[i];
        const QString uom = item->SalesUoM.isEmpty() ? item->BaseUoM : item->SalesUoM;
        // A GTIN that is also a reference of the same item and unit is one match, not two:
        // otherwise a plain scan would ask to choose between two identical lines.
        const auto same = [&](const ItemScanResult& r) { return r.item->No == item->No && r.UOM == uom; };
        if (std::any_of(list.begin(), list.begin() + std::ptrdiff_t(referenced), same)) continue;
        list.push_back({std::move(item), uom});
    }
    return list;
}

void BarCodeDialogVM::CheckCharCode(int code)
{
    switch (code) {
    case 13:
        if (!value_.isEmpty()) ConfirmBarCode();
        return;
    case 27: Close(); return;
    case 8:
        if (value_.isEmpty()) return;
        SetBarCodeValue(value_.left(value_.size() - 1));
        if (value_.isEmpty()) Close();
        return;
    default: break;
    }
    if (!timer_) {
        timer_ = Time::Timers().Create();
        timer_->SetSingleShot(true);
        connect(timer_.get(), &ITimer::Tick, this, &BarCodeDialogVM::SearchItemsTimer_Tick);
    }
    timer_->Stop();
    timer_->Start(Config::timertick_msec);
    SetBarCodeValue(value_ + QString(QChar(code)));
}

void BarCodeDialogVM::SearchItemsTimer_Tick()
{
    if (timer_) timer_->Stop();
    if (!isOpen_) Async::Start(Open());
}

QCoro::Task<void> BarCodeDialogVM::Open()
{
    const auto host = Tools::DialogHost();
    if (!host) co_return;
    QPointer<BarCodeDialogVM> self(this);
    isOpen_ = true;
    if (!value_.isEmpty()) {
        matches_.Reset(ItemList());
        Q_EMIT itemListChanged();
    }
    ContentDialogRequest request{Source(), ContentDialogTypes::barcode, shared_from_this()};
    co_await host->ShowContentDialog(request);
    if (!self) co_return;
    // However it was closed, the next capture starts a new code.
    self->isOpen_ = false;
    if (!self->value_.isEmpty()) self->SetBarCodeValue(QString());
}

void BarCodeDialogVM::Close()
{
    isOpen_ = false;
    if (timer_) timer_->Stop();
    if (!value_.isEmpty()) SetBarCodeValue(QString());
    if (const auto host = Tools::DialogHost())
        for (const auto& dialog : host->OpenDialogs())
            if (dialog->Kind() == ContentDialogTypes::barcode) dialog->Hide();
}

bool BarCodeDialogVM::DocumentValidated() const
{
    const auto document = receiptPage_ ? receiptPage_->receipt() : nullptr;
    return document && document->Validated();
}

void BarCodeDialogVM::Add(const ItemScanResult& entry)
{
    const auto document = receiptPage_->receipt();
    CashRegisterReceiptHeader::AddItem(document.get(), entry.item, 1, entry.UOM, nullptr);
    receiptPage_->UpdateTicket(-1, entry.item->No, entry.UOM);
}

void BarCodeDialogVM::ConfirmBarCode()
{
    if (timer_) timer_->Stop();
    if (!receiptPage_) return;
    if (DocumentValidated()) {
        Close();
        Tools::SimpleError(kValidated);
        return;
    }
    const auto list = ItemList();
    if (list.size() == 1) {
        if (!list.front().item) Tools::SimpleError(kUnknown);
        else Add(list.front());
        Close();
        return;
    }
    matches_.Reset(list);
    Q_EMIT itemListChanged();
    if (!isOpen_) Async::Start(Open());
    SetBarCodeError(list.empty() ? kNone : kSeveral);
}

void BarCodeDialogVM::pick(int index)
{
    if (index < 0 || index >= int(matches_.Rows().size()) || !receiptPage_) return;
    const ItemScanResult entry = matches_.Rows()[std::size_t(index)];
    if (DocumentValidated()) {
        Close();
        Tools::SimpleError(kValidated);
        return;
    }
    if (entry.item) Add(entry);
    Close();
}
