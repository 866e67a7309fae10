// The line formulas and texts of ticket and quote lines, the discount's display forms, and the
// two ways to reach a document's lines (the ordered Lines list, the lines' ReceiptNo), on the
// shared handle of a real store file.

#include "CashRegisterReceiptHeader.h"
#include "DraftReceipt.h"
#include "StoreTestFixture.h"

#include <cmath>

namespace {

// The inputs come first, then the expected answers. amount is without VAT, while discountAmount
// and asAmount include it. asPercent and asAmount give the same discount both ways, however it was
// entered.
struct LineCase {
    const char* name;
    double unitPrice, quantity, vat;
    Discount discount;
    double amount, vatAmount, amountInclVat, discountAmount, asPercent, asAmount;
};

// Both line kinds run the same formulas.
template <class L>
void CheckLine(const LineCase& c)
{
    SCOPED_TRACE(c.name);
    L line;
    // The checks go through the interface because the line classes have fields with the same
    // names, such as Amount and UnitPrice, and these hide the accessor functions.
    IReceiptLine& view = line;
    view.SetType(ReceiptLineTypeTexts::Item);
    view.SetUnitPrice(c.unitPrice);
    view.SetQuantity(c.quantity);
    view.SetVATPourcentage(c.vat);
    view.SetDiscount(c.discount);
    // Has to follow the setters, since it derives the amount from the values they put in.
    view.UpdateAmount();
    EXPECT_DOUBLE_EQ(view.Amount(), c.amount);
    EXPECT_DOUBLE_EQ(view.VATAmount(), c.vatAmount);
    EXPECT_DOUBLE_EQ(view.AmountInclVAT(), c.amountInclVat);
    EXPECT_DOUBLE_EQ(view.DiscountAmount(), c.discountAmount);
    EXPECT_DOUBLE_EQ(view.GetLineDiscountValueWithType(DiscountTypes::percent), c.asPercent);
    EXPECT_DOUBLE_EQ(view.GetLineDiscountValueWithType(DiscountTypes::amount), c.asAmount);
}

// A default-constructed Discount stands for no discount.
const Discount kNone{};
Discount Percent(double v)
{
    return {int(DiscountTypes::percent), v};
}
Discount Amount(double v)
{
    return {int(DiscountTypes::amount), v};
}

} // namespace

TEST(ReceiptLineTest, LineFormulas)
{
    // 10 x 3 less 10 percent is 27 net; VAT of 5.40 makes 32.40, and the discount with VAT is
    // 3.60. An amount discount is entered with VAT: 5 off at 20 percent takes 5 / 1.2 = 4.1667
    // from the net 10, leaving 5.8333, or 7.00 with VAT, and equals 41.67 percent. 15 percent of
    // 3.33 is 0.4995, rounded to 0.5 before it is subtracted. The net amount keeps its decimals
    // (0.125), while the total with VAT is rounded to cents (0.13).
    const LineCase cases[] = {
        {"10 x 3 at 20 % with 10 % off", 10, 3, 20, Percent(10), 27, 5.4, 32.40, 3.60, 10, 3.6},
        {"10 x 1 at 20 % with 5 off", 10, 1, 20, Amount(5), 10 - 5 / 1.2, (10 - 5 / 1.2) * 0.2, 7.00, 5.00, 41.67, 5},
        {"the percent discount is rounded to 3 decimals", 3.33, 1, 0, Percent(15), 3.33 - 0.5, 0, 2.83, 0.5, 15, 0.5},
        {"the sign of a percentage is ignored", 10, 3, 20, Percent(-10), 27, 5.4, 32.40, 3.60, -10, 3.6},
        {"a negative amount discount raises the amount", 10, 1, 0, Amount(-2), 12, 0, 12, -2, -20, -2},
        {"half away from zero", 0.125, 1, 0, kNone, 0.125, 0, 0.13, 0, 0, 0},
        {"half away from zero below 0", 0.125, -1, 0, kNone, -0.125, 0, -0.13, 0, 0, 0},
        // 1.005 is 1.00499999999999989... in binary: the rounding works on the double.
        {"binary halves", 1.005, 1, 0, kNone, 1.005, 0, 1.00, 0, 0, 0},
        {"a negative rate gives no VAT", 10, 1, -5, kNone, 10, 0, 10, 0, 0, 0},
    };
    // The same table runs on ticket lines and quote lines, so a formula changed for one kind alone
    // fails here.
    for (const auto& c : cases) {
        CheckLine<CashRegisterReceiptLine>(c);
        CheckLine<DraftReceiptLine>(c);
    }
}

