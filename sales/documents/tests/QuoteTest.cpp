// Quotes on a real store file: a new quote at the till, the contact change, the marking of a
// changed quote for sending (edits at the till, downloads and server answers), the local
// deletion, and what contacts and price lines ask of quotes.

#include "CashRegister.h"
#include "Dimension.h"
#include "DocumentSupport.h"
#include "DraftReceipt.h"
#include "Fakes.h"
#include "PriceListLine.h"
#include "ReferenceTables.h"
#include "SalesPerson.h"
#include "StoreTestFixture.h"
#include "TicketServices.h"

namespace {

// A July instant, so the till's local time is two hours ahead of UTC. ANewQuoteAtTheTill checks
// that offset; a winter date would give one hour instead.
const QDateTime kNow(QDate(2026, 7, 15), QTime(9, 30), Qt::UTC);

// The tests start from one selected register, two price groups and two stored contacts. The
// contacts are kept as the handles the store returned, so tests can compare them by pointer with
// what a quote holds.
class QuoteTest : public StoreTest {
protected:
    void SetUp() override
    {
        ctx.UseManualTime(kNow);
        db = ORCRealmConfig::realm();
        auto reg = std::make_shared<CashRegister>();
        reg->Id = QStringLiteral("R1");
        reg->Code = QStringLiteral("CAISSE01");
        reg->IsSelect = true;
        // Matches the No of the walk-in contact below. A new quote takes that contact with its
        // price group and its 5 percent discount.
        reg->defaultContactNo = QStringLiteral("DEF");
        reg->defaultPriceSource = QStringLiteral("Contact (else Default Contact)");
        reg->customerPriceGroups = QStringLiteral("RETAIL|VIP");
        auto walkIn = MakeContact("C-DEF", "DEF", "RETAIL", 5);
        auto vip = MakeContact("C-VIP", "CT1", "VIP", 12);
        db->Write([&] {
            db->Add(reg);
            for (const char* code : {"RETAIL", "VIP"}) {
                auto group = std::make_shared<CustomerPriceGroup>();
                group->Id = group->Code = QString::fromUtf8(code);
                db->Add(group);
            }
            walkIn = db->Add(walkIn);
            vip = db->Add(vip);
        });
        defaultContact = walkIn;
        customer = vip;
    }

    static std::shared_ptr<Contact> MakeContact(const char* id, const char* no, const char* priceGroup, double discount)
    {
        auto c = std::make_shared<Contact>();
        c->Id = QString::fromUtf8(id);
        c->No = QString::fromUtf8(no);
        c->CustomerPriceGroup = QString::fromUtf8(priceGroup);
        c->DefaultInvoiceDiscount = discount;
        return c;
    }

    // DraftReceipt::Create copies the code of the selected salesperson into the quote; when none
    // is stored, the quote's SalespersonCode stays null.
    void SignIn(const char* code)
    {
        auto person = std::make_shared<SalesPerson>();
        person->Id = QString::fromUtf8(code);
        person->Code = QString::fromUtf8(code);
        person->CashRegisterCode = QStringLiteral("CAISSE01");
        person->IsSelected = true;
        db->Write([&] { db->Add(person); });
    }

    // A stored quote as a download leaves it: not waiting to be sent.
    std::shared_ptr<DraftReceipt> Downloaded(const char* id, const char* no)
    {
        // Id and No are given apart because both serve as links: the quote is found and deleted by
        // Id, while its lines refer to it by No.
        auto quote = std::make_shared<DraftReceipt>();
        quote->Id = QString::fromUtf8(id);
        quote->No = QString::fromUtf8(no);
        quote->CashRegisterCode = QStringLiteral("CAISSE01");
        db->Write([&] { quote = db->Add(quote); });
        return quote;
    }

    // Callers run this inside db->Write, because AddReceiptLine needs an open transaction. The
    // static cast holds because a quote's CreateLine makes a DraftReceiptLine.
    std::shared_ptr<DraftReceiptLine> AddLine(DraftReceipt& quote, int lineNo)
    {
        auto line = std::static_pointer_cast<DraftReceiptLine>(quote.CreateLine());
        line->LineNo = lineNo;
        line->Type = ReceiptLineTypeTexts::Item;
        quote.AddReceiptLine(line);
        return line;
    }

    std::shared_ptr<Store::Database> db;
    std::shared_ptr<Contact> defaultContact, customer;
};

} // namespace

