#pragma once
// What tickets (CashRegisterReceiptHeader) and quotes (DraftReceipt) share: the document view
// over their stored fields, the lines (the ordered Lines list, kept in step with the lines'
// ReceiptNo), the display texts and the entry points of the amount engine (AmountEngine.h).
//
// A document class D derives from ReceiptBase<D, L> (L its line class) and declares as plain
// members: Id, No, Lines (Store::List<L>), Contact (link), DiscountType and DiscountValue (the
// document's Discount, stored as values), IsTaxeIncluded, PriceBeforeInvoiceDiscount, the six
// totals, the four groups, toPost, SendByEmail, CashRegisterCode, SalespersonCode,
// InvoiceDiscountAmount, InvoiceDiscountAmountIncludingVat; a ticket also Validated and
// PostingDateTime, a quote ReceiptType, lastsync and DocumentDateTime. Members a kind does not
// have are "not implemented" (ticket) or invalid (quote). D adds:
//   static constexpr bool SalesLinesSkipDeleted;   // whether SalesLines leaves deleted lines out
//   QDateTime DisplayDateTime() const;              // the moment SmallDateString/HourString show

#include "AmountEngine.h"
#include "Contact.h"
#include "DocumentSupport.h"
#include "IReceipt.h"

#include <algorithm>
#include <map>

template <class D, class L>
class ReceiptBase : public Store::Object, public IReceipt {
public:
    using Line = L;