TEST(ReceiptLineTest, AmountFromServerData)
{
    CashRegisterReceiptLine line;
    line.UnitPrice = 12; // including VAT
    line.VATPourcentage = 20;
    line.Quantity = 2;
    line.DiscountType = int(DiscountTypes::percent);
    line.DiscountValue = 10;
    // Takes the VAT out first and writes the net price back into UnitPrice: 12 / 1.2 = 10. The
    // amount then follows from it: 10 x 2 less 10 percent is 18.
    line.UpdateAmountHistory();
    EXPECT_DOUBLE_EQ(line.UnitPrice, 10);
    EXPECT_DOUBLE_EQ(line.Amount, 18);
}

TEST(ReceiptLineTest, SubtotalLineTakesItsSectionsVat)
{
    DraftReceiptLine line;
    line.Type = ReceiptLineTypeTexts::Subtotal;
    line.VATPourcentage = 20;
    line.Amount = 8;
    // A subtotal adds this VAT to its Amount and leaves its own rate aside: 8 + 0.555 is rounded
    // to 8.56, where 20 percent of 8 would have led to 9.60.
    line.SubTotalVATAmount = 0.555;
    EXPECT_DOUBLE_EQ(static_cast<IReceiptLine&>(line).AmountInclVAT(), 8.56);
}

TEST(ReceiptLineTest, DisplayTexts)
{
    CashRegisterReceiptLine line;
    line.Type = ReceiptLineTypeTexts::Item;
    line.UnitPrice = 10;
    line.Quantity = 3;
    line.VATPourcentage = 20;
    line.Unit_of_Measure_Code = QStringLiteral("PCS");
    EXPECT_EQ(line.DiscountAmountStr(), "");
    line.DiscountType = int(DiscountTypes::percent);
    line.DiscountValue = 10;
    // Run after the discount is set and before the texts are read, so that the amounts behind them
    // include the discount.
    line.UpdateAmount();
    // The discount is shown as a negative amount with VAT: 10 percent of 36 is 3.60.
    EXPECT_EQ(line.DiscountAmountStr(), Tools::FormatToMonetary(-3.6));
    EXPECT_EQ(line.AmountString(), Tools::FormatToMonetary(30)); // before discount, net
    EXPECT_EQ(line.AmountInclVATString(), Tools::FormatToMonetary(32.4));
    // This text includes VAT but not the discount: 10 x 1.2 = 12 a piece and 36 for three,
    // although the line comes to 32.40.
    EXPECT_EQ(line.LineDesc(), "3 x " + Tools::FormatToMonetary(12) + " = " + Tools::FormatToMonetary(36));
    EXPECT_EQ(line.Unit_of_Measure_CodeAndVATPourc(), "PCS / TVA 20%");
    // No item: not recognised and struck through.
    EXPECT_EQ(line.LineItemDescTooltip(), "Article non reconnu");
    EXPECT_EQ(line.TextDecoration(), "Strikethrough");
    EXPECT_EQ(line.BackgroundColor(), "OddLineColor");
    auto item = std::make_shared<Item>();
    item->Description = QStringLiteral("Pain");
    line.Item = item;
    EXPECT_EQ(line.LineItemDesc(), "Pain");
    EXPECT_EQ(line.TextDecoration(), "None");
    // The deleted flag wins over the item: the text is struck through again, and the colour and
    // background image change with it.
    line.IsDeleted = true;
    EXPECT_EQ(line.TextDecoration(), "Strikethrough");
    EXPECT_EQ(line.BackgroundColor(), "DeletedSalesLineColor");
    EXPECT_EQ(line.BackgroundLink(), "../../Assets/Deleted.png");
    // A quote line has no stored deleted mark: its flag changes nothing of its look.
    DraftReceiptLine quoteLine;
    // The quote line gets an item first, because a missing item would strike the text through by
    // itself and hide what is tested.
    quoteLine.Item = item;
    quoteLine.IsDeleted = true;
    EXPECT_EQ(quoteLine.TextDecoration(), "None");
    EXPECT_EQ(quoteLine.BackgroundColor(), "OddLineColor");
}