TEST_F(QuoteTest, ANewQuoteAtTheTill)
{
    // Must come before Create, which reads the signed-in salesperson at that moment.
    SignIn("SP1");
    const auto quote = DraftReceipt::Create(QStringLiteral("Quote"), true);
    ASSERT_TRUE(quote->IsManaged());
    EXPECT_EQ(db->Find<DraftReceipt>(quote->Id), quote);
    EXPECT_EQ(quote->Id.size(), 36);
    EXPECT_EQ(quote->No, quote->Id);
    EXPECT_EQ(quote->ListEntryNo(), "");
    EXPECT_EQ(quote->ReceiptType, "Quote");
    EXPECT_TRUE(quote->toPost);
    EXPECT_FALSE(quote->Validated());
    EXPECT_EQ(quote->CashRegisterCode, "CAISSE01");
    EXPECT_EQ(quote->SalespersonCode, "SP1");
    // QDateTime compares instants, so this check would pass with any offset; the offset itself is
    // checked on the next line.
    EXPECT_EQ(quote->DocumentDateTime, kNow);
    EXPECT_EQ(quote->DocumentDateTime.offsetFromUtc(), 2 * 3600); // the till's local offset
    EXPECT_EQ(quote->Contact.Shared(), defaultContact);
    EXPECT_EQ(quote->Discount(), (Discount{int(DiscountTypes::percent), 5}));
    EXPECT_EQ(quote->CustomerPriceGroup, "RETAIL");
    EXPECT_TRUE(quote->lastsync.isNull());
    EXPECT_EQ(DraftReceipt::CurrentTicket(), quote);

    // A second quote does not replace the current one; unstored, it is only an object.
    db->Write([&] { db->All<SalesPerson>().Remove(); });
    const auto second = DraftReceipt::Create(QStringLiteral("Quote"), false);
    EXPECT_FALSE(second->IsManaged());
    EXPECT_EQ(db->Find<DraftReceipt>(second->Id), nullptr);
    EXPECT_TRUE(second->SalespersonCode.isNull());
    EXPECT_EQ(DraftReceipt::CurrentTicket(), quote);

    // With no register left, Create throws instead of making a quote without a register code.
    db->Write([&] { db->All<CashRegister>().Remove(); });
    EXPECT_THROW(DraftReceipt::Create(QStringLiteral("Quote"), true), DraftReceiptError);
}

TEST_F(QuoteTest, ChangeContact)
{
    // Collects the customer number of each loyalty download that ChangeContact starts; the starter
    // provided here just records it.
    std::vector<QString> loyalty;
    ctx->Provide(std::make_shared<LoyaltyDownloadStarter>([&](const QString& no) { loyalty.push_back(no); }));
    db->Write([&] {
        // Both contacts get a customer number, so the missing download on the return to the
        // walk-in contact comes from its role as the default contact, not from an absent number.
        customer->CustomerNo = QStringLiteral("CU1");
        defaultContact->CustomerNo = QStringLiteral("CU0");
    });
    auto quote = DraftReceipt::Create(QStringLiteral("Quote"), true);
    // Create leaves the quote marked. Clearing toPost on its own does not count as an edit, so the
    // mark stays off although this quote is current, and the next ChangeContact can be seen to set
    // it.
    db->Write([&] { quote->toPost = false; });

    // Without applying: only the contact (and the mark).
    EXPECT_FALSE(quote->ChangeContact(customer->Id, false));
    EXPECT_EQ(quote->Contact.Shared(), customer);
    EXPECT_EQ(quote->CustomerPriceGroup, "RETAIL");
    EXPECT_EQ(quote->Discount().DiscountValue, 5);
    EXPECT_TRUE(quote->toPost);

    int heard = 0;
    // Subscribing goes along with a different result: ChangeContact returned false before there
    // was a handler, and returns true in the checked calls after it, with applying or without.
    quote->AddContactChangedHandler([&](IReceipt& sender, const ContactChangedEventArgs&) {
        EXPECT_EQ(&sender, quote.get());
        ++heard;
    });
    // The contact is already this customer, yet applying still raises the event, replaces RETAIL
    // and 5 percent by VIP and 12, and starts the download a second time.
    EXPECT_TRUE(quote->ChangeContact(customer->Id, true));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(quote->CustomerPriceGroup, "VIP");
    EXPECT_EQ(quote->Discount(), (Discount{int(DiscountTypes::percent), 12}));
    // Each change to the customer starts the loyalty download; back to the walk-in customer, none.
    EXPECT_EQ(loyalty, (std::vector<QString>{"CU1", "CU1"}));
    quote->ChangeContact(defaultContact->Id, false);
    EXPECT_EQ(loyalty.size(), 2u);

    // A key that names no contact leaves the quote without one.
    EXPECT_TRUE(quote->ChangeContact(QStringLiteral("nobody"), false));
    EXPECT_EQ(quote->Contact.Shared(), nullptr);
    // The second look after Refresh shows that the missing contact was committed, not just set on
    // the object.
    db->Refresh();
    EXPECT_EQ(quote->Contact.Shared(), nullptr);
}

