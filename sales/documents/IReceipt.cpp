#include "IReceipt.h"

#include "ToolsFormat.h"

#include <cmath>

QString Discount::DiscountString() const
{
    if (DiscountValue == 0) return QStringLiteral("");
    return IsPercent() ? Tools::FormatToDiscountPercentage(std::fabs(DiscountValue))
                       : Tools::FormatToDiscountMonetary(std::fabs(DiscountValue));
}

QString Discount::ToString() const
{
    if (DiscountValue == 0) return QStringLiteral("");
    return IsPercent() ? Tools::FormatToDiscountPercentage(DiscountValue)
                       : Tools::FormatToDiscountMonetary(DiscountValue);
}

QString ReceiptLineTypeText(ReceiptLineTypes type)
{
    switch (type) {
    case ReceiptLineTypes::Item: return ReceiptLineTypeTexts::Item;
    case ReceiptLineTypes::Comment: return ReceiptLineTypeTexts::Comment;
    case ReceiptLineTypes::Subtotal: return ReceiptLineTypeTexts::Subtotal;
    }
    return {};
}

QString DRMItemFamilyCodeText(DRMItemFamilyCodes code)
{
    switch (code) {
    case DRMItemFamilyCodes::Bottled: return QStringLiteral("Bottled");
    }
    return {};
}

CurrentDocuments& CurrentDocuments::Of()
{
    return Services::Current().Own<CurrentDocuments>();
}