TEST(ReceiptLineTest, DiscountDisplayForms)
{
    EXPECT_EQ(Discount().DiscountString(), "");
    EXPECT_EQ(Discount().ToString(), "");
    EXPECT_EQ(Percent(10).DiscountString(), Tools::FormatToDiscountPercentage(10));
    EXPECT_EQ(Percent(10).ToString(), Tools::FormatToDiscountPercentage(10));
    // The absolute value in one form, the value as stored in the other.
    EXPECT_EQ(Percent(-10).DiscountString(), Tools::FormatToDiscountPercentage(10));
    EXPECT_EQ(Percent(-10).ToString(), Tools::FormatToDiscountPercentage(-10));
    // The discount's type picks the format: an amount goes through the monetary form, a percentage
    // through the percent form.
    EXPECT_EQ(Amount(5).DiscountString(), Tools::FormatToDiscountMonetary(5));
}

TEST(ReceiptLineTest, NewLinesHaveTheirOwnKeyAndNoDiscount)
{
    // These lines are plain objects outside any store. The key, a GUID text of 36 characters, is
    // made at construction and so exists before a line is stored.
    CashRegisterReceiptLine a, b;
    EXPECT_EQ(a.Id.size(), 36);
    EXPECT_NE(a.Id, b.Id);
    EXPECT_EQ(static_cast<IReceiptLine&>(a).Discount(), Discount());
    // A copy copies the discount's values: changing one leaves the other.
    CashRegisterReceiptLine copy = a;
    copy.DiscountValue = 5;
    EXPECT_EQ(a.DiscountValue, 0);
}

class DocumentLinesTest : public StoreTest {
protected:
    // Initialised while the fixture is constructed, after its StoreTest base and before SetUp. The
    // reopening test assigns a new handle to it.
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();

    template <class Doc>
    std::shared_ptr<Doc> Stored(const std::vector<std::pair<int, QString>>& lines)
    {
        // Works for tickets and quotes alike, because CreateLine lets the document choose its own
        // line kind. The lines are added in the order given, unsorted, and in one write with the
        // document, since AddReceiptLine needs an open transaction.
        auto doc = std::make_shared<Doc>();
        db->Write([&] {
            doc = db->Add(doc);
            for (const auto& [no, type] : lines) {
                auto line = doc->CreateLine();
                line->SetLineNo(no);
                line->SetType(type);
                doc->AddReceiptLine(line);
            }
        });
        return doc;
    }
};