TEST_F(QuoteTest, ACommittedChangeMarksTheQuoteOnlyWhenMadeAtTheTill)
{
    // Till stands for a plain db->Write and Download for DraftReceipt::WriteUnmarked; the body of
    // the write is the same for both.
    enum class Writer { Till, Download };
    struct Case {
        const char* name;
        bool current;      // a quote is open at the till
        bool currentOther; // ... and it is another quote
        Writer writer;
        bool waiting;    // the quote waits to be sent before the change
        bool onlyToPost; // the change sets toPost false and nothing else
        bool marked;
    };
    // A mark needs three things at once: a plain write, a quote open at the till, and a changed
    // field besides toPost. The open quote need not be the changed one, as the second case shows.
    const Case cases[] = {
        {"an edit at the till", true, false, Writer::Till, false, false, true},
        {"an edit of a quote that is not the current one", true, true, Writer::Till, false, false, true},
        {"no quote open", false, false, Writer::Till, false, false, false},
        {"setting toPost alone", true, false, Writer::Till, true, true, false},
        {"a download", true, false, Writer::Download, false, false, false},
        // The server numbered the quote and has it: its answer clears the mark and changes fields.
        {"a server answer", true, false, Writer::Download, true, false, false},
        {"a server answer written like an edit is marked again", true, false, Writer::Till, true, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        // The store is kept across the cases, so n gives fresh keys: Q1 and O1, then Q2 and O2.
        auto quote = Downloaded(qPrintable(QStringLiteral("Q%1").arg(n)), "DEV0001");
        auto other = Downloaded(qPrintable(QStringLiteral("O%1").arg(n)), "DEV0002");
        if (c.waiting) DraftReceipt::WriteUnmarked(*db, [&] { quote->toPost = true; });
        DraftReceipt::SetCurrentTicket(!c.current ? nullptr : c.currentOther ? other : quote);
        auto change = [&] {
            if (!c.onlyToPost) {
                quote->SetDiscount({int(DiscountTypes::percent), 10});
                quote->No = QStringLiteral("DEV0009");
                quote->lastsync = QStringLiteral("run");
            }
            // This does not settle the result, because the marking happens at the commit, after
            // the body has run. In the last case toPost goes from true to false here and is true
            // again once the write is done.
            quote->toPost = false;
        };
        if (c.writer == Writer::Till) db->Write(change);
        else DraftReceipt::WriteUnmarked(*db, change);
        EXPECT_EQ(quote->toPost, c.marked);
        // The untouched quote stays unmarked even where it is the current one: an edit marks the
        // quote that changed, not the one open at the till.
        EXPECT_FALSE(other->toPost);
        db->Refresh();
        EXPECT_EQ(quote->toPost, c.marked); // committed
    }
}

TEST_F(QuoteTest, TillEditsThatMarkAndTheLimitsOfAnUnmarkedWrite)
{
    auto quote = Downloaded("Q1", "DEV0001");
    // Without a current quote none of the plain writes below would mark anything.
    DraftReceipt::SetCurrentTicket(quote);

    // A line added and the totals recomputed: the quote waits to be sent.
    db->Write([&] { AddLine(*quote, 10000)->UnitPrice = 10; });
    EXPECT_TRUE(quote->toPost);
    DraftReceipt::WriteUnmarked(*db, [&] { quote->toPost = false; });
    // A change of a line alone is no change of the quote; its totals are.
    db->Write([&] { quote->Lines[0]->Quantity = 2; });
    EXPECT_FALSE(quote->toPost);
    // Runs outside db->Write and commits its own change. 10 x 2 without VAT or discount brings the
    // total to 20, and that new total marks the quote, which the line's quantity did not.
    quote->UpdateAmounts();
    EXPECT_DOUBLE_EQ(quote->TotalAmount, 20);
    EXPECT_TRUE(quote->toPost);

    // The pause ends with its write: the next edit marks again.
    DraftReceipt::WriteUnmarked(*db, [&] { quote->toPost = false; });
    db->Write([&] { quote->CustomerPriceGroup = QStringLiteral("VIP"); });
    EXPECT_TRUE(quote->toPost);

    // The marking is decided at the commit: an unmarked write cannot join an open one.
    db->Write([&] { EXPECT_THROW(DraftReceipt::WriteUnmarked(*db, [] {}), TransactionStateError); });
    // A failed unmarked write ends its pause too.
    DraftReceipt::WriteUnmarked(*db, [&] { quote->toPost = false; });
    // The exception reaches the caller and the write is rolled back, so the price group is still
    // VIP and not X.
    EXPECT_THROW(DraftReceipt::WriteUnmarked(*db,
                                             [&] {
                                                 quote->CustomerPriceGroup = QStringLiteral("X");
                                                 throw std::runtime_error("answer broken");
                                             }),
                 std::runtime_error);
    EXPECT_EQ(quote->CustomerPriceGroup, "VIP");
    // RETAIL differs from the stored VIP, so this plain write is a real change and has to mark the
    // quote again.
    db->Write([&] { quote->CustomerPriceGroup = QStringLiteral("RETAIL"); });
    EXPECT_TRUE(quote->toPost);
}

TEST_F(QuoteTest, DeleteDraftReceiptLocally)
{
    auto quote = Downloaded("Q1", "DEV0001");
    auto kept = Downloaded("Q2", "DEV0002");
    db->Write([&] {
        AddLine(*quote, 10000);
        AddLine(*quote, 20000);
        AddLine(*kept, 10000);
    });
    // Dimensions are tied to the quote's Id, lines to its No. The deletion has to follow both
    // links: Q1 loses its two lines under DEV0001 and its dimension under Q1.
    Dimension::CreateDimension(QStringLiteral("SHOP"), QStringLiteral("PARIS"), quote->Id);
    Dimension::CreateDimension(QStringLiteral("SHOP"), QStringLiteral("LYON"), kept->Id);

    // A key that names no quote is passed over without an exception, and both quotes stay.
    DraftReceipt::DeleteDraftReceiptLocally(QStringLiteral("unknown"));
    EXPECT_EQ(db->All<DraftReceipt>().Count(), 2u);

    DraftReceipt::DeleteDraftReceiptLocally(QStringLiteral("Q1"));
    EXPECT_EQ(db->Find<DraftReceipt>(QStringLiteral("Q1")), nullptr);
    const auto lines = db->All<DraftReceiptLine>().ToList();
    // An ASSERT, because the next line reads lines[0] and would be out of range if the deletion
    // had taken too much.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->ReceiptNo, "DEV0002");
    const auto dimensions = db->All<Dimension>().ToList();
    ASSERT_EQ(dimensions.size(), 1u);
    EXPECT_EQ(dimensions[0]->ReceiptId, "Q2");
    EXPECT_EQ(kept->Lines.size(), 1u);
}

TEST_F(QuoteTest, ListCashRegisterCode)
{
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("CAISSE02"), QStringLiteral("CAISSE02")},
    };
    for (const auto& [code, shown] : cases) {
        DraftReceipt quote;
        quote.CashRegisterCode = code;
        // QString's comparison treats null and empty as equal, so this check is what tells them
        // apart.
        EXPECT_FALSE(quote.ListCashRegisterCode().isNull());
        EXPECT_EQ(quote.ListCashRegisterCode(), shown);
    }
}

