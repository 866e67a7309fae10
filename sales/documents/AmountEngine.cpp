#include "AmountEngine.h"

#include "DocumentSupport.h"
#include "Item.h"
#include "PriceListLine.h"
#include "SalesPriceLookup.h"

#include <algorithm>
#include <cmath>

namespace AmountEngine {

namespace {

using Lines = std::vector<std::shared_ptr<IReceiptLine>>;

// The direction of a document: -1 for a refund (a credit note), else 1. It is the sign of the
// gross amount of its item lines; a document whose gross is 0 takes the sign of its first line
// with an amount. A document and its reversed copy therefore always have opposite directions.
double Direction(const Lines& itemLines)
{
    double gross = 0;
    for (const auto& line : itemLines) gross += line->Quantity() * line->UnitPrice();
    if (gross != 0) return gross < 0 ? -1.0 : 1.0;
    for (const auto& line : itemLines) {
        const double amount = line->Quantity() * line->UnitPrice();
        if (amount != 0) return amount < 0 ? -1.0 : 1.0;
    }
    return 1.0;
}

// The item lines of SalesLines (ascending LineNo), stable-sorted by DiscountAmount ascending,
// taken in the document's direction: in a refund the discount amounts are negative, and the
// largest of them in size comes last as in the sale it reverses. So the line that takes the
// rounding remainder is the same in a ticket and in its credit note, and the sums run in the
// same order: the credit note mirrors the ticket to the last bit.
Lines ByDiscountAmount(const Lines& itemLines, double direction)
{
    std::vector<std::pair<double, std::shared_ptr<IReceiptLine>>> keyed;
    keyed.reserve(itemLines.size());
    for (const auto& line : itemLines) keyed.emplace_back(direction * line->DiscountAmount(), line);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Lines sorted;
    sorted.reserve(keyed.size());
    for (auto& [amount, line] : keyed) sorted.push_back(std::move(line));
    return sorted;
}

bool IsBottled(const IReceiptLine& line)
{
    const auto item = line.Item();
    return item && item->DRMItemFamily == DRMItemFamilyCodeText(DRMItemFamilyCodes::Bottled);
}

} // namespace

bool IsEligible(const IReceiptLine& line)
{
    const auto price = line.SalesPrice();
    if (!price || price->allowInvoiceDisc) return true;
    const auto item = line.Item();
    return item && item->AllowInvoiceDisc;
}

void UpdateAmountsTreatment(IReceipt& r)
{
    Lines itemLines;
    for (auto& line : r.SalesLines())
        if (line->Type() == ReceiptLineTypeTexts::Item) itemLines.push_back(std::move(line));

    // First pass: line amounts, and the base B of the discount over the eligible lines.
    const double direction = Direction(itemLines);
    std::vector<bool> eligible;
    double base = 0;
    for (const auto& line : ByDiscountAmount(itemLines, direction)) {
        line->UpdateAmount();
        if (IsEligible(*line)) base += line->Amount() + line->VATAmount();
    }

    // The document discount D including VAT: a percentage of B without its sign, or the amount
    // as stored with its sign.
    const ::Discount discount = r.Discount();
    double d = 0;
    if (discount.DiscountValue != 0 && base != 0)
        d = discount.IsPercent() ? std::fabs(discount.DiscountValue / 100) * base : discount.DiscountValue;

    // Second pass, in the order of the recomputed discount amounts.
    const Lines ordered = ByDiscountAmount(itemLines, direction);
    eligible.reserve(ordered.size());
    int n = 0;
    for (const auto& line : ordered) {
        eligible.push_back(IsEligible(*line));
        if (eligible.back()) ++n;
    }
    double remainder = d;
    double net = 0, vat = 0, quantity = 0, weight = 0, bottles = 0, discountNet = 0;
    int seen = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        IReceiptLine& line = *ordered[i];
        quantity += line.Quantity();
        weight += line.Weight();
        if (IsBottled(line)) bottles += line.Quantity();
        if (!eligible[i]) {
            net += line.Amount();
            vat += line.VATAmount();
            line.SetInvoiceDiscount(0);
            line.SetInvoiceDiscountInclVat(0);
            continue;
        }
        const double inclVat = line.AmountInclVAT();
        const double rate = line.VATPourcentage();
        double share = base == 0 ? 0.0 : RoundHalfAwayFromZero(inclVat * d / base, 2);
        // The last eligible line takes what is left, so that the shares add up to D exactly.
        if (++seen == n && share != remainder) share = remainder;
        const double after = inclVat - share;
        const double lineNet = after / (rate / 100 + 1);
        net += lineNet;
        if (rate > 0) vat += rate / 100 * lineNet;
        const double surviving = inclVat - after;
        const double shareNet = surviving > 0 ? surviving / (rate / 100 + 1) : 0.0;
        discountNet += shareNet;
        line.SetInvoiceDiscountInclVat(base == 0 ? 0.0 : share);
        line.SetInvoiceDiscount(shareNet);
        remainder -= share;
    }

