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
                if (r.quantity >= 3) p->Tags = {tag, tag};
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
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(rows.ValueAt(0, 5))); // the linked row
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

    // Lists, also for a filtered query; a value column is no list.
    const auto tagged = db->All<Product>().Where(Field(&Product::Blocked) == false).Rows(&Product::Tags, &Product::No);
    ASSERT_EQ(tagged.Size(), 3u);
    EXPECT_TRUE(tagged.ListAt<Tag>(0, 0).empty());
    const auto tags = tagged.ListAt<Tag>(2, 0);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[1].get(), db->Find<Tag>("t").get());
    EXPECT_EQ(tagged.TextAt(2, 1), "D");
    EXPECT_THROW(tagged.ListAt<Tag>(0, 1), Store::StoreError);
}

TEST_F(RowsTest, InsideAWriteRowsSeeTheChangesOfLiveRecords)
{
    const auto first = db->Find<Product>("1");
    db->Write([&] {
        first->Description = "changed";         // a read field
        db->Find<Product>("4")->Blocked = true; // a condition
        const auto rows = db->All<Product>().Where(Field(&Product::Blocked) == false).Rows(&Product::Description);
        ASSERT_EQ(rows.Size(), 2u);
        EXPECT_EQ(rows.TextAt(0, 0), "changed");
        EXPECT_EQ(rows.LinkAt(0).get(), first.get());
        EXPECT_EQ(rows.LinkAt(1)->Id, "3");
    });
}

TEST_F(RowsTest, RowsReadAsideAreTheRowsOfTheHandle)
{
    db->Write([&] {
        auto aside = db->All<Product>()
                         .Where(Field(&Product::Quantity) <= 3)
                         .OrderBy(&Product::No)
                         .RowsAside(&Product::No, &Product::Description, &Product::Price, &Product::MainTag);
        const auto here = db->All<Product>()
                              .Where(Field(&Product::Quantity) <= 3)
                              .OrderBy(&Product::No)
                              .Rows(&Product::No, &Product::Description, &Product::Price, &Product::MainTag);
        const auto rows = aside.get();
        ASSERT_EQ(rows.Size(), here.Size());
        ASSERT_EQ(rows.Width(), here.Width());
        for (std::size_t i = 0; i < rows.Size(); ++i) {
            EXPECT_EQ(rows.LinkAt(i).get(), here.LinkAt(i).get()); // the handle's own records
            for (std::size_t c = 0; c < rows.Width(); ++c) EXPECT_EQ(rows.ValueAt(i, c), here.ValueAt(i, c));
        }
        EXPECT_TRUE(rows.TextAt(2, 1).isNull());
        EXPECT_THROW(db->All<Product>().RowsAside(&Product::Tags), Store::StoreError);
    });
    // Outside a write, or once the write has written (the other connection would not see it): refused.
    EXPECT_THROW(db->All<Product>().RowsAside(&Product::No), Store::StoreError);
    db->Write([&] {
        db->Find<Product>("1")->Description = "changed";
        EXPECT_THROW(db->All<Product>().RowsAside(&Product::Description), Store::StoreError);
    });
}

