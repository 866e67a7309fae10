// Queries: filters, ordering, positions, maxima, removal, and case-folded text matching.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using Store::Field;

namespace {

// Runs queries over nine small products and one tag, which SetUp stores afresh in a temporary
// database file for each test. The tests compare the ids of matching records with lists worked out
// by hand from that table, so changing a row can shift expectations in several of them. Matching
// turns a condition into ids in store order, while ordered queries are passed to Ids. Later tests
// also change the data, removing records or writing through a second handle on the same file.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Store::Database::Open(TestConfig(folder.File("query.db")));
        db->Write([&] {
            // The tag is never passed to Add: adding a product that links to it must store it too,
            // since tests later look it up with Find.
            auto red = std::make_shared<Tag>();
            red->Id = "red";
            struct Row {
                const char* id;
                const char* no;
                const char* description;
                int quantity;
                double price;
                bool blocked;
            };
            const Row rows[] = {
                {"1", "B1", "Coca-Cola 33cl", 2, 1.5, false},
                {"2", "A2", "Coca-Cola 50cl", 2, 2.5, false},
                {"3", "A1", "Café crème", 1, 2.5, true},
                {"4", "C1", "CAFÉ NOIR", 3, 1.0, false},
                {"5", "D1", "Remise 10% spéciale", 1, 0.5, false},
                {"6", "D2", "Remise 100 spéciale", 1, 0.5, false},
                {"7", "E1", "code_promo [x]", 1, 4, false},
                {"8", "E2", "codeXpromo", 1, 4, false},
                {"9", "F1", nullptr, 0, 9, false},
            };
            for (const auto& r : rows) {
                auto p = std::make_shared<Product>();
                p->Id = r.id;
                p->No = r.no;
                // Record 9 keeps the default null QString, so that IsNull has exactly one match.
                if (r.description) p->Description = QString::fromUtf8(r.description);
                p->Quantity = r.quantity;
                p->Price = r.price;
                p->Blocked = r.blocked;
                // The quantity doubles as the day of January: record 4 gets the 3rd, the latest.
                // Record 9, with quantity 0, gets an invalid date that Max must not return.
                p->ModifiedAt = QDateTime(QDate(2024, 1, r.quantity), QTime(12, 0), Qt::UTC);
                if (r.quantity == 2) p->MainTag = red;
                if (r.quantity == 3) p->Tags = {red};
                db->Add(p);
            }
        });
    }
    std::vector<QString> Ids(const std::vector<std::shared_ptr<Product>>& v)
    {
        std::vector<QString> ids;
        for (const auto& p : v) ids.push_back(p->Id);
        return ids;
    }
    // No order is asked for, so the ids come in store order, here 1 to 9; expected lists must be
    // written that way.
    std::vector<QString> Matching(const Store::Cond& c) { return Ids(db->All<Product>().Where(c).ToList()); }
    using Ids_ = std::vector<QString>;

    // Declared before db and so destroyed after it: the fixture lets go of its handle before the
    // folder goes.
    TempFolder folder;
    std::shared_ptr<Store::Database> db;
};