TEST_F(DocumentLinesTest, LinesAreListedAndLinkedByNumber)
{
    auto ticket = Stored<CashRegisterReceiptHeader>({{30000, ReceiptLineTypeTexts::Item},
                                                     {10000, ReceiptLineTypeTexts::Item},
                                                     {20000, ReceiptLineTypeTexts::Item}});
    ASSERT_EQ(ticket->Lines.size(), 3u);
    db->Write([&] { ticket->Lines[1]->IsDeleted = true; });
    // SalesLines: ascending LineNo, the deleted line left out; a new list at every read.
    std::vector<int> numbers;
    for (const auto& line : ticket->SalesLines()) numbers.push_back(line->LineNo());
    EXPECT_EQ(numbers, (std::vector<int>{20000, 30000}));
    {
        auto first = ticket->SalesLines();
        first.push_back(ticket->CreateLine());
        EXPECT_EQ(ticket->SalesLines().size(), 2u);
    }
    // Every line of the list carries the ticket's number, and the query by number finds them.
    using Store::Field;
    EXPECT_EQ(
        db->All<CashRegisterReceiptLine>().Where(Field(&CashRegisterReceiptLine::ReceiptNo) == ticket->No).Count(), 3u);

    // Outside a transaction AddReceiptLine does nothing.
    ticket->AddReceiptLine(ticket->CreateLine());
    EXPECT_EQ(ticket->Lines.size(), 3u);
    EXPECT_EQ(db->All<CashRegisterReceiptLine>().Count(), 3u);

    // A line removed leaves the list in the same write.
    ticket->SalesLines().front()->Delete();
    // The line removed was 20000, the first one SalesLines gives. Unlike the IsDeleted flag,
    // Delete takes the row out of the store; 30000 and the flagged 10000 remain.
    EXPECT_EQ(ticket->Lines.size(), 2u);
    EXPECT_EQ(db->All<CashRegisterReceiptLine>().Count(), 2u);

    // A new number is carried to every line.
    db->Write([&] {
        // Both steps belong in one write: RelinkLines carries the new No to the lines' ReceiptNo,
        // the flagged line included, so no commit holds lines under the old number.
        ticket->No = QStringLiteral("T0001");
        ticket->RelinkLines();
    });
    EXPECT_EQ(db->All<CashRegisterReceiptLine>().Where(Field(&CashRegisterReceiptLine::ReceiptNo) == "T0001").Count(),
              2u);

    // Reopened, the ticket finds its lines through its list, in their order.
    const QString id = ticket->Id;
    ticket.reset();
    db = ORCRealmConfig::ReopenRealm();
    auto reread = db->Find<CashRegisterReceiptHeader>(id);
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->GetNonDeletedLines().size(), 1u);
    EXPECT_EQ(reread->GetNonDeletedLines().front()->LineNo, 30000);
    EXPECT_EQ(reread->Lines.size(), 2u);
}

TEST_F(DocumentLinesTest, DeleteRefusesAnOpenTransaction)
{
    auto quote = Stored<DraftReceipt>({{10000, ReceiptLineTypeTexts::Item}});
    auto line = quote->SalesLines().front();
    // Delete makes its own write, so it throws when called inside an open one. The exception also
    // leaves the outer write, and the line stays.
    EXPECT_THROW(db->Write([&] { line->Delete(); }), TransactionStateError);
    EXPECT_EQ(quote->Lines.size(), 1u);
}