    // ---- lines ----
    // The lines of Lines (loaded in one read), the deleted ones left out when `skipDeleted`, in
    // ascending LineNo (store order on equal numbers).
    std::vector<std::shared_ptr<L>> OrderedLines(bool skipDeleted) const
    {
        LoadLines();
        std::vector<std::shared_ptr<L>> lines;
        lines.reserve(Self().Lines.size());
        for (const auto& link : Self().Lines) {
            auto line = link.Shared();
            if (line && !(skipDeleted && line->IsDeleted)) lines.push_back(std::move(line));
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto& a, const auto& b) { return a->LineNo < b->LineNo; });
        return lines;
    }
    std::vector<std::shared_ptr<IReceiptLine>> SalesLines() const override
    {
        auto lines = OrderedLines(D::SalesLinesSkipDeleted);
        return {lines.begin(), lines.end()};
    }
    std::shared_ptr<IReceiptLine> CreateLine() override
    {
        auto line = std::make_shared<L>();
        line->ReceiptNo = Self().No;
        return line;
    }
    void AddReceiptLine(const std::shared_ptr<IReceiptLine>& line) override
    {
        auto typed = std::dynamic_pointer_cast<L>(line);
        if (!typed) throw std::invalid_argument("AddReceiptLine: a line of another document kind");
        auto db = ORCRealmConfig::realm();
        if (!db->IsInTransaction()) return;
        if (IsManaged() && !typed->IsManaged()) typed = db->Add(typed);
        typed->ReceiptNo = Self().No;
        Self().Lines.emplace_back(typed);
    }
    // Gives every line of Lines the document's No as ReceiptNo (after the document's number
    // changed); joins the open write transaction or opens one.
    void RelinkLines()
    {
        auto lines = OrderedLines(false);
        std::vector<Store::Object*> records;
        for (const auto& line : lines) records.push_back(line.get());
        DocumentSupport::WriteRecords(records, [&] {
            for (const auto& line : lines)
                if (line->ReceiptNo != Self().No) line->ReceiptNo = Self().No;
        });
    }
    std::shared_ptr<IReceiptLine> FindArticleLine(const ::Item& article, const QString& uom) const override
    {
        std::vector<std::shared_ptr<L>> candidates;
        for (const auto& line : OrderedLines(D::SalesLinesSkipDeleted)) {
            const auto* item = line->Item.get();
            if (line->Type == ReceiptLineTypeTexts::Item && item && item->No == article.No) candidates.push_back(line);
        }
        if (!uom.isEmpty() && !candidates.empty())
            std::erase_if(candidates, [&](const auto& line) { return line->Unit_of_Measure_Code != uom; });
        if (candidates.empty()) return nullptr;
        return candidates.back();
    }

    // ---- amounts (AmountEngine.h) ----
    void UpdateAmounts() override
    {
        DocumentSupport::WriteRecords(Records(), [this] { AmountEngine::UpdateAmountsTreatment(*this); });
    }
    void UpdateSubtotals() override
    {
        DocumentSupport::WriteRecords(Records(), [this] { AmountEngine::SubtotalsTreatment(*this); });
    }
    double GetInvoiceDiscountValueWithType(DiscountTypes discountTypeWanted) const override
    {
        return AmountEngine::InvoiceDiscountValueWithType(*this, discountTypeWanted);
    }

    // ---- members the kinds fill differently ----
    QString ReceiptType() const override
    {
        if constexpr (requires(const D& d) { d.ReceiptType; }) return Self().ReceiptType;
        else throw NotImplementedError("ReceiptType");
    }
    QString lastsync() const override
    {
        if constexpr (requires(const D& d) { d.lastsync; }) return Self().lastsync;
        else throw NotImplementedError("lastsync");
    }
    QDateTime DocumentDateTime() const override
    {
        if constexpr (requires(const D& d) { d.DocumentDateTime; }) return Self().DocumentDateTime;
        else throw NotImplementedError("DocumentDateTime");
    }
    QString DocumentDateStr() const override
    {
        if constexpr (requires(const D& d) { d.DocumentDateTime; })
            return Tools::FormatDateDayMonthYear(Self().DocumentDateTime.toLocalTime());
        else throw NotImplementedError("DocumentDateStr");
    }
    bool Validated() const override
    {
        if constexpr (requires(const D& d) { d.Validated; }) return Self().Validated;
        else return false; // a quote stays editable
    }
    QDateTime PostingDateTime() const override
    {
        if constexpr (requires(const D& d) { d.PostingDateTime; }) return Self().PostingDateTime;
        else throw InvalidOperationError("A quote has no posting moment");
    }
    Visibility VisibilityDeleteAllowed() const override
    {
        return Validated() ? Visibility::Collapsed : Visibility::Visible;
    }
    QString SmallDateString() const override { return Tools::FormatDateSmall(Self().DisplayDateTime()); }
    QString HourString() const override { return Tools::FormatDateHour(Self().DisplayDateTime()); }

    // ---- texts ----
    QString ListEntryNo() const override { return Self().No != Self().Id ? Self().No : QStringLiteral(""); }
    QString DiscountStr() const override
    {
        if (Self().DiscountType == int(DiscountTypes::amount)) return Tools::FormatToMonetary(-Self().DiscountValue);
        return Fmt::Number(-Self().DiscountValue) + QStringLiteral(" %");
    }
    QString ContactNameString() const override
    {
        const auto* contact = Self().Contact.get();
        return contact ? contact->GlobalName() : QStringLiteral("");
    }
    QString WeightString() const override { return Tools::FormatToWeight(Self().TotalWeight); }
    QString TVAString() const override { return Tools::FormatToMonetary(Self().TotalVATAmount); }
    QString VATPourcStr() const override { return QStringLiteral("Total TVA :"); }
    QString InvoiceDiscountAmountInclVatDesc() const override
    {
        return QStringLiteral("Dont remise ticket (") + DiscountStr() + QStringLiteral(") :");
    }
    QString InvoiceDiscountAmountInclVatStr() const override
    {
        return Tools::FormatToMonetary(-Self().InvoiceDiscountAmountIncludingVat);
    }
    QString HTString() const override { return Tools::FormatToMonetary(Self().TotalAmount); }
    QString TTCString() const override { return Tools::FormatToMonetary(Self().TotalAmountInclVAT); }
    Visibility TotalDRMItemsVisibility() const override
    {
        return Self().TotalDRMItems != 0 ? Visibility::Visible : Visibility::Collapsed;
    }

    // ---- contact-changed event ----
    int AddContactChangedHandler(ContactChangedHandler handler) override
    {
        handlers_.emplace(++lastHandler_, std::move(handler));
        return lastHandler_;
    }
    void RemoveContactChangedHandler(int token) override { handlers_.erase(token); }
    // Raises the event with this document as sender; false when nobody listens.
    bool RaiseContactChanged()
    {
        if (handlers_.empty()) return false;
        const auto handlers = handlers_;
        for (const auto& [token, handler] : handlers) handler(*this, ContactChangedEventArgs{});
        return true;
    }

    // ---- the view's accessors over the fields ----
    QString Id() const override { return Self().Id; }
    QString No() const override { return Self().No; }
    std::shared_ptr<::Contact> Contact() const override { return Self().Contact.Shared(); }
    ::Discount Discount() const override { return {Self().DiscountType, Self().DiscountValue}; }
    void SetDiscount(const ::Discount& value) override
    {
        Self().DiscountType = value.DiscountType;
        Self().DiscountValue = value.DiscountValue;
    }
    double IsTaxeIncluded() const override { return Self().IsTaxeIncluded; }
    double PriceBeforeInvoiceDiscount() const override { return Self().PriceBeforeInvoiceDiscount; }
    double TotalAmountInclVAT() const override { return Self().TotalAmountInclVAT; }
    void SetTotalAmountInclVAT(double value) override { Self().TotalAmountInclVAT = value; }
    double TotalAmount() const override { return Self().TotalAmount; }
    void SetTotalAmount(double value) override { Self().TotalAmount = value; }
    double TotalQuantity() const override { return Self().TotalQuantity; }
    void SetTotalQuantity(double value) override { Self().TotalQuantity = value; }
    double TotalDRMItems() const override { return Self().TotalDRMItems; }
    void SetTotalDRMItems(double value) override { Self().TotalDRMItems = value; }
    double TotalVATAmount() const override { return Self().TotalVATAmount; }
    void SetTotalVATAmount(double value) override { Self().TotalVATAmount = value; }
    double TotalWeight() const override { return Self().TotalWeight; }
    void SetTotalWeight(double value) override { Self().TotalWeight = value; }
    QString VatBusinessPostingGroup() const override { return Self().VatBusinessPostingGroup; }
    void SetVatBusinessPostingGroup(const QString& value) override { Self().VatBusinessPostingGroup = value; }
    QString GenBusinessPostingGroup() const override { return Self().GenBusinessPostingGroup; }
    QString CustomerDiscountGroup() const override { return Self().CustomerDiscountGroup; }
    void SetCustomerDiscountGroup(const QString& value) override { Self().CustomerDiscountGroup = value; }
    QString CustomerPriceGroup() const override { return Self().CustomerPriceGroup; }
    void SetCustomerPriceGroup(const QString& value) override { Self().CustomerPriceGroup = value; }
    bool toPost() const override { return Self().toPost; }
    QString SendByEmail() const override { return Self().SendByEmail; }
    QString CashRegisterCode() const override { return Self().CashRegisterCode; }
    QString SalespersonCode() const override { return Self().SalespersonCode; }
    double InvoiceDiscountAmount() const override { return Self().InvoiceDiscountAmount; }
    void SetInvoiceDiscountAmount(double value) override { Self().InvoiceDiscountAmount = value; }
    double InvoiceDiscountAmountIncludingVat() const override { return Self().InvoiceDiscountAmountIncludingVat; }
    void SetInvoiceDiscountAmountIncludingVat(double value) override
    {
        Self().InvoiceDiscountAmountIncludingVat = value;
    }
    // Held by the object only (not stored), written by the amount engine.
    double MaxDiscountAmountInclVAT() const override { return maxDiscountAmountInclVAT_; }
    void SetMaxDiscountAmountInclVAT(double value) override { maxDiscountAmountInclVAT_ = value; }

protected:
    ReceiptBase() = default;
    // A copy is another document: it takes the values, never the subscribers of the event.
    ReceiptBase(const ReceiptBase& other)
        : Store::Object(other), IReceipt(other), maxDiscountAmountInclVAT_(other.maxDiscountAmountInclVAT_)
    {
    }
    ReceiptBase& operator=(const ReceiptBase& other)
    {
        Store::Object::operator=(other);
        maxDiscountAmountInclVAT_ = other.maxDiscountAmountInclVAT_;
        return *this;
    }

private:
    D& Self() { return static_cast<D&>(*this); }
    const D& Self() const { return static_cast<const D&>(*this); }

    void LoadLines() const
    {
        if (IsManaged()) ORCRealmConfig::realm()->Load(Self().Lines);
    }
    // The records a computation changes: the document and its lines.
    std::vector<Store::Object*> Records()
    {
        LoadLines();
        std::vector<Store::Object*> records{this};
        records.reserve(Self().Lines.size() + 1);
        for (const auto& link : Self().Lines)
            if (auto* line = link.get()) records.push_back(line);
        return records;
    }

    double maxDiscountAmountInclVAT_ = 0;
    std::map<int, ContactChangedHandler> handlers_;
    int lastHandler_ = 0;
};
