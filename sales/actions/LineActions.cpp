#include "LineActions.h"

#include "ActionServices.h"
#include "ActionTexts.h"
#include "CashRegister.h"
#include "CashRegisterReceiptHeader.h"
#include "Config.h"
#include "DraftReceipt.h"
#include "Formatting.h"
#include "LayoutNumbers.h"
#include "ORCRealmConfig.h"
#include "ReasonCode.h"
#include "Rounding.h"
#include "SalesPerson.h"
#include "ToolsDialogs.h"

#include <cmath>
#include <limits>

namespace {

constexpr auto Allowed = OrderActionBehaviours::LoopAllowed;

// The selected line of the pane when it is an item line; none otherwise.
std::shared_ptr<IReceiptLine> SelectedItemLine(const IReceiptPage& pane)
{
    auto line = pane.SelectedLine();
    if (!line || line->Type() != ReceiptLineTypeTexts::Item) return nullptr;
    return line;
}

// Whether the salesperson signed in holds `right`; shows "Action non autorisée" when not.
bool HasRight(PermissionTypes right)
{
    const auto person = SalesPerson::GetConnectedSalesPerson();
    if (person && person->HasPermission(right)) return true;
    Tools::DetailedError(Config::noPermissionAction, QString(), Config::noPermissionActionTitle);
    return false;
}

void Write(const std::function<void()>& body)
{
    ORCRealmConfig::realm()->Write(body);
}

// -1 on a line taken back (negative quantity: a return or a credit note), whose discounts are
// stored negated like its quantity; 1 otherwise.
double LineSign(const IReceiptLine& line)
{
    return line.Quantity() < 0 ? -1.0 : 1.0;
}

// The keypad's text read as a decimal number; none without text or when it does not read.
std::optional<double> ReadTyped(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) return std::nullopt;
    return LayoutNumbers::ReadDecimalNumber(*text);
}

KeypadRequest Keypad(const QString& title, const QString& initialValue)
{
    KeypadRequest request;
    request.title = title;
    request.InitialValue = initialValue;
    return request;
}

QCoro::Task<std::optional<QString>> AskNumber(KeypadRequest request)
{
    const auto keypad = Services::Current().Shared<INumericKeypad>();
    co_return co_await keypad->AskNumber(std::move(request));
}

// The reason step of the line discount and unit price: the reason to write, or none when the
// action must stop (a mandatory reason not chosen, or a default reason given and none chosen).
struct ReasonStep {
    bool stop = false;
    std::optional<QString> reason;
};
QCoro::Task<ReasonStep> AskReason(bool mandatory, std::optional<QString> defaultReason,
                                  std::shared_ptr<IReceiptLine> line, ReasonCode::Action action)
{
    const QString given = defaultReason.value_or(QString());
    const std::optional<QString> current = line->ReasonCode();
    auto reason = co_await ReasonCode::CheckReasonCode(mandatory, given, current, action);
    ReasonStep step;
    step.stop = !reason && (mandatory || defaultReason.has_value());
    step.reason = std::move(reason);
    co_return step;
}

QString CurrencySymbol()
{
    const auto selected = CashRegister::GetCashRegisterSelected();
    return selected ? selected->currencySymbol() : QStringLiteral("€");
}

// Every line of the document, those marked deleted included, ascending LineNo.
std::vector<std::shared_ptr<IReceiptLine>> AllLines(IReceipt& receipt)
{
    std::vector<std::shared_ptr<IReceiptLine>> all;
    if (auto* ticket = dynamic_cast<CashRegisterReceiptHeader*>(&receipt))
        for (auto& line : ticket->OrderedLines(false)) all.push_back(line);
    else if (auto* quote = dynamic_cast<DraftReceipt*>(&receipt))
        for (auto& line : quote->OrderedLines(false)) all.push_back(line);
    else all = receipt.SalesLines();
    return all;
}

// Selects the list's last line when nothing is selected.
void SelectLastWhenNone(IReceiptPage& pane)
{
    if (pane.SelectedIndex() < 0 && pane.LineCount() > 0) pane.SetSelectedIndex(pane.LineCount() - 1);
}

} // namespace