TEST_F(DocumentLinesTest, SubtotalsUnderALineOfTheCurrentDocument)
{
    auto ticket = Stored<CashRegisterReceiptHeader>({{10000, ReceiptLineTypeTexts::Item},
                                                     {20000, ReceiptLineTypeTexts::Comment},
                                                     {30000, ReceiptLineTypeTexts::Subtotal},
                                                     {40000, ReceiptLineTypeTexts::Item}});
    auto other = Stored<CashRegisterReceiptHeader>(
        {{10000, ReceiptLineTypeTexts::Item}, {50000, ReceiptLineTypeTexts::Subtotal}});
    auto quote = Stored<DraftReceipt>({{10000, ReceiptLineTypeTexts::Item}, {20000, ReceiptLineTypeTexts::Subtotal}});
    // In LineNo order these are an item, a comment, the subtotal at 30000 and an item at 40000.
    // HasSubtotalsUnder looks for a subtotal with a higher number in the current document.
    const auto lines = ticket->SalesLines();
    // No current ticket: no sub-total below anything.
    EXPECT_FALSE(lines[0]->HasSubtotalsUnder());
    CashRegisterReceiptHeader::SetCurrentTicket(ticket);
    EXPECT_TRUE(lines[0]->HasSubtotalsUnder());
    EXPECT_TRUE(lines[1]->HasSubtotalsUnder());
    // The subtotal at 30000 does not count as lying under itself.
    EXPECT_FALSE(lines[2]->HasSubtotalsUnder());
    // The other ticket's sub-total at 50000 does not count; nor does the quote's.
    EXPECT_FALSE(lines[3]->HasSubtotalsUnder());
    // A ticket line asks the current ticket, whatever document it belongs to.
    EXPECT_TRUE(other->SalesLines()[0]->HasSubtotalsUnder());
    // Switching the current ticket changes the answer for lines of the former one: 40000 now has
    // the subtotal at 50000 below it.
    CashRegisterReceiptHeader::SetCurrentTicket(other);
    EXPECT_TRUE(lines[3]->HasSubtotalsUnder());
    // Quote lines ask the current quote.
    const auto quoteLines = quote->SalesLines();
    // The current ticket and the current quote are held apart: a ticket is current here, and the
    // quote's line still finds no subtotal.
    EXPECT_FALSE(quoteLines[0]->HasSubtotalsUnder());
    DraftReceipt::SetCurrentTicket(quote);
    EXPECT_TRUE(quoteLines[0]->HasSubtotalsUnder());
}

