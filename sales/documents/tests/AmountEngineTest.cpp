// The document arithmetic on stored tickets and quotes of a real store file: the spread of the
// document discount (eligibility, order, remainder, credit notes), the totals and their two
// roundings, sub-totals, the discount in a wanted kind, repricing and the write rules.

#include "AmountEngine.h"
#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "PostingSetup.h"
#include "StoreTestFixture.h"

namespace {

// Discount holds its kind as an int, hence the cast. The value is in percent points: 10 means 10
// %.
Discount Percent(double v)
{
    return {int(DiscountTypes::percent), v};
}
Discount Amount(double v)
{
    return {int(DiscountTypes::amount), v};
}

// One line of a test document. `eligible` false gives the line a price-list line that forbids
// the document discount and an item that does too.
struct TestLine {
    // ItemLine fills the first four fields by position, so a field added or moved among them would
    // shift its values without an error where the types agree.
    double unitPrice = 0, quantity = 1, vat = 20;
    Discount discount{};
    QString type = ReceiptLineTypeTexts::Item;
    bool eligible = true;
    int lineNo = 0; // 0: 10000 steps in the order given
};

// The unit price excludes VAT: 10 / 1.2 at 20 % makes a line of 10.00 including VAT. The line
// keeps the defaults for type, eligibility and number.
TestLine ItemLine(double unitPrice, double quantity = 1, double vat = 20, Discount discount = {})
{
    return {unitPrice, quantity, vat, discount};
}

// Each test of this suite runs once for tickets and once for quotes, so both kinds of document
// must give the same figures. As the base depends on Doc, the tests reach its members through
// `this->`.
template <class Doc>
class AmountEngineTest : public StoreTest {
protected:
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();

    // A stored document with these lines and this document discount, computed once.
    std::shared_ptr<Doc> Stored(const std::vector<TestLine>& lines, Discount discount)
    {
        auto doc = std::make_shared<Doc>();
        db->Write([&] {
            // Work goes on with the object that Add returns, as the lines have to be created on
            // the stored document.
            doc = db->Add(doc);
            doc->SetDiscount(discount);
            int no = 0;
            for (const auto& wanted : lines) {
                // A given number also becomes the base of the next step: after a line set to
                // 40000, the following one without a number gets 50000.
                no = wanted.lineNo ? wanted.lineNo : no + 10000;
                auto line = doc->CreateLine();
                line->SetLineNo(no);
                line->SetType(wanted.type);
                line->SetUnitPrice(wanted.unitPrice);
                line->SetQuantity(wanted.quantity);
                line->SetVATPourcentage(wanted.vat);
                line->SetDiscount(wanted.discount);
                // Both objects are needed, because an item that allows the discount is enough even
                // when the price-list line forbids it. Neither flag is set here: the case relies
                // on both being false by default.
                if (!wanted.eligible) {
                    auto price = std::make_shared<PriceListLine>();
                    price->Id = QStringLiteral("P%1").arg(no);
                    line->SetSalesPrice(db->Add(price));
                    auto item = std::make_shared<Item>();
                    item->Id = QStringLiteral("I%1").arg(no);
                    line->SetItem(db->Add(item));
                }
                doc->AddReceiptLine(line);
            }
        });
        // Called after the write has ended, so the computation runs in a transaction of its own.
        doc->UpdateAmounts();
        return doc;
    }
    // The shares in the order of SalesLines, which can differ from the order in which the discount
    // was spread.
    static std::vector<double> Shares(const Doc& doc)
    {
        std::vector<double> shares;
        for (const auto& line : doc.SalesLines()) shares.push_back(line->InvoiceDiscountInclVat());
        return shares;
    }
};

using DocumentKinds = ::testing::Types<CashRegisterReceiptHeader, DraftReceipt>;
// A further document type listed above would run through every typed test here, provided it has
// the members they use.
TYPED_TEST_SUITE(AmountEngineTest, DocumentKinds);

} // namespace