namespace LineNumbers {

int After(IReceipt& receipt, const IReceiptLine& selected,
          const std::function<int(int selectedLineNo, std::optional<int> nextLineNo)>& preferred)
{
    constexpr long long top = std::numeric_limits<int>::max();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto lines = AllLines(receipt);
        const long long s = selected.LineNo();
        std::optional<int> next;
        for (const auto& line : lines)
            if (line->LineNo() > s) {
                next = line->LineNo();
                break;
            }
        const long long upper = next ? *next : top + 1;
        const long long wanted = s <= top - 1000 || next ? preferred(int(s), next) : s;
        if (wanted > s && wanted < upper) return int(wanted);
        const long long middle = s + (upper - s) / 2;
        if (middle > s && middle < upper && middle <= top) return int(middle);
        // No room: the lines keep their order with gaps of 10000 again.
        int number = 0;
        for (const auto& line : lines) line->SetLineNo(number += 10000);
    }
    throw std::logic_error("LineNumbers::After: no line number after renumbering");
}

} // namespace LineNumbers

QCoro::Task<OrderActionBehaviours> ActionAddItem::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (!receiptPage) co_return Allowed;
    const auto item = Item::FindArticle(ItemNo);
    if (!item) {
        Tools::SimpleError(Fmt::Format(ActionTexts::ItemNotFound, {ItemNo}));
        co_return Allowed;
    }
    const auto receipt = receiptPage->receipt();
    CashRegisterReceiptHeader::AddItem(receipt.get(), item, double(Quantity), UOM, nullptr);
    co_return Allowed;
}

QCoro::Task<OrderActionBehaviours> ActionDeleteLine::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (receiptPage)
        if (const auto line = receiptPage->SelectedLine()) line->Delete();
    co_return Allowed;
}

QCoro::Task<OrderActionBehaviours> ActionSelectLine::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (lineNumber <= 0 || !receiptPage) co_return OrderActionBehaviours::LoopNotAllowed;
    if (receiptPage->LineCount() >= lineNumber) receiptPage->SetSelectedIndex(lineNumber - 1);
    co_return Allowed;
}

QCoro::Task<OrderActionBehaviours> ActionReverseQuantity::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (!receiptPage) co_return Allowed;
    const auto line = SelectedItemLine(*receiptPage);
    if (!line) co_return Allowed;
    // A ticket line turned into a return refunds the customer: the same right as the return of
    // a validated ticket. A quote refunds nothing, and a return put back to a sale needs none.
    const auto receipt = receiptPage->receipt();
    const bool becomesReturn = line->Quantity() > 0 && dynamic_cast<CashRegisterReceiptHeader*>(receipt.get());
    if (becomesReturn && !HasRight(PermissionTypes::CreateReturn)) co_return Allowed;
    Write([&] { line->SetQuantity(line->Quantity() * -1); });
    receiptPage->receipt()->UpdateSubtotals();
    co_return Allowed;
}

QCoro::Task<OrderActionBehaviours> ActionSetLineQuantity::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (!receiptPage) co_return Allowed;
    const auto line = SelectedItemLine(*receiptPage);
    if (!line) co_return Allowed;
    const auto receipt = receiptPage->receipt();
    if (Value != 0) {
        CashRegisterReceiptHeader::AddItem(receipt.get(), line->Item(), Value, line->Unit_of_Measure_Code(), line);
    } else {
        auto request = Keypad(ActionTexts::QuantityKeypadTitle, Fmt::Number(line->Quantity()));
        const auto text = co_await AskNumber(std::move(request));
        const auto selected = receiptPage->SelectedLine();
        // A text that does not read as a number changes nothing, as on the other keypads.
        if (const auto quantity = ReadTyped(text); quantity && selected) {
            if (std::fabs(*quantity) > MAX_QUANTITY)
                Tools::SimpleError(Fmt::Format(ActionTexts::QuantityTooLarge, {MAX_QUANTITY}));
            else
                CashRegisterReceiptHeader::AddItem(receipt.get(), selected->Item(), *quantity,
                                                   selected->Unit_of_Measure_Code(), selected);
        }
    }
    receipt->UpdateSubtotals();
    co_return Allowed;
}

