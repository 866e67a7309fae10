/*
 * Turns a line's unit price, quantity, VAT rate and discount into a stored Amount without VAT, and
 * derives the VAT-inclusive figures and the texts from the fields at each call. Data flows one
 * way: the setters only fill fields, UpdateAmount or UpdateAmountHistory writes Amount, and
 * VATAmount, AmountInclVAT and the texts built on them read it. After a change of price, quantity,
 * rate or discount, Amount must be recomputed before those are read, or they still give the old
 * figure. The fields live in L and are reached through Self(); the template adds no state of its
 * own.
 */
#pragma once
// What ticket lines (CashRegisterReceiptLine) and quote lines (DraftReceiptLine) share: the
// line view over their stored fields, the line formulas and the display texts. A line class L
// derives from ReceiptLineBase<L> and declares the fields below as plain members (the names of
// the view's members); it adds what differs:
//   static std::shared_ptr<IReceipt> CurrentDocument();  // the current document of its kind
//   QString BackgroundColor() const; QString TextDecoration() const;
//
// Fields of L: Id, ReceiptNo, LineNo, Type, Quantity, Description, Unit_of_Measure_Code,
// InvoiceDiscount, InvoiceDiscountInclVat, UnitPrice, Amount, VATPourcentage, SubTotalVATAmount,
// IsDeleted, Weight, ReasonCode, Item (link), DiscountType, DiscountValue (the line's Discount,
// stored as values), SalesPrice (link).

#include "DocumentSupport.h"
#include "IReceipt.h"
#include "Item.h"
#include "PriceListLine.h"
#include "Query.h"
#include "Record.h"

#include <cmath>

// UnitPrice and Amount exclude VAT while a discount given as an amount includes it, so the
// formulas convert before they mix the two. Rates and percentages are stored as whole percents: 20
// means 20 %.
template <class L>
class ReceiptLineBase : public Store::Object, public IReceiptLine {
public:
    // ---- formulas ----
    void UpdateAmount() override
    {
        // Changes this line alone; the document's totals are not touched here.
        DocumentSupport::WriteRecords({this}, [this] { ComputeAmount(); });
    }
    void UpdateAmountHistory() override
    {
        // Expects UnitPrice with VAT and leaves it without, so it must run once per line: a second
        // run would divide the price again. At 20 %, a price of 12 becomes 10; with quantity 2 and
        // an amount discount of 6, Amount is 20 - 5 = 15. Unlike ComputeAmount, it does not round
        // a percentage discount.
        DocumentSupport::WriteRecords({this}, [this] {
            auto& l = Self();
            l.UnitPrice = l.UnitPrice / (l.VATPourcentage / 100 + 1);
            l.Amount = l.Quantity * l.UnitPrice;
            if (l.DiscountType == int(DiscountTypes::amount))
                l.Amount = l.Amount - l.DiscountValue / (1 + l.VATPourcentage / 100);
            else l.Amount = l.Amount - std::fabs(l.DiscountValue / 100) * l.Amount;
        });
    }
    bool HasSubtotalsUnder() const override
    {
        // The search goes by the number of the current document, not by this line's ReceiptNo, so
        // the answer holds for lines of that document.
        const auto current = L::CurrentDocument();
        if (!current) return false;
        using Store::Field;
        // The comparison is strict, so a subtotal line does not count itself; subtotals marked
        // IsDeleted do count.
        return ORCRealmConfig::realm()
                   ->All<L>()
                   .Where(Field(&L::ReceiptNo) == current->No() && Field(&L::LineNo) > Self().LineNo
                          && Field(&L::Type) == ReceiptLineTypeTexts::Subtotal)
                   .Count()
            > 0;
    }
    void Delete() override
    {
        auto db = ORCRealmConfig::realm();
        // Checked before IsManaged, so the rule applies to a line that was never stored too.
        DocumentSupport::RequireOutsideTransaction(*db, L::Class().Name() + "::Delete");
        if (!IsManaged()) return;
        db->Write([&] {
            // Looked up again by Id inside the transaction: a line that is already gone is
            // skipped.
            if (auto self = db->Find<L>(Self().Id)) db->Remove(self);
        });
    }
    void Remove() override { Delete(); }
    double GetLineDiscountValueWithType(DiscountTypes discountTypeWanted) const override
    {
        // When the stored type is the wanted one, the value comes back as stored, sign and
        // decimals included; a converted value is rounded to 2.
        const auto& l = Self();
        if (discountTypeWanted == DiscountTypes::amount)
            return l.DiscountType == int(DiscountTypes::amount) ? l.DiscountValue
                                                                : RoundHalfAwayFromZero(DiscountAmount(), 2);
        if (l.DiscountType == int(DiscountTypes::percent)) return l.DiscountValue;
        // An amount discount as the share of the price before it; 0 when that price is 0.
        const double before = AmountInclVAT() + DiscountAmount();
        // Relies on an up-to-date Amount. With Amount 15, VAT 20 % and an amount discount of 6,
        // the price after discount is 18 and before it 24, which gives 25 %.
        return before == 0 ? 0.0 : RoundHalfAwayFromZero(DiscountAmount() / before * 100, 2);
    }