TEST_F(RowsTest, SetStoredWritesRowsThatAreNotLoadedAndChangesLiveRecords)
{
    const auto rows = db->All<Product>().OrderBy(&Product::No).Rows(&Product::No); // A B C D
    auto tag = Store::Link<Tag>(db->Find<Tag>("t"));
    db->Write([&] {
        db->SetStored(rows.LinkAt(0), &Product::Description, QString("Crème"));
        db->SetStored(rows.LinkAt(0), &Product::Tags, Store::List<Tag>{tag});
        db->SetStored(rows.LinkAt(3), &Product::Tags, Store::List<Tag>{});
        db->SetStored(rows.LinkAt(2), &Product::Price, 7.5);
    });
    auto other = Store::Database::Open(TestConfig(folder.File("rows.db")));
    EXPECT_EQ(other->Find<Product>("2")->Description, "Crème");
    EXPECT_EQ(other->All<Product>().Where(Field(&Product::Description).Like("CRÈ*")).Count(), 1u);
    ASSERT_EQ(other->Find<Product>("2")->Tags.size(), 1u);
    EXPECT_TRUE(other->Find<Product>("4")->Tags.empty());
    EXPECT_EQ(other->Find<Product>("3")->Price, 7.5);

    // A live record is changed in memory and saved at the commit; an error rolls back the rows.
    const auto live = db->Find<Product>("1");
    db->Write([&] { db->SetStored(rows.LinkAt(1), &Product::Quantity, 9); });
    EXPECT_EQ(live->Quantity, 9);
    EXPECT_THROW(db->Write([&] {
        db->SetStored(rows.LinkAt(2), &Product::Price, 1.0);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(Store::Database::Open(TestConfig(folder.File("rows.db")))->Find<Product>("3")->Price, 7.5);

    // Misuse.
    EXPECT_THROW(db->SetStored(rows.LinkAt(0), &Product::Price, 1.0), Store::StoreError); // outside a write
    db->Write([&] {
        EXPECT_THROW(db->SetStored(Store::Link<Product>(), &Product::Price, 1.0), Store::StoreError);
        EXPECT_THROW(db->SetStored(rows.LinkAt(0), &Product::Id, QString("x")), Store::StoreError);
        auto unstored = std::make_shared<Tag>();
        EXPECT_THROW(db->SetStored(rows.LinkAt(0), &Product::Tags, Store::List<Tag>{unstored}), Store::StoreError);
    });
}

// The lists of many records at once give what SetStored gives for each in turn.
TEST_F(RowsTest, SetStoredListsWritesEveryListAsSetStoredWouldInTurn)
{
    db->Write([&] {
        auto other = std::make_shared<Tag>();
        other->Id = "u";
        db->Add(other);
    });
    const auto rows = db->All<Product>().OrderBy(&Product::No).Rows(&Product::No); // A B C D
    const Store::Link<Tag> t(db->Find<Tag>("t"));
    const Store::Link<Tag> u(db->Find<Tag>("u"));
    const auto live = db->Find<Product>("3"); // C
    using Change = std::pair<Store::Link<Product>, Store::List<Tag>>;
    db->Write([&] {
        db->SetStoredLists(&Product::Tags, std::vector<Change>{
                                               {rows.LinkAt(0), {u, t, u}}, // A, given twice: the last holds
                                               {rows.LinkAt(1), {t}},
                                               {rows.LinkAt(2), {u}},       // live: changed in memory
                                               {rows.LinkAt(3), {}},        // D had {t, t}
                                               {rows.LinkAt(0), {t, u}},
                                           });
        EXPECT_EQ(live->Tags.size(), 1u);
    });
    auto other = Store::Database::Open(TestConfig(folder.File("rows.db")));
    const auto ids = [&](const char* id) {
        QStringList out;
        const auto product = other->Find<Product>(id);
        for (const auto& tag : product->Tags) out << tag->Id;
        return out.join(',');
    };
    EXPECT_EQ(ids("2"), "t,u");
    EXPECT_EQ(ids("1"), "t");
    EXPECT_EQ(ids("3"), "u");
    EXPECT_EQ(ids("4"), "");

    // Misuse changes nothing: outside a write, a record that is no longer stored, an unstored target.
    EXPECT_THROW(db->SetStoredLists(&Product::Tags, std::vector<Change>{{rows.LinkAt(1), {}}}), Store::StoreError);
    db->Write([&] { db->Remove(db->Find<Product>("4")); });
    EXPECT_THROW(db->Write([&] {
        db->SetStoredLists(&Product::Tags, std::vector<Change>{{rows.LinkAt(1), {u}}, {rows.LinkAt(3), {u}}});
    }),
                 Store::StoreError);
    EXPECT_THROW(db->Write([&] {
        db->SetStoredLists(&Product::Tags,
                           std::vector<Change>{{rows.LinkAt(1), {Store::Link<Tag>(std::make_shared<Tag>())}}});
    }),
                 Store::StoreError);
    EXPECT_EQ(ids("1"), "t");
}

// More list places than one insert takes (65,536): every list whole, in order.
TEST_F(RowsTest, SetStoredListsWritesListsOfManyPlaces)
{
    db->Write([&] {
        auto other = std::make_shared<Tag>();
        other->Id = "u";
        db->Add(other);
    });
    const auto rows = db->All<Product>().OrderBy(&Product::No).Rows(&Product::No); // A B C D
    const Store::Link<Tag> t(db->Find<Tag>("t"));
    const Store::Link<Tag> u(db->Find<Tag>("u"));
    using Change = std::pair<Store::Link<Product>, Store::List<Tag>>;
    std::vector<Change> changes;
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        Store::List<Tag> tags;
        for (int k = 0; k < 20000; ++k) tags.push_back(k % (int(i) + 2) ? t : u);
        changes.emplace_back(rows.LinkAt(i), tags);
    }
    db->Write([&] { db->SetStoredLists(&Product::Tags, changes); });
    auto other = Store::Database::Open(TestConfig(folder.File("rows.db")));
    for (std::size_t i = 0; i < rows.Size(); ++i) {
        const auto product = other->Find<Product>(rows.LinkAt(i)->Id);
        ASSERT_EQ(product->Tags.size(), 20000u);
        for (int k = 0; k < 20000; ++k)
            ASSERT_EQ(product->Tags[std::size_t(k)]->Id, k % (int(i) + 2) ? "t" : "u") << i << " " << k;
    }
}

// A field of many records at once gives what SetStored gives for each in turn: texts with their
// folded copies, numbers, date-times with their offsets; a record given twice keeps its last value,
// a live one is changed in memory. More records than one statement takes.
TEST(RowWritesTest, SetStoredValuesWritesEveryValueAsSetStoredWouldInTurn)
{
    TempFolder folder;
    const auto fill = [&](const QString& name) {
        auto db = Store::Database::Open(TestConfig(folder.File(name)));
        db->Write([&] {
            for (int i = 0; i < 300; ++i) {
                auto p = std::make_shared<Product>();
                p->Id = QString::number(i);
                p->No = QString::number(1000 + i);
                p->Description = i % 3 ? QStringLiteral("Ancien") : QString();
                db->Add(p);
            }
        });
        return db;
    };
    auto one = fill("one.db");
    auto many = fill("many.db");
    const QDateTime when(QDate(2026, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, 3600);
    const auto change = [&](Store::Database& db, bool together) {
        const auto live = db.Find<Product>("8");
        const auto rows = db.All<Product>().Rows(&Product::No);
        std::vector<std::pair<Store::Link<Product>, QString>> texts;
        std::vector<std::pair<Store::Link<Product>, double>> prices;
        std::vector<std::pair<Store::Link<Product>, QDateTime>> dates;
        for (std::size_t i = 0; i < rows.Size(); ++i) {
            if (i % 5 == 4) continue;
            texts.emplace_back(rows.LinkAt(i), i % 7 ? QStringLiteral("Crème n°%1").arg(i) : QString());
            prices.emplace_back(rows.LinkAt(i), double(i) / 4);
            dates.emplace_back(rows.LinkAt(i), when.addSecs(qint64(i)));
        }
        texts.emplace_back(rows.LinkAt(3), QStringLiteral("Donnée deux fois"));
        db.Write([&] {
            if (together) {
                db.SetStoredValues(&Product::Description, texts);
                db.SetStoredValues(&Product::Price, prices);
                db.SetStoredValues(&Product::ModifiedAt, dates);
            } else {
                for (const auto& [link, text] : texts) db.SetStored(link, &Product::Description, text);
                for (const auto& [link, price] : prices) db.SetStored(link, &Product::Price, price);
                for (const auto& [link, date] : dates) db.SetStored(link, &Product::ModifiedAt, date);
            }
        });
        EXPECT_EQ(live->Description, QStringLiteral("Crème n°8"));
    };
    change(*one, false);
    change(*many, true);
    one.reset();
    many.reset();
    one = Store::Database::Open(TestConfig(folder.File("one.db")));
    many = Store::Database::Open(TestConfig(folder.File("many.db")));
    const auto stored = [](Store::Database& db) {
        QStringList out;
        for (const auto& p : db.All<Product>().ToList())
            out << p->Id + "|" + (p->Description.isNull() ? "null" : p->Description) + "|"
                    + QString::number(p->Price) + "|" + p->ModifiedAt.toString(Qt::ISODate);
        return out;
    };
    EXPECT_EQ(stored(*many), stored(*one));
    EXPECT_EQ(many->Find<Product>("3")->Description, "Donnée deux fois");
    EXPECT_EQ(many->Find<Product>("4")->Description, "Ancien");
    EXPECT_EQ(many->Find<Product>("5")->ModifiedAt.offsetFromUtc(), 3600);
    // The folded copies: a case-insensitive match finds what the plain one does.
    for (const char* pattern : {"CRÈME N°1*", "*DEUX*", "ancien"})
        EXPECT_EQ(many->All<Product>().Where(Field(&Product::Description).Like(pattern)).Count(),
                  one->All<Product>().Where(Field(&Product::Description).Like(pattern)).Count())
            << pattern;
    EXPECT_EQ(many->All<Product>().Where(Field(&Product::Description).Like("crème n°10?")).Count(), 7u); // 100..109 but 104, 105, 109

    // Misuse changes nothing: outside a write, a record no longer stored, a link of another handle.
    const auto rows = many->All<Product>().Rows(&Product::No);
    using Change = std::pair<Store::Link<Product>, QString>;
    EXPECT_THROW(many->SetStoredValues(&Product::Description, std::vector<Change>{{rows.LinkAt(0), "x"}}),
                 Store::StoreError);
    many->Write([&] { many->Remove(many->Find<Product>("299")); });
    std::vector<Change> all;
    for (std::size_t i = 0; i < rows.Size(); ++i) all.emplace_back(rows.LinkAt(i), "x");
    EXPECT_THROW(many->Write([&] { many->SetStoredValues(&Product::Description, all); }), Store::StoreError);
    const auto other = one->All<Product>().Rows(&Product::No);
    EXPECT_THROW(many->Write([&] {
        many->SetStoredValues(&Product::Description, std::vector<Change>{{other.LinkAt(0), "x"}});
    }),
                 Store::StoreError);
    EXPECT_EQ(many->All<Product>().Where(Field(&Product::Description) == QString("x")).Count(), 0u);
}

TEST(RowWritesTest, AClassWithAChangeHookIsLoadedSoThatTheHookSeesTheChange)
{
    TempFolder folder;
    auto db = Store::Database::Open(TestConfig(folder.File("hook.db")));
    db->Write([&] {
        auto q = std::make_shared<Quote>();
        q->Id = "q";
        db->Add(q);
    });
    db.reset();
    db = Store::Database::Open(TestConfig(folder.File("hook.db")));
    const auto rows = db->All<Quote>().Rows(&Quote::Status);
    Quote::changes.clear();
    db->Write([&] { db->SetStored(rows.LinkAt(0), &Quote::Status, QString("sent")); });
    EXPECT_EQ(Quote::changes, (std::vector<QString>{"Status", "toPost"}));
    EXPECT_TRUE(db->Find<Quote>("q")->toPost);
}

} // namespace