QCoro::Task<OrderActionBehaviours> ActionSetLineDiscount::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (!receiptPage) co_return Allowed;
    if (!HasRight(PermissionTypes::SetLineDiscount)) co_return Allowed;
    const auto line = SelectedItemLine(*receiptPage);
    if (!line) co_return Allowed;
    if (const auto price = line->SalesPrice(); price && !price->allowLineDiscount) {
        const auto item = line->Item();
        Tools::SimpleError(
            Fmt::Format(Config::ItemDiscountNotAllowed, {item ? item->No : QString(), price->priceListCode}));
        co_return Allowed;
    }
    const auto step = co_await AskReason(ReasonMandatory, DefaultReasonCode, line, ReasonCode::Action::SetLineDiscount);
    if (step.stop) co_return Allowed;
    const auto receipt = receiptPage->receipt();
    const bool percent = Type == DiscountTypes::percent;

    if (Value >= 0) {
        // A fixed discount of the layout: pressing the key again takes it off.
        Write([&] {
            auto discount = line->Discount();
            const double fixed = Value * LineSign(*line);
            discount.DiscountType = int(Type);
            discount.DiscountValue = discount.DiscountValue == fixed ? 0 : fixed;
            line->SetDiscount(discount);
        });
        if (DefaultReasonCode && !DefaultReasonCode->isEmpty())
            ReasonCode::SetReceiptLineReasonCode(line->Discount().DiscountValue != 0 ? *DefaultReasonCode : QString(),
                                                 line->Id());
        receipt->UpdateSubtotals();
        co_return Allowed;
    }

    const double current = std::fabs(line->GetLineDiscountValueWithType(Type));
    auto request = Keypad(ActionTexts::LineDiscountKeypadTitle, Fmt::Number(current));
    request.Money = Type == DiscountTypes::amount; // an amount of money: two decimals at most
    const auto text = co_await AskNumber(std::move(request));
    const auto selected = receiptPage->SelectedLine();
    const auto typed = ReadTyped(text);
    if (!typed || !selected) co_return Allowed;
    const double value = *typed;

    // The bounds, from below as well: a negative discount would raise the line's amount. On a
    // line taken back the value typed is the size of the discount; it is stored negated.
    const double gross = std::fabs(RoundHalfAwayFromZero(selected->DiscountAmount() + selected->AmountInclVAT(), 2));
    if (percent && (value < 0 || value > 100)) {
        Tools::SimpleError(Fmt::Format(Config::DiscountPourcentExceeded, {value}));
        receipt->UpdateSubtotals();
        co_return Allowed;
    }
    if (!percent && (value < 0 || value > gross)) {
        Tools::SimpleError(Fmt::Format(Config::DiscountAmountExceeded, {value, gross, CurrencySymbol()}));
        receipt->UpdateSubtotals();
        co_return Allowed;
    }
    const auto cashRegister = CashRegister::GetCashRegisterSelected();
    const double threshold = cashRegister ? cashRegister->lineDiscWarningThreshold : 0;
    const double share = percent ? value : (gross == 0 ? 0 : value / gross * 100);
    if (threshold > 0 && share > threshold) {
        const QString message = Fmt::Format(Config::LineInvDiscWarningThresholdMsg,
                                            {value, percent ? QStringLiteral("%") : CurrencySymbol(), threshold});
        const QString title = ActionTexts::ConfirmationTitle;
        if (!co_await Tools::CheckYesNo(message, title)) co_return Allowed;
    }
    if (step.reason && !step.reason->isEmpty())
        ReasonCode::SetReceiptLineReasonCode(value > 0 ? *step.reason : QString(), selected->Id());
    Write([&] {
        auto discount = selected->Discount();
        discount.DiscountType = int(Type);
        discount.DiscountValue = value * LineSign(*selected);
        selected->SetDiscount(discount);
    });
    receipt->UpdateSubtotals();
    co_return Allowed;
}

namespace {

// Sets the price typed or given including VAT; the line leaves its price list.
void SetPriceInclVat(IReceiptLine& line, double priceInclVat)
{
    Write([&] {
        line.SetSalesPrice(nullptr);
        line.SetUnitPrice(priceInclVat / (1 + line.VATPourcentage() / 100));
    });
}

} // namespace