    // ---- computed amounts ----
    double VATAmount() const override
    {
        const auto& l = Self();
        // Left unrounded; a zero or negative rate gives no VAT.
        return l.VATPourcentage > 0 ? l.Amount * (l.VATPourcentage / 100) : 0.0;
    }
    double UnitPriceInclVAT() const override { return Self().UnitPrice * (Self().VATPourcentage / 100 + 1); }
    double AmountInclVAT() const override
    {
        const auto& l = Self();
        // A subtotal line carries its VAT in SubTotalVATAmount, so its own rate plays no part.
        const double vat = l.Type == ReceiptLineTypeTexts::Subtotal ? l.SubTotalVATAmount : VATAmount();
        // Both parts are rounded to 3 before the sum is rounded to 2: 8.3333 at 20 % gives 8.333 +
        // 1.667 = 10.00.
        return RoundHalfAwayFromZero(RoundHalfAwayFromZero(l.Amount, 3) + RoundHalfAwayFromZero(vat, 3), 2);
    }
    double DiscountAmount() const override
    {
        // The result includes VAT. An amount keeps its sign, a percentage loses it. The percentage
        // is taken from quantity times price rather than from Amount, which already has the
        // discount off: 10 % on 2 x 12 gives 2.40.
        const auto& l = Self();
        if (l.DiscountType == int(DiscountTypes::amount)) return RoundHalfAwayFromZero(l.DiscountValue, 2);
        return RoundHalfAwayFromZero(std::fabs(l.DiscountValue) / 100 * (l.Quantity * UnitPriceInclVAT()), 2);
    }

    // ---- display texts ----
    QString LineDesc() const override
    {
        // Both prices shown are before the line discount.
        const auto& l = Self();
        return Fmt::Number(l.Quantity) + QStringLiteral(" x ") + Tools::FormatToMonetary(UnitPriceInclVAT())
            + QStringLiteral(" = ") + Tools::FormatToMonetary(l.Quantity * UnitPriceInclVAT());
    }
    QString LineItemDesc() const
    {
        // Without a linked item, the line's own stored description is shown.
        const auto* item = Self().Item.get();
        return item ? item->Description : Self().Description;
    }
    QString LineItemDescTooltip() const
    {
        const auto* item = Self().Item.get();
        return item ? item->Description : QStringLiteral("Article non reconnu");
    }
    QString AmountString() const
    {
        const auto& l = Self();
        // Item lines show the value before discount, without VAT: 2 x 10 shows 20 even when Amount
        // is 15. Other types show the stored Amount.
        return Tools::FormatToMonetary(l.Type == ReceiptLineTypeTexts::Item ? l.Quantity * l.UnitPrice : l.Amount);
    }
    QString AmountInclVATString() const { return Tools::FormatToMonetary(AmountInclVAT()); }
    QString DiscountAmountStr() const
    {
        const double amount = DiscountAmount();
        // No discount gives an empty text; any other is shown as negative, whatever its stored
        // sign.
        return amount == 0 ? QStringLiteral("") : Tools::FormatToMonetary(-std::fabs(amount));
    }
    QString Unit_of_Measure_CodeAndVATPourc() const
    {
        return Self().Unit_of_Measure_Code + QStringLiteral(" / TVA ") + Fmt::Number(Self().VATPourcentage)
            + QStringLiteral("%");
    }

