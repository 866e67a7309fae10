// Reading the rows of a query as links and stored values, without loading the records.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using Store::Field;

namespace {

class RowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Store::Database::Open(TestConfig(folder.File("rows.db")));
        db->Write([&] {
            auto tag = std::make_shared<Tag>();
            tag->Id = "t";
            struct Row {
                const char* id;
                const char* no;
                const char* description;
                int quantity;
                double price;
                bool blocked;
            };
            const Row rows[] = {
                {"1", "B", "Coca", 2, 1.5, false},
                {"2", "A", "", 3, 2.25, true},
                {"3", "C", nullptr, 1, 0, false},
                {"4", "D", "Eau", 4, 9, false},
            };
            for (const auto& r : rows) {
                auto p = std::make_shared<Product>();
                p->Id = r.id;
                p->No = r.no;
                if (r.description) p->Description = QString::fromUtf8(r.description);
                p->Quantity = r.quantity;
                p->Price = r.price;
                p->Blocked = r.blocked;
                p->ModifiedAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC);
                if (r.quantity == 2) p->MainTag = tag;
                db->Add(p);
            }
        });
    }
    TempFolder folder;
    std::shared_ptr<Store::Database> db;
};

TEST_F(RowsTest, RowsGiveLinksAndStoredValuesInTheQueryOrder)
{
    const auto rows = db->All<Product>()
                          .Where(Field(&Product::Quantity) <= 3)
                          .Rows(&Product::Description, &Product::Quantity, &Product::Price, &Product::Blocked,
                                &Product::ModifiedAt, &Product::MainTag);
    ASSERT_EQ(rows.Size(), 3u);
    EXPECT_EQ(rows.Width(), 6u);
    // Store order without an order: texts keep none apart from the empty text.
    EXPECT_EQ(rows.TextAt(0, 0), "Coca");
    EXPECT_FALSE(rows.TextAt(1, 0).isNull());
    EXPECT_TRUE(rows.TextAt(1, 0).isEmpty());
    EXPECT_TRUE(rows.TextAt(2, 0).isNull());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rows.ValueAt(2, 0)));
    EXPECT_EQ(std::get<std::int64_t>(rows.ValueAt(1, 1)), 3);
    EXPECT_EQ(std::get<double>(rows.ValueAt(1, 2)), 2.25);
    EXPECT_EQ(std::get<std::int64_t>(rows.ValueAt(1, 3)), 1);
    EXPECT_EQ(Store::FromValue<QDateTime>(rows.ValueAt(0, 4)), QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(rows.ValueAt(0, 5)));   // the linked row
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rows.ValueAt(1, 5)));

    // A link is the handle's live record once followed.
    const auto second = db->Find<Product>("2");
    EXPECT_EQ(rows.LinkAt(1).get(), second.get());
    EXPECT_EQ(rows.LinkAt(0)->Id, "1");
    EXPECT_TRUE(rows.LinkAt(2) == db->Find<Product>("3"));

    const auto ordered = db->All<Product>().OrderBy(&Product::No).Rows(&Product::No);
    QStringList numbers;
    for (std::size_t i = 0; i < ordered.Size(); ++i) numbers << ordered.TextAt(i, 0);
    EXPECT_EQ(numbers, (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(db->All<Product>().Where(Field(&Product::No) == QString("Z")).Rows(&Product::No).Size(), 0u);
    EXPECT_THROW(db->All<Product>().Rows(&Product::Tags), Store::StoreError);
}

TEST_F(RowsTest, InsideAWriteRowsSeeTheChangesOfLiveRecords)
{
    const auto first = db->Find<Product>("1");
    db->Write([&] {
        first->Description = "changed";   // a read field
        db->Find<Product>("4")->Blocked = true;   // a condition
        const auto rows = db->All<Product>().Where(Field(&Product::Blocked) == false).Rows(&Product::Description);
        ASSERT_EQ(rows.Size(), 2u);
        EXPECT_EQ(rows.TextAt(0, 0), "changed");
        EXPECT_EQ(rows.LinkAt(0).get(), first.get());
        EXPECT_EQ(rows.LinkAt(1)->Id, "3");
    });
}

} // namespace