TYPED_TEST(AmountEngineTest, DocumentDiscountVectors)
{
    const double net = 10 / 1.2; // 10.00 including 20 % VAT
    struct Case {
        const char* name;
        double quantity;
        Discount discount;
        std::vector<double> shares;
        double totalAmount, totalInclVat, discountNet, discountInclVat, max;
    };
    const Case cases[] = {
        {"amount: the last line takes the remainder",
         1,
         Amount(10),
         {3.33, 3.33, 3.34},
         16.67,
         20.00,
         10 / 1.2,
         10,
         30},
        {"percent", 1, Percent(10), {1, 1, 1}, 22.50, 27.00, 3 / 1.2, 3, 30},
        {"the sign of a percentage is ignored", 1, Percent(-10), {1, 1, 1}, 22.50, 27.00, 3 / 1.2, 3, 30},
        // Negative shares are not turned net: the discount excluding VAT stays 0.
        {"credit note", -1, Amount(-10), {-3.33, -3.33, -3.34}, -16.67, -20.00, 0, -10, -30},
        {"no discount", 1, Amount(0), {0, 0, 0}, 25, 30, 0, 0, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three equal lines make 25 net and 30 including VAT. An amount of 10 gives 10 / 3 = 3.33
        // for the first two and 3.34 for the last; the net total is 25 - 10 / 1.2 = 16.67. Ten
        // percent of 30 is 3, so 1 each and 25 - 3 / 1.2 = 22.50.
        auto doc = this->Stored({ItemLine(net, c.quantity), ItemLine(net, c.quantity), ItemLine(net, c.quantity)},
                                c.discount);
        const auto shares = this->Shares(*doc);
        ASSERT_EQ(shares.size(), 3u);
        // A tolerance is needed because the last share is a difference: 10 - 3.33 - 3.33 in
        // doubles need not equal the literal 3.34.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(shares[i], c.shares[i], 1e-12);
        EXPECT_DOUBLE_EQ(doc->TotalAmount, c.totalAmount);
        EXPECT_DOUBLE_EQ(doc->TotalAmountInclVAT, c.totalInclVat);
        EXPECT_NEAR(doc->InvoiceDiscountAmount, c.discountNet, 1e-12);
        EXPECT_DOUBLE_EQ(doc->InvoiceDiscountAmountIncludingVat, c.discountInclVat);
        // The greatest discount is what the eligible lines come to including VAT. It stays at 30
        // whatever discount is set, and is -30 for the credit note.
        EXPECT_DOUBLE_EQ(static_cast<IReceipt&>(*doc).MaxDiscountAmountInclVAT(), c.max);
        EXPECT_DOUBLE_EQ(doc->TotalQuantity, 3 * c.quantity);
        // The lines keep their own amounts; the share is stored beside them.
        for (const auto& line : doc->SalesLines()) EXPECT_DOUBLE_EQ(line->Amount(), net * c.quantity);
    }
}

TYPED_TEST(AmountEngineTest, TotalsRoundHalfToEvenAndVatStaysUnrounded)
{
    // A line that takes no share counts with its amount as it is: 10.125 net, 10.13 on the line.
    TestLine line = ItemLine(10.125, 1, 0);
    line.eligible = false;
    // 10.125 is exact in binary, so it is a true half: the line rounds it away from zero to 10.13,
    // the document to the even 10.12. With 0 % VAT both totals start from the same figure.
    auto doc = this->Stored({line}, Amount(5));
    EXPECT_DOUBLE_EQ(doc->SalesLines()[0]->AmountInclVAT(), 10.13);
    EXPECT_DOUBLE_EQ(doc->TotalAmount, 10.12);
    EXPECT_DOUBLE_EQ(doc->TotalAmountInclVAT, 10.12);
    EXPECT_DOUBLE_EQ(doc->InvoiceDiscountAmountIncludingVat, 0); // nothing can take it
    EXPECT_DOUBLE_EQ(static_cast<IReceipt&>(*doc).MaxDiscountAmountInclVAT(), 0);

    auto three = this->Stored({ItemLine(10 / 1.2), ItemLine(10 / 1.2), ItemLine(10 / 1.2)}, Amount(10));
    // 25 net less 10 / 1.2 leaves 20 / 1.2 = 16.6667, and 20 % of that is 3.3333. Rounding the VAT
    // as the totals are rounded would give 3.33, which the next check rules out.
    EXPECT_NEAR(three->TotalVATAmount, 20 / 1.2 * 0.2, 1e-12); // 3.3333...
    EXPECT_NE(three->TotalVATAmount, 3.33);
}

TYPED_TEST(AmountEngineTest, EligibilityOrderAndRemainder)
{
    // 10000: a line discount of 2 (DiscountAmount 2), so it comes last and takes the remainder;
    // 20000 and 30000 without line discount; 40000 may not take a share. B = 8 + 10 + 10, and
    // the rounded shares 0.29, 0.36, 0.36 add up to 1.01: the last in the order gives it back.
    TestLine last = ItemLine(10, 1, 0, Amount(2));
    TestLine excluded = ItemLine(10, 1, 0);
    excluded.eligible = false;
    auto doc = this->Stored({last, ItemLine(10, 1, 0), ItemLine(10, 1, 0), excluded}, Amount(1));
    const auto shares = this->Shares(*doc);
    // Each share is the discount times the line's part of the base, rounded to cents: 10 / 28 =
    // 0.357 gives 0.36. The line of 8 would get 0.29 but, being last, takes what is left, 1 - 0.72
    // = 0.28.
    EXPECT_DOUBLE_EQ(shares[1], 0.36);
    EXPECT_DOUBLE_EQ(shares[2], 0.36);
    EXPECT_DOUBLE_EQ(shares[0], 1 - 0.36 - 0.36);
    EXPECT_EQ(shares[3], 0);
    EXPECT_EQ(doc->SalesLines()[3]->InvoiceDiscount(), 0);
    // The base is 8 + 10 + 10; the excluded line adds nothing to it, yet it counts in the total
    // below, 38 before the discount.
    EXPECT_DOUBLE_EQ(static_cast<IReceipt&>(*doc).MaxDiscountAmountInclVAT(), 28);
    EXPECT_DOUBLE_EQ(doc->TotalAmount, 38 - 1.0);

    // The remainder is taken unrounded: 10 % of 6.666 is 0.6666, the first line 0.33.
    auto percent = this->Stored({ItemLine(3.333, 1, 0), ItemLine(3.333, 1, 0)}, Percent(10));
    const auto split = this->Shares(*percent);
    EXPECT_DOUBLE_EQ(split[0], 0.33);
    // 0.6666 - 0.33 leaves 0.3366 for the last line. Rounding it to 0.34 would make the shares add
    // up to 0.67 and no longer to the discount itself.
    EXPECT_DOUBLE_EQ(split[1], 0.1 * (3.333 + 3.333) - 0.33);
    EXPECT_DOUBLE_EQ(percent->InvoiceDiscountAmountIncludingVat, 0.1 * (3.333 + 3.333));

    // Equal discount amounts keep the line order: the last line by LineNo takes the remainder.
    auto equal = this->Stored({ItemLine(10, 1, 0), ItemLine(10, 1, 0), ItemLine(10, 1, 0)}, Amount(10));
    // These doubles are compared exactly, so the last value is written as the same chain of
    // subtractions and not as 3.34.
    EXPECT_EQ(this->Shares(*equal), (std::vector<double>{3.33, 3.33, 10 - 3.33 - 3.33}));
}

TYPED_TEST(AmountEngineTest, EligibilityByPriceLineAndItem)
{
    auto doc = this->Stored({ItemLine(10, 1, 0), ItemLine(10, 1, 0), ItemLine(10, 1, 0)}, Amount(9));
    auto& db = *this->db;
    const auto lines = doc->SalesLines();
    db.Write([&] {
        // 10000 without price-list line; 20000 priced by a line that allows it; 30000 by one
        // that forbids it, with an item that allows it.
        auto allows = std::make_shared<PriceListLine>();
        allows->Id = QStringLiteral("allows");
        allows->allowInvoiceDisc = true;
        lines[1]->SetSalesPrice(db.Add(allows));
        auto forbids = std::make_shared<PriceListLine>();
        forbids->Id = QStringLiteral("forbids");
        // allowInvoiceDisc is left at its default here, and the case holds only while that is
        // false.
        lines[2]->SetSalesPrice(db.Add(forbids));
        auto item = std::make_shared<Item>();
        item->Id = QStringLiteral("item");
        item->AllowInvoiceDisc = true;
        lines[2]->SetItem(db.Add(item));
    });
    doc->UpdateAmounts();
    // All three take part: the first has neither price-list line nor item, the second is allowed
    // by its price, the third by its item alone. So 9 / 3 = 3 each.
    EXPECT_EQ(this->Shares(*doc), (std::vector<double>{3, 3, 3}));
    // Now price and item both forbid it for the third line. The shares follow only at the next
    // UpdateAmounts, which spreads 9 over two lines and sets the old share of 3 back to 0.
    db.Write([&] { lines[2]->Item()->AllowInvoiceDisc = false; });
    doc->UpdateAmounts();
    EXPECT_EQ(this->Shares(*doc), (std::vector<double>{4.5, 4.5, 0}));
}

TYPED_TEST(AmountEngineTest, SubtotalsSumTheirSection)
{
    TestLine subtotal;
    subtotal.type = ReceiptLineTypeTexts::Subtotal;
    // Priced at 100 so that a comment line wrongly counted in a section or a total would show at
    // once.
    TestLine comment = ItemLine(100);
    comment.type = ReceiptLineTypeTexts::Comment;
    comment.lineNo = 35000;
    TestLine seven = ItemLine(7);
    seven.lineNo = 30000;
    TestLine one = ItemLine(1);
    one.lineNo = 40000;
    // The numbers come out as 10000, 20000 (sub-total), 30000, 35000 (comment), 40000, 50000
    // (sub-total) and 60000, so the second sub-total is at index 5.
    auto doc = this->Stored({ItemLine(5), subtotal, seven, comment, one, subtotal, ItemLine(2)}, Amount(0));
    const auto lines = doc->SalesLines();
    ASSERT_EQ(lines[1]->Type(), ReceiptLineTypeTexts::Subtotal);
    ASSERT_EQ(lines[5]->Type(), ReceiptLineTypeTexts::Subtotal);
    EXPECT_DOUBLE_EQ(lines[1]->Amount(), 5);
    EXPECT_DOUBLE_EQ(lines[1]->SubTotalVATAmount(), 1);
    EXPECT_DOUBLE_EQ(lines[1]->AmountInclVAT(), 6);
    // The section starts after the previous sub-total: 7 + 1 = 8, without the 5 above it and
    // without the comment, and 8 * 1.2 = 9.6 including VAT.
    EXPECT_DOUBLE_EQ(lines[5]->Amount(), 8);
    EXPECT_DOUBLE_EQ(lines[5]->AmountInclVAT(), 9.6);
    // Sub-total and comment lines are not in the totals; the last item line is in no section.
    EXPECT_DOUBLE_EQ(doc->TotalAmount, 15);
    // Four item lines of quantity 1. The sub-totals and the comment also have quantity 1 from
    // TestLine, but don't count.
    EXPECT_DOUBLE_EQ(doc->TotalQuantity, 4);
}

TYPED_TEST(AmountEngineTest, WantedKindOfTheDocumentDiscount)
{
    // Never stored or computed: the totals are set by hand, so only the conversion between the
    // kinds is tested.
    TypeParam doc;
    IReceipt& view = doc;
    doc.SetDiscount(Amount(5));
    doc.TotalAmount = 45;
    doc.InvoiceDiscountAmount = 5;
    doc.InvoiceDiscountAmountIncludingVat = 6;
    // The percentage is taken of the net total before the discount: 5 / (45 + 5) = 10 %. Asked for
    // its own kind, the discount returns its value 5, not the 6 including VAT.
    EXPECT_DOUBLE_EQ(view.GetInvoiceDiscountValueWithType(DiscountTypes::percent), 10);
    EXPECT_DOUBLE_EQ(view.GetInvoiceDiscountValueWithType(DiscountTypes::amount), 5);
    // Total and discount now add up to -5 + 5 = 0. The result must be 0 and not a division by
    // zero.
    doc.TotalAmount = -5;
    EXPECT_DOUBLE_EQ(view.GetInvoiceDiscountValueWithType(DiscountTypes::percent), 0);
    doc.SetDiscount(Percent(12.5));
    doc.InvoiceDiscountAmountIncludingVat = 6.125;
    EXPECT_DOUBLE_EQ(view.GetInvoiceDiscountValueWithType(DiscountTypes::percent), 12.5);
    // An amount wanted from a percentage is the discount including VAT, rounded half away from
    // zero: 6.125 gives 6.13, where half to even would give 6.12.
    EXPECT_DOUBLE_EQ(view.GetInvoiceDiscountValueWithType(DiscountTypes::amount), 6.13);
}

TYPED_TEST(AmountEngineTest, BottlesWeightAndAnEmptyDocument)
{
    // A document without lines has no base to divide the discount by; the totals must come out as
    // 0.
    auto empty = this->Stored({}, Amount(10));
    EXPECT_EQ(empty->TotalAmountInclVAT, 0);
    EXPECT_EQ(empty->InvoiceDiscountAmountIncludingVat, 0);
    EXPECT_EQ(static_cast<IReceipt&>(*empty).TotalDRMItemsVisibility(), Visibility::Collapsed);

    auto doc = this->Stored({ItemLine(1, -2), ItemLine(1, 3)}, Amount(0));
    auto& db = *this->db;
    db.Write([&] {
        auto bottle = std::make_shared<Item>();
        bottle->Id = QStringLiteral("bottle");
        bottle->DRMItemFamily = QStringLiteral("Bottled");
        doc->SalesLines()[0]->SetItem(db.Add(bottle));
    });
    doc->UpdateAmounts();
    // Bottles are counted by quantity with its sign, so the returned pair gives -2; the line
    // without an item adds nothing. The count shows whenever it isn't 0, also below it.
    EXPECT_EQ(doc->TotalDRMItems, -2);
    EXPECT_EQ(doc->TotalQuantity, 1);
    EXPECT_EQ(static_cast<IReceipt&>(*doc).TotalDRMItemsVisibility(), Visibility::Visible);
}

TYPED_TEST(AmountEngineTest, UpdateAmountsJoinsAnOpenTransaction)
{
    auto doc = this->Stored({ItemLine(10, 1, 0)}, Amount(0));
    auto& db = *this->db;
    // A change and the recomputation in one write; a failure after it undoes both.
    EXPECT_THROW(db.Write([&] {
        doc->SalesLines()[0]->SetQuantity(2);
        doc->UpdateAmounts();
        // Inside the open write the new total can already be read, 2 * 10 = 20. The exception then
        // rolls back quantity and totals together, so 10 is back below.
        EXPECT_EQ(doc->TotalAmount, 20);
        throw std::runtime_error("abandoned");
    }),
                 std::runtime_error);
    EXPECT_EQ(doc->TotalAmount, 10);
    db.Write([&] {
        doc->SalesLines()[0]->SetQuantity(3);
        doc->UpdateAmounts();
    });
    EXPECT_EQ(doc->TotalAmount, 30);
    // Outside a transaction it opens its own, and what it wrote is in the file.
    db.Write([&] { doc->SalesLines()[0]->SetQuantity(4); });
    doc->UpdateAmounts();
    // The Id is copied and the document let go before the store is reopened, so the values below
    // come from the file and not from an object still in memory.
    const QString id = doc->Id;
    doc.reset();
    this->db = ORCRealmConfig::ReopenRealm();
    // The reference `db` taken above denotes the earlier database, so this read goes through the
    // member, which was just replaced.
    const auto reread = this->db->template Find<TypeParam>(id);
    EXPECT_EQ(reread->TotalAmount, 40);
    EXPECT_EQ(reread->SalesLines()[0]->Amount(), 40);
}

namespace {

// Store with price lists and VAT rates for the repricing. The helpers share the unit PCS and the
// product group NORMAL; a value changed in just one of them would make the lookup miss.
class RepricingTest : public StoreTest {
protected:
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();
    std::vector<DocumentNotification> shown;

    RepricingTest()
    {
        // Each notification is copied into `shown`, so a test can check how many there were and
        // what they said.
        ctx->Provide(std::make_shared<DocumentNotifier>([this](const DocumentNotification& n) { shown.push_back(n); }));
    }

    std::shared_ptr<Item> StoredItem(const QString& no, const std::vector<std::shared_ptr<PriceListLine>>& prices)
    {
        auto item = std::make_shared<Item>();
        item->Id = no;
        item->No = no;
        item->BaseUoM = QStringLiteral("PCS");
        item->VatProdPostingGroup = QStringLiteral("NORMAL");
        db->Write([&] {
            // The prices are written before the item, in the same transaction, and the item's list
            // refers to the stored objects. AddOrUpdate also accepts a price whose Id is already
            // there.
            for (const auto& price : prices) item->SalesPrices.emplace_back(db->AddOrUpdate(price));
            item = db->Add(item);
        });
        return item;
    }
    // An entry valid for all customers. "Price" entries bring the unit price and "Discount"
    // entries the line discount, so an item with both needs two of them.
    static std::shared_ptr<PriceListLine> Price(const QString& id, const QString& itemNo, const char* amountType,
                                                double unitPrice, double lineDiscount)
    {
        auto line = std::make_shared<PriceListLine>();
        line->Id = id;
        line->sourceType = QStringLiteral("All Customers");
        line->sourceNo = QStringLiteral("");
        line->amountType = QString::fromUtf8(amountType);
        line->assetType = QStringLiteral("Item");
        line->assetNo = itemNo;
        line->unitofMeasureCode = QStringLiteral("PCS");
        line->unitPrice = unitPrice;
        line->lineDiscountPercent = lineDiscount;
        line->allowLineDiscount = true;
        return line;
    }
    // The rate for this business group together with NORMAL. The group also serves as Id, so a
    // test can have one rate per group.
    void Vat(const QString& business, double rate)
    {
        auto setup = std::make_shared<VATPostingSetup>();
        setup->Id = business;
        setup->VatBusPostingGroup = business;
        setup->VatProdPostingGroup = QStringLiteral("NORMAL");
        setup->VatPercentage = rate;
        db->Write([&] { db->Add(setup); });
    }
};

} // namespace

TEST_F(RepricingTest, LinesWithAndWithoutAPriceListLine)
{
    Vat(QStringLiteral("NATIONAL"), 20);
    Vat(QStringLiteral("EXPORT"), 0);
    // One entry gives the price, the other the 10 % discount. 10.125 has three decimals so that it
    // shows whether the price was rounded.
    auto priced = StoredItem(QStringLiteral("I1"),
                             {Price(QStringLiteral("p"), QStringLiteral("I1"), "Price", 10.125, 0),
                              Price(QStringLiteral("d"), QStringLiteral("I1"), "Discount", 0, 10)});
    auto unpriced = StoredItem(QStringLiteral("I2"), {});

    auto ticket = std::make_shared<CashRegisterReceiptHeader>();
    db->Write([&] {
        ticket = db->Add(ticket);
        ticket->VatBusinessPostingGroup = QStringLiteral("NATIONAL");
        for (const auto& item : {priced, unpriced}) {
            auto line = ticket->CreateLine();
            // Computed before the line is added, so the first gets 10000 and the second 20000.
            line->SetLineNo(int(ticket->Lines.size() + 1) * 10000);
            line->SetType(ReceiptLineTypeTexts::Item);
            line->SetItem(item);
            line->SetQuantity(2);
            line->SetUnit_of_Measure_Code(QStringLiteral("PCS"));
            line->SetUnitPrice(7);
            line->SetDiscount(Amount(1)); // a manual discount, replaced by the lookup
            ticket->AddReceiptLine(line);
        }
    });
    CashRegisterReceiptHeader::SetCurrentTicket(ticket);

    struct Case {
        const char* vatGroup;
        double rate, unitPrice;
    };
    // With a positive rate the list's price is taken as it is, with none it is rounded.
    for (const Case& c : {Case{"NATIONAL", 20, 10.125}, Case{"EXPORT", 0, 10.13}}) {
        SCOPED_TRACE(c.vatGroup);
        // Only the group of the ticket changes between the two passes; the lines must get their
        // new rate from the posting setup during the repricing.
        db->Write([&] { ticket->VatBusinessPostingGroup = QString::fromUtf8(c.vatGroup); });
        shown.clear();
        CashRegisterReceiptHeader::UpdatePriceAndDiscount(*ticket);
        const auto lines = ticket->GetNonDeletedLines();
        EXPECT_EQ(lines[0]->VATPourcentage, c.rate);
        // An ASSERT, because the next check reads through this pointer and must not run when it is
        // null.
        ASSERT_TRUE(lines[0]->SalesPrice);
        EXPECT_EQ(lines[0]->SalesPrice->Id, "p");
        EXPECT_DOUBLE_EQ(lines[0]->UnitPrice, c.unitPrice);
        EXPECT_EQ(static_cast<IReceiptLine&>(*lines[0]).Discount(), Percent(10));
        // The discount is taken off the unit price, unrounded, before multiplying: (10.125 -
        // 1.0125) * 2 = 18.225, and (10.13 - 1.013) * 2 = 18.234 in the second pass.
        EXPECT_DOUBLE_EQ(lines[0]->Amount, (c.unitPrice - 0.1 * c.unitPrice) * 2);
        // Without a price-list line the unit price stays and the discount becomes none.
        EXPECT_EQ(lines[1]->VATPourcentage, c.rate);
        EXPECT_FALSE(lines[1]->SalesPrice);
        EXPECT_EQ(lines[1]->UnitPrice, 7);
        EXPECT_EQ(static_cast<IReceiptLine&>(*lines[1]).Discount(), Discount());
        // 7 * 2 without the manual discount of 1, which is gone although no price was found for
        // this item.
        EXPECT_EQ(lines[1]->Amount, 14);
        // One notification for the whole ticket, not one per line; `shown` was emptied before the
        // call, so the earlier pass doesn't count.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].content, "Les prix et remises ont été recalculées.");
        EXPECT_EQ(shown[0].buttonText, "Fermer");
        EXPECT_EQ(shown[0].durationMs, 5000);
    }
    // The next computation replaces the interim amount by the line formula.
    ticket->UpdateAmounts();
    // The second pass left the price at 10.13. The line formula multiplies first and rounds the
    // discount to three decimals: 20.26 - 2.026 = 18.234.
    EXPECT_DOUBLE_EQ(ticket->GetNonDeletedLines()[0]->Amount, 10.13 * 2 - RoundHalfAwayFromZero(0.1 * 10.13 * 2, 3));
}

TEST_F(RepricingTest, NoLinesNoNotificationAndNeverInsideATransaction)
{
    auto quote = std::make_shared<DraftReceipt>();
    db->Write([&] { quote = db->Add(quote); });
    // Without lines nothing is repriced, so the salesperson gets no message.
    AmountEngine::UpdatePriceAndDiscount(*quote);
    EXPECT_TRUE(shown.empty());
    // Unlike UpdateAmounts, which joins an open write, repricing refuses to run inside one. A
    // caller has to finish its own transaction first.
    EXPECT_THROW(db->Write([&] { AmountEngine::UpdatePriceAndDiscount(*quote); }), TransactionStateError);
}