    // ---- the view's accessors over the fields ----
    QString ReceiptNo() const override { return Self().ReceiptNo; }
    void SetReceiptNo(const QString& value) override { Self().ReceiptNo = value; }
    int LineNo() const override { return Self().LineNo; }
    void SetLineNo(int value) override { Self().LineNo = value; }
    QString Id() const override { return Self().Id; }
    QString Type() const override { return Self().Type; }
    void SetType(const QString& value) override { Self().Type = value; }
    std::shared_ptr<::Item> Item() const override { return Self().Item.Shared(); }
    // Only the link changes: description, unit, price and VAT rate stay as they were and have to
    // be set separately.
    void SetItem(const std::shared_ptr<::Item>& value) override { Self().Item = value; }
    QString Unit_of_Measure_Code() const override { return Self().Unit_of_Measure_Code; }
    void SetUnit_of_Measure_Code(const QString& value) override { Self().Unit_of_Measure_Code = value; }
    double Quantity() const override { return Self().Quantity; }
    void SetQuantity(double value) override { Self().Quantity = value; }
    bool IsDeleted() const override { return Self().IsDeleted; }
    void SetIsDeleted(bool value) override { Self().IsDeleted = value; }
    double VATPourcentage() const override { return Self().VATPourcentage; }
    void SetVATPourcentage(double value) override { Self().VATPourcentage = value; }
    std::shared_ptr<PriceListLine> SalesPrice() const override { return Self().SalesPrice.Shared(); }
    void SetSalesPrice(const std::shared_ptr<PriceListLine>& value) override { Self().SalesPrice = value; }
    QString ReasonCode() const override { return Self().ReasonCode; }
    void SetReasonCode(const QString& value) override { Self().ReasonCode = value; }
    double Amount() const override { return Self().Amount; }
    void SetAmount(double value) override { Self().Amount = value; }
    QString Description() const override { return Self().Description; }
    void SetDescription(const QString& value) override { Self().Description = value; }
    ::Discount Discount() const override { return {Self().DiscountType, Self().DiscountValue}; }
    void SetDiscount(const ::Discount& value) override
    {
        // The type decides how the value is read, so the two are written together.
        Self().DiscountType = value.DiscountType;
        Self().DiscountValue = value.DiscountValue;
    }
    double UnitPrice() const override { return Self().UnitPrice; }
    void SetUnitPrice(double value) override { Self().UnitPrice = value; }
    double Weight() const override { return Self().Weight; }
    double InvoiceDiscount() const override { return Self().InvoiceDiscount; }
    void SetInvoiceDiscount(double value) override { Self().InvoiceDiscount = value; }
    double InvoiceDiscountInclVat() const override { return Self().InvoiceDiscountInclVat; }
    void SetInvoiceDiscountInclVat(double value) override { Self().InvoiceDiscountInclVat = value; }
    double SubTotalVATAmount() const override { return Self().SubTotalVATAmount; }
    void SetSubTotalVATAmount(double value) override { Self().SubTotalVATAmount = value; }

protected:
    // Protected, so that a line is created or copied only as part of an L, which the cast in
    // Self() depends on.
    ReceiptLineBase() = default;
    ReceiptLineBase(const ReceiptLineBase&) = default;
    ReceiptLineBase& operator=(const ReceiptLineBase&) = default;

private:
    L& Self() { return static_cast<L&>(*this); }
    const L& Self() const { return static_cast<const L&>(*this); }

    // Amount from the unit price, the quantity and the line discount (an amount counts with its
    // sign and includes VAT; a percentage counts without its sign, its discount rounded to 3).
    void ComputeAmount()
    {
        auto& l = Self();
        double amount = l.UnitPrice * l.Quantity;
        // The discount is brought to its value without VAT first: 6 at 20 % takes 5 off 20. For a
        // negative quantity, a percentage still shrinks the amount towards zero: -20 with 10 %
        // gives -18.
        if (l.DiscountType == int(DiscountTypes::amount))
            amount = amount - l.DiscountValue / (1 + l.VATPourcentage / 100);
        else amount = amount - RoundHalfAwayFromZero(std::fabs(l.DiscountValue / 100) * amount, 3);
        l.Amount = amount;
    }
};