TEST_F(QueryTest, FiltersOrderingAndPositions)
{
    auto unblocked = Field(&Product::Blocked) == false;
    EXPECT_EQ(Matching(unblocked && Field(&Product::Price) >= 2.5), Ids_({"2", "7", "8", "9"}));
    EXPECT_EQ(Matching(Field(&Product::No).In({"A1", "C1", "Z9"})), Ids_({"3", "4"}));
    EXPECT_EQ(Matching(Field(&Product::Quantity) == 3 || Field(&Product::No) == QString("A2")), Ids_({"2", "4"}));
    EXPECT_EQ(Matching(!(Field(&Product::Quantity) < 2)), Ids_({"1", "2", "4"}));
    EXPECT_EQ(Matching(Field(&Product::Description).IsNull()), Ids_({"9"}));
    // Several sort keys; equal keys keep store order.
    auto q = db->All<Product>().Where(Field(&Product::Quantity) >= 1);
    // Both calls change q itself: their results are dropped, yet the reads below are ordered. The
    // first key weighs most: 7 and 8 lead at 4, then 3 and 2 tie at 2.5 and No puts A1 before A2.
    q.OrderByDescending(&Product::Price).OrderBy(&Product::No);
    EXPECT_EQ(Ids(q.ToList()), Ids_({"7", "8", "3", "2", "1", "4", "5", "6"}));
    EXPECT_EQ(q.First()->Id, "7");
    EXPECT_EQ(q.At(3)->Id, "2");
    EXPECT_EQ(q.Count(), 8u);
    // Positions start at 0, so with eight matches 7 is the last valid one.
    EXPECT_THROW(q.At(8), Store::StoreError);
    EXPECT_EQ(db->All<Product>().Where(Field(&Product::No) == QString("none")).First(), nullptr);
    // Maximum of a field.
    EXPECT_EQ(db->All<Product>().Max(&Product::ModifiedAt), QDateTime(QDate(2024, 1, 3), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(db->All<Product>().Where(unblocked).Max(&Product::Price), 9.0);
    // No quantity is above 10: the maximum of no records is an empty optional, not 0.
    EXPECT_EQ(db->All<Product>().Where(Field(&Product::Quantity) > 10).Max(&Product::Price), std::nullopt);
    EXPECT_EQ(db->All<Product>().Max(&Product::No), QString("F1"));
}

TEST_F(QueryTest, FiltersOnLinksAndLists)
{
    auto red = db->Find<Tag>("red");
    EXPECT_EQ(Matching(Field(&Product::MainTag) == red), Ids_({"1", "2"}));
    EXPECT_EQ(Matching(Field(&Product::MainTag) == nullptr).size(), 7u);
    EXPECT_EQ(Matching(Field(&Product::MainTag).Matches(Field(&Tag::Id) == QString("red"))), Ids_({"1", "2"}));
    EXPECT_EQ(Matching(Field(&Product::Tags).Contains(red)), Ids_({"4"}));
    // The inner condition is tested on the listed tags; the capital R finds "red" because
    // StartsWith folds case.
    EXPECT_EQ(Matching(Field(&Product::Tags).Any(Field(&Tag::Id).StartsWith("R"))), Ids_({"4"}));
    EXPECT_EQ(Matching(Field(&Product::Tags).IsNull()).size(), 8u); // empty lists
    auto unstored = std::make_shared<Tag>();
    // A tag that was never stored must match nothing; were it treated as a null link, seven
    // records would come back.
    EXPECT_TRUE(Matching(Field(&Product::MainTag) == unstored).empty());
}

TEST_F(QueryTest, CaseFoldedStartsWithAndWildcards)
{
    struct Case {
        const char* pattern;
        Ids_ ids;
    };
    // Description keeps a folded copy; the same matches on a field without one (Gtin) below.
    const Case likes[] = {
        {"*coca*33*", {"1"}},
        {"*COCA*", {"1", "2"}},
        {"*café*", {"3", "4"}}, // é matches É
        {"*CAFÉ*", {"3", "4"}},
        {"*3?cl*", {"1"}},
        {"*?0cl", {"2"}},
        {"*10%*", {"5"}},                                // % is literal
        {"*code_promo*", {"7"}},                         // _ is literal
        {"*[x]*", {"7"}},                                // [ is literal
        {"*", {"1", "2", "3", "4", "5", "6", "7", "8"}}, // null never matches
        {"coca*", {"1", "2"}},
        {"*crème", {"3"}},
    };
    for (const auto& c : likes) {
        QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(Matching(Field(&Product::Description).Like(pattern)), c.ids) << c.pattern;
    }
    EXPECT_EQ(Matching(Field(&Product::Description).StartsWith(QString::fromUtf8("CAFÉ"))), Ids_({"3", "4"}));
    // Both Remise records begin with "remise 10"; the percent sign must be compared as itself, or
    // record 6 would match too.
    EXPECT_EQ(Matching(Field(&Product::Description).StartsWith("remise 10%")), Ids_({"5"}));
    EXPECT_TRUE(Matching(Field(&Product::Description).StartsWith("remise 10_")).empty());
    EXPECT_TRUE(Matching(Field(&Product::Description).StartsWith("*")).empty());          // literal in a prefix
    EXPECT_TRUE(Matching(Field(&Product::Description).StartsWith("remise 10?")).empty()); // so is '?'
    EXPECT_EQ(Matching(Field(&Product::No).StartsWith("a")), Ids_({"2", "3"}));

    // Gtin gets the same texts, null included, so the same cases apply. Assigning to the listed
    // records is enough: they are live, and the commit saves them.
    db->Write([&] {
        for (auto& p : db->All<Product>().ToList()) p->Gtin = p->Description;
    });
    for (const auto& c : likes) {
        QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(Matching(Field(&Product::Gtin).Like(pattern)), c.ids) << "unfolded field: " << c.pattern;
    }
}

TEST_F(QueryTest, RemovingAQueryAndAClass)
{
    auto blocked = db->Find<Product>("3");
    auto kept = db->Find<Product>("4");
    db->Write([&] {
        EXPECT_EQ(db->All<Product>().Where(Field(&Product::Blocked) == true || Field(&Product::Price) < 1).Remove(),
                  3u);
    });
    EXPECT_TRUE(blocked->IsRemoved());
    EXPECT_TRUE(kept->IsManaged());
    EXPECT_EQ(db->All<Product>().Count(), 6u);
    // Removing the tag must also clear what refers to it: record 1 loses its link and the held
    // record 4 its list entry, without a reload.
    db->Write([&] { EXPECT_EQ(db->RemoveAll<Tag>(), 1u); });
    EXPECT_FALSE(db->Find<Product>("1")->MainTag);
    EXPECT_TRUE(kept->Tags.empty());
    db->Write([&] { db->RemoveAll<Product>(); });
    EXPECT_EQ(db->All<Product>().Count(), 0u);
    EXPECT_TRUE(kept->IsRemoved());
}

} // namespace

TEST_F(QueryTest, AReadTransactionSeesOneStateOfTheFileAndLetsNoWriteStart)
{
    auto other = Store::Database::Open(TestConfig(folder.File("query.db")));
    {
        Store::ReadTransaction read(db);
        const auto first = db->All<Product>().Where(Field(&Product::No) == QStringLiteral("B1")).First();
        ASSERT_TRUE(first);
        // Another handle commits meanwhile: none of its transaction is seen inside the read.
        other->Write([&] {
            auto p = std::make_shared<Product>();
            p->Id = "10";
            p->No = "G1";
            other->Add(p);
            other->Find<Product>("2")->Quantity = 7;
        });
        EXPECT_EQ(db->All<Product>().Count(), 9u);
        EXPECT_EQ(db->Find<Product>("2")->Quantity, 2);
        // A record read twice on the handle is one object.
        EXPECT_EQ(db->Find<Product>("1"), first);
        EXPECT_EQ(first->MainTag.get(), db->Find<Tag>("red").get());
        EXPECT_THROW(db->Write([] {}), Store::StoreError);
    }
    // Leaving the block has ended the read, so the same handle now sees the commit: 9 + 1 records
    // and the new quantity.
    EXPECT_EQ(db->All<Product>().Count(), 10u);
    EXPECT_EQ(db->Find<Product>("2")->Quantity, 7);
    // Inside a write it adds nothing: the write's own changes are read.
    db->Write([&] {
        Store::ReadTransaction read(db);
        db->Find<Product>("1")->Quantity = 5;
        // The change is not committed yet, but the query counts it; no other record has quantity
        // 5.
        EXPECT_EQ(db->All<Product>().Where(Field(&Product::Quantity) == 5).Count(), 1u);
    });
    // The read opened inside the write did not hinder its commit, and the other handle sees it
    // without a Refresh.
    EXPECT_EQ(other->All<Product>().Where(Field(&Product::Quantity) == 5).Count(), 1u);
}