TEST(ReceiptDocumentTest, TextsAndWhatEachKindRefuses)
{
    CashRegisterReceiptHeader ticket;
    IReceipt& t = ticket;
    EXPECT_EQ(ticket.No, ticket.Id);
    EXPECT_EQ(t.ListEntryNo(), "");
    EXPECT_EQ(ticket.StateString(), "En cours");
    EXPECT_EQ(t.VisibilityDeleteAllowed(), Visibility::Visible);
    EXPECT_EQ(ticket.VisibilityCrMemoCancellation(), Visibility::Collapsed);
    // A ticket not yet posted answers with the first day of year 1, which is a valid QDateTime, so
    // a null check does not reveal the missing posting.
    EXPECT_EQ(t.PostingDateTime(), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(t.VATPourcStr(), "Total TVA :");
    EXPECT_EQ(t.ContactNameString(), "");
    t.SetDiscount(Percent(10));
    EXPECT_EQ(t.DiscountStr(), "-10 %");
    EXPECT_EQ(t.InvoiceDiscountAmountInclVatDesc(), "Dont remise ticket (-10 %) :");
    // Replaces the percentage as a whole, type and value, and the text changes from percent to
    // money.
    t.SetDiscount(Amount(5));
    EXPECT_EQ(t.DiscountStr(), Tools::FormatToMonetary(-5));
    t.SetInvoiceDiscountAmountIncludingVat(5);
    EXPECT_EQ(t.InvoiceDiscountAmountInclVatStr(), Tools::FormatToMonetary(-5));
    t.SetTotalWeight(1.25);
    EXPECT_EQ(t.WeightString(), Tools::FormatToWeight(1.25));
    // A negative total is shown as well, so the visibility must not be tied to totals above zero.
    t.SetTotalDRMItems(-2); // returned bottles
    EXPECT_EQ(t.TotalDRMItemsVisibility(), Visibility::Visible);
    // The interface is wider than either kind. A ticket throws NotImplementedError for these four,
    // and a quote throws InvalidOperationError for the posting time and the amount left to pay, so
    // a caller holding an IReceipt has to know the kind before asking.
    EXPECT_THROW(t.ReceiptType(), NotImplementedError);
    EXPECT_THROW(t.lastsync(), NotImplementedError);
    EXPECT_THROW(t.DocumentDateTime(), NotImplementedError);
    EXPECT_THROW(t.DocumentDateStr(), NotImplementedError);
    // A No that differs from the Id is what makes the list show a number. Validated is separate:
    // it changes the state text and hides the deletion.
    ticket.No = QStringLiteral("T0001");
    ticket.Validated = true;
    EXPECT_EQ(t.ListEntryNo(), "T0001");
    EXPECT_TRUE(t.Validated());
    EXPECT_EQ(ticket.StateString(), "Validé");
    EXPECT_EQ(t.VisibilityDeleteAllowed(), Visibility::Collapsed);

    DraftReceipt quote;
    IReceipt& q = quote;
    EXPECT_EQ(q.ReceiptType(), "Quote");
    EXPECT_FALSE(q.Validated());
    EXPECT_EQ(q.VisibilityDeleteAllowed(), Visibility::Visible);
    EXPECT_THROW(q.PostingDateTime(), InvalidOperationError);
    EXPECT_THROW(q.LeftToPay(), InvalidOperationError);
    // The date and hour texts use local time, in winter one hour ahead of UTC, so 22:30 is shown
    // as 23:30 on the same day.
    quote.DocumentDateTime = QDateTime(QDate(2026, 3, 1), QTime(22, 30), Qt::UTC); // 23:30 in Paris
    EXPECT_EQ(q.DocumentDateStr(), "01/03/2026");
    EXPECT_EQ(q.SmallDateString(), "01/03");
    EXPECT_EQ(q.HourString(), "23:30");
    EXPECT_EQ(quote.ListCashRegisterCode(), "");
}

TEST(ReceiptDocumentTest, CopiesTakeTheValuesNotTheSubscribers)
{
    CashRegisterReceiptHeader ticket;
    int calls = 0;
    ticket.AddContactChangedHandler([&](IReceipt&, const ContactChangedEventArgs&) { ++calls; });
    ticket.SetDiscount(Percent(10));
    CashRegisterReceiptHeader copy = ticket;
    copy.DiscountValue = 20;
    EXPECT_EQ(ticket.DiscountValue, 10);
    // RaiseContactChanged returns whether there was a subscriber. The copy took the discount but
    // not the handler, so it returns false and calls is raised by the original alone.
    EXPECT_FALSE(copy.RaiseContactChanged());
    EXPECT_TRUE(ticket.RaiseContactChanged());
    EXPECT_EQ(calls, 1);
}

TEST_F(DocumentLinesTest, LineToMergeInto)
{
    auto item = std::make_shared<Item>();
    item->Id = item->No = QStringLiteral("I1");
    auto other = std::make_shared<Item>();
    other->Id = other->No = QStringLiteral("I2");
    auto quote = std::make_shared<DraftReceipt>();
    db->Write([&] {
        quote = db->Add(quote);
        int no = 0;
        for (const auto& [article, uom] : {std::pair(item, "U1"), std::pair(item, "U2"), std::pair(other, "U1")}) {
            auto line = quote->CreateLine();
            line->SetLineNo(no += 10000);
            line->SetType(ReceiptLineTypeTexts::Item);
            line->SetItem(article);
            line->SetUnit_of_Measure_Code(QString::fromUtf8(uom));
            quote->AddReceiptLine(line);
        }
    });
    const IReceipt& q = *quote;
    EXPECT_EQ(q.FindArticleLine(*item, QStringLiteral("U1"))->LineNo(), 10000);
    EXPECT_EQ(q.FindArticleLine(*item, QStringLiteral("U2"))->LineNo(), 20000);
    // An article present in other units gives null for a unit it does not have, not a line of
    // another unit.
    EXPECT_EQ(q.FindArticleLine(*item, QStringLiteral("U3")), nullptr);
    EXPECT_EQ(q.FindArticleLine(*item, QStringLiteral(""))->LineNo(), 20000);
    // A null unit leaves the unit out of the search, so I2 is found although its line carries U1.
    EXPECT_EQ(q.FindArticleLine(*other, QString())->LineNo(), 30000);
}