TEST_F(QuoteTest, WhatContactsAndPriceLinesAskOfQuotes)
{
    auto quote = Downloaded("Q1", "DEV0001");
    auto other = Downloaded("Q2", "DEV0002");
    auto local = MakeContact("local-key", "", "", 0);
    db->Write([&] {
        local = db->Add(local);
        quote->Contact = local;
        other->Contact = customer;
        auto fallback = std::make_shared<PriceListLine>();
        // The key is built from the item number: I1 gives UNITPRICE_I1, which FallbackLinesInUse
        // reports below. P1 is an ordinary key and is not reported.
        fallback->Id = PriceListLine::FallbackId(QStringLiteral("I1"));
        auto listed = std::make_shared<PriceListLine>();
        listed->Id = QStringLiteral("P1");
        AddLine(*quote, 10000)->SalesPrice = db->Add(fallback);
        AddLine(*other, 10000)->SalesPrice = db->Add(listed);
        // A line without a price line, which the search for used fallback lines has to pass over.
        AddLine(*other, 20000);
    });
    EXPECT_EQ(Contact::GetDraftReceiptContact(QStringLiteral("Q1")), local);
    EXPECT_EQ(Contact::GetDraftReceiptContact(QStringLiteral("nope")), nullptr);
    EXPECT_EQ(QuoteLinks::FallbackLinesInUse(), (std::set<QString>{QStringLiteral("UNITPRICE_I1")}));

    // The contact's server answer repoints the quotes with the tickets and marks none of them.
    DraftReceipt::SetCurrentTicket(quote);
    // A plain write that changes the contact of the current quote would normally mark it.
    // RepointDocuments avoids that while running in an open transaction, where WriteUnmarked would
    // throw.
    db->Write([&] { Contact::RepointDocuments(*db, local, customer); });
    EXPECT_EQ(quote->Contact.Shared(), customer);
    EXPECT_EQ(other->Contact.Shared(), customer);
    EXPECT_FALSE(quote->toPost);
    db->Refresh();
    EXPECT_EQ(quote->Contact.Shared(), customer);
    EXPECT_FALSE(quote->toPost);
}