    r.SetMaxDiscountAmountInclVAT(RoundHalfAwayFromZero(base, 2));
    r.SetTotalAmountInclVAT(RoundHalfToEven(vat + net, 2));
    r.SetTotalAmount(RoundHalfToEven(net, 2));
    r.SetTotalVATAmount(vat);
    r.SetTotalQuantity(quantity);
    r.SetTotalDRMItems(bottles);
    r.SetTotalWeight(weight);
    r.SetInvoiceDiscountAmount(discountNet);
    r.SetInvoiceDiscountAmountIncludingVat(d);

    r.UpdateSubtotals();
}

void SubtotalsTreatment(IReceipt& r)
{
    const Lines lines = r.SalesLines();
    int boundary = 0;
    for (const auto& subtotal : lines) {
        if (subtotal->Type() != ReceiptLineTypeTexts::Subtotal) continue;
        double amount = 0, vat = 0;
        for (const auto& line : lines) {
            if (line->Type() != ReceiptLineTypeTexts::Item) continue;
            if (line->LineNo() > boundary && line->LineNo() < subtotal->LineNo()) {
                amount += line->Amount();
                vat += line->VATAmount();
            }
        }
        subtotal->SetAmount(amount);
        subtotal->SetSubTotalVATAmount(vat);
        boundary = subtotal->LineNo();
    }
}

void PriceLine(IReceipt& r, IReceiptLine& line, const QString& uom)
{
    const auto item = line.Item();
    if (!item) return;
    const auto contact = r.Contact();
    const auto price = item->GetSalesPrice(line.Quantity(), contact, uom, &r);
    line.SetSalesPrice(price);
    if (price)
        line.SetUnitPrice(line.VATPourcentage() > 0 ? price->unitPrice : RoundHalfAwayFromZero(price->unitPrice, 2));
    if (!price || price->allowLineDiscount) {
        const auto found = item->GetSalesDiscountLine(price.get(), line.Quantity(), contact,
                                                      line.Unit_of_Measure_Code(), &r);
        line.SetDiscount(found ? *found : ::Discount{});
    } else {
        line.SetDiscount(::Discount{});
    }
    const ::Discount discount = line.Discount();
    const double v = discount.DiscountValue;
    if (discount.IsPercent()) line.SetAmount((line.UnitPrice() - v / 100 * line.UnitPrice()) * line.Quantity());
    else line.SetAmount(line.Quantity() * line.UnitPrice() - v);
}

void UpdatePriceAndDiscount(IReceipt& r)
{
    auto db = ORCRealmConfig::realm();
    DocumentSupport::RequireOutsideTransaction(*db, QStringLiteral("UpdatePriceAndDiscount"));
    const Lines lines = r.SalesLines();
    if (lines.empty()) return;
    for (const auto& line : lines) {
        if (line->Type() != ReceiptLineTypeTexts::Item) continue;
        auto* object = dynamic_cast<Store::Object*>(line.get());
        DocumentSupport::WriteRecords({object}, [&] {
            if (const auto item = line->Item())
                line->SetVATPourcentage(SalesPriceLookup::GetVATPourc(PricedItem::Of(*item), r.Contact()));
            PriceLine(r, *line, line->Unit_of_Measure_Code());
        });
    }
    Services::Get<DocumentNotifier>()(
        {QStringLiteral("Les prix et remises ont été recalculées."), QStringLiteral("Fermer"), 5000});
}

double InvoiceDiscountValueWithType(const IReceipt& r, DiscountTypes discountTypeWanted)
{
    const ::Discount discount = r.Discount();
    if (discountTypeWanted == DiscountTypes::amount)
        return discount.IsPercent() ? RoundHalfAwayFromZero(r.InvoiceDiscountAmountIncludingVat(), 2)
                                    : discount.DiscountValue;
    if (discount.IsPercent()) return discount.DiscountValue;
    const double before = r.TotalAmount() + r.InvoiceDiscountAmount();
    return before == 0 ? 0.0 : RoundHalfAwayFromZero(r.InvoiceDiscountAmount() / before * 100, 2);
}

} // namespace AmountEngine