QCoro::Task<OrderActionBehaviours> ActionSetLineUnitPrice::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (!receiptPage) co_return Allowed;
    if (!HasRight(PermissionTypes::SetLinePrice)) co_return Allowed;
    const auto line = SelectedItemLine(*receiptPage);
    if (!line) co_return Allowed;
    const auto step = co_await AskReason(ReasonMandatory, DefaultReasonCode, line,
                                         ReasonCode::Action::SetLineUnitPrice);
    if (step.stop) co_return Allowed;
    const auto receipt = receiptPage->receipt();

    if (Value) {
        // A negative price would turn the sale into a refund: refused like a wrong number.
        if (*Value < 0) {
            Tools::SimpleError(ActionTexts::NegativeUnitPrice);
            co_return Allowed;
        }
        if (DefaultReasonCode && !DefaultReasonCode->isEmpty())
            ReasonCode::SetReceiptLineReasonCode(*DefaultReasonCode, line->Id());
        SetPriceInclVat(*line, *Value);
        receipt->UpdateSubtotals();
        co_return Allowed;
    }

    // The price as it reads on the ticket: two decimals, in the current culture ("5,10").
    const QString current = Fmt::Number(RoundHalfToEven(line->UnitPriceInclVAT(), 2), u"F2");
    auto request = Keypad(ActionTexts::UnitPriceKeypadTitle, current);
    request.Money = true;
    const auto text = co_await AskNumber(std::move(request));
    const auto selected = receiptPage->SelectedLine();
    if (const auto price = ReadTyped(text); price && selected) {
        if (*price < 0) {
            Tools::SimpleError(ActionTexts::NegativeUnitPrice);
        } else {
            if (step.reason && !step.reason->isEmpty())
                ReasonCode::SetReceiptLineReasonCode(*price > 0 ? *step.reason : QString(), selected->Id());
            SetPriceInclVat(*selected, *price);
        }
    }
    receipt->UpdateSubtotals();
    co_return Allowed;
}

QCoro::Task<OrderActionBehaviours> ActionAddComment::Execute(IOrderPage* orderPage, IReceiptPage* receiptPage)
{
    if (!orderPage || !receiptPage) co_return Allowed;
    SelectLastWhenNone(*receiptPage);
    QString text = Text;
    if (text.isEmpty()) text = (co_await orderPage->OpenCommentDialog()).value_or(QString());
    if (text.isEmpty()) co_return Allowed;
    const auto receipt = receiptPage->receipt();
    const auto selected = receiptPage->SelectedLine();
    Write([&] {
        int lineNo = 10000;
        if (selected) {
            lineNo = LineNumbers::After(*receipt, *selected,
                                        [](int s, std::optional<int> next) { return next ? *next - 100 : s + 1000; });
        } else if (const auto all = AllLines(*receipt); !all.empty()) {
            // Nothing shown but lines marked deleted: after all of them.
            lineNo = all.back()->LineNo() + 10000;
        }
        auto line = receipt->CreateLine();
        line->SetType(ReceiptLineTypeTexts::Comment);
        line->SetLineNo(lineNo);
        line->SetDescription(text);
        receipt->AddReceiptLine(line);
    });
    co_return Allowed;
}

QCoro::Task<OrderActionBehaviours> ActionAddSubtotal::Execute(IOrderPage*, IReceiptPage* receiptPage)
{
    if (!receiptPage) co_return Allowed;
    SelectLastWhenNone(*receiptPage);
    const auto receipt = receiptPage->receipt();
    const auto selected = receiptPage->SelectedLine();
    if (receipt->SalesLines().empty() || !selected || selected->Type() == ReceiptLineTypeTexts::Subtotal)
        co_return Allowed;
    Write([&] {
        const int lineNo = LineNumbers::After(*receipt, *selected, [](int s, std::optional<int>) { return s + 1000; });
        double amount = 0, vat = 0;
        for (const auto& line : receipt->SalesLines())
            if (line->LineNo() < lineNo) {
                amount += line->Amount();
                vat += line->VATAmount();
            }
        auto line = receipt->CreateLine();
        line->SetType(ReceiptLineTypeTexts::Subtotal);
        line->SetLineNo(lineNo);
        line->SetAmount(amount);
        line->SetSubTotalVATAmount(vat);
        receipt->AddReceiptLine(line);
    });
    co_return Allowed;
}
