// Query results whose records are built when they are read.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Store::Field;

constexpr int kProducts = 150; // more than two blocks of entries

class ResultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto writer = Open();
        writer->Write([&] {
            std::vector<std::shared_ptr<Tag>> tags;
            for (int i = 0; i < 5; ++i) {
                auto tag = std::make_shared<Tag>();
                tag->Id = QStringLiteral("t%1").arg(i);
                tags.push_back(writer->Add(tag));
            }
            for (int i = 0; i < kProducts; ++i) {
                auto p = std::make_shared<Product>();
                p->Id = Id(i);
                // Numbers out of store order, with ties: the order must come from the query.
                p->No = QStringLiteral("N%1").arg((i * 37) % 100, 3, 10, QLatin1Char('0'));
                p->Description = i % 3 == 0 ? QStringLiteral("Crème %1").arg(i) : QStringLiteral("Savon %1").arg(i);
                p->Blocked = i % 10 == 0;
                for (int t = 0; t < i % 4; ++t) p->Tags.push_back(tags[std::size_t((i + t) % 5)]);
                writer->Add(p);
            }
        });
    }
    std::shared_ptr<Store::Database> Open() { return Store::Database::Open(TestConfig(folder.File("results.db"))); }
    static QString Id(int i) { return QStringLiteral("p%1").arg(i); }
    static QStringList TagIds(const Product& p)
    {
        QStringList ids;
        for (const auto& tag : p.Tags) ids << (tag.get() ? tag->Id : QStringLiteral("<none>"));
        return ids;
    }
    TempFolder folder;
};

std::vector<std::shared_ptr<Product>> Entries(const Store::Results<Product>& results)
{
    std::vector<std::shared_ptr<Product>> out;
    for (const auto& p : results) out.push_back(p);
    return out;
}

TEST_F(ResultsTest, HoldTheRecordsOfToListInItsOrder)
{
    auto db = Open();
    const auto crème = Field(&Product::Description).Like("*CRÈME*");
    const std::vector<std::pair<const char*, std::function<Store::Query<Product>()>>> queries = {
        {"store order", [&] { return db->All<Product>(); }},
        {"ascending, ties in store order",
         [&] { return db->All<Product>().Where(Field(&Product::Blocked) == false).OrderBy(&Product::No); }},
        {"descending", [&] { return db->All<Product>().OrderByDescending(&Product::No); }},
        {"folded match", [&] { return db->All<Product>().Where(crème).OrderBy(&Product::No); }},
        {"none", [&] { return db->All<Product>().Where(Field(&Product::No) == QStringLiteral("none")); }},
    };
    for (const auto& [name, query] : queries) {
        // The records of the list are read first by ToResults: its own building is checked.
        const auto results = query().ToResults();
        const auto list = query().ToList();
        ASSERT_EQ(results.size(), list.size()) << name;
        EXPECT_EQ(results.empty(), list.empty()) << name;
        EXPECT_EQ(Entries(results), list) << name; // the same objects: the handle's live records
    }
    // Inside a write, the results see its changes, as ToList does.
    db->Write([&] {
        db->Find<Product>(Id(5))->No = QStringLiteral("A first");
        const auto results = db->All<Product>().OrderBy(&Product::No).ToResults();
        EXPECT_EQ(results.front()->Id, Id(5));
        EXPECT_EQ(Entries(results), db->All<Product>().OrderBy(&Product::No).ToList());
    });
}

TEST_F(ResultsTest, BuildEachBlockWhenFirstReadAndKeepIt)
{
    auto db = Open();
    auto writer = Open();
    const auto results = db->All<Product>().ToResults(); // store order: entry i is p<i>
    const auto live = db->Find<Product>(Id(70));         // live before its entry is built

    // Nothing is read yet: what another handle commits now is what the entries give.
    writer->Write([&] { writer->Find<Product>(Id(1))->Description = "changed before"; });
    EXPECT_EQ(results[1]->Description, "changed before");
    // Its block is built and kept: later commits are not read (the records are live).
    writer->Write([&] {
        writer->Find<Product>(Id(2))->Description = "changed after";
        writer->Find<Product>(Id(100))->Description = "changed after";
    });
    EXPECT_EQ(results[2]->Description, QStringLiteral("Savon 2"));
    EXPECT_EQ(results[100]->Description, "changed after"); // another block, built now

    // One object per row: the entries are the records of any other read, and are kept.
    EXPECT_EQ(results[70], live);
    EXPECT_EQ(results[3], db->Find<Product>(Id(3)));
    EXPECT_EQ(results[3].get(), results.at(3).get());
    const auto copy = results;
    EXPECT_EQ(copy[140], results[140]);
    EXPECT_EQ(results.back()->Id, Id(kProducts - 1));

    // Their lists are loaded with them, and a change is saved like any other.
    for (int i : {0, 1, 3, 65, 149}) {
        const auto& p = *results[std::size_t(i)];
        ASSERT_EQ(p.Tags.size(), std::size_t(i % 4)) << i;
        for (int t = 0; t < i % 4; ++t)
            EXPECT_EQ(p.Tags[std::size_t(t)]->Id, QStringLiteral("t%1").arg((i + t) % 5)) << i;
    }
    db->Write([&] { results[65]->Quantity = 9; });
    EXPECT_EQ(Open()->Find<Product>(Id(65))->Quantity, 9);
}

TEST_F(ResultsTest, AnEntryWhoseRowIsGoneGivesARemovedRecord)
{
    auto db = Open();
    auto writer = Open();
    const auto results = db->All<Product>().ToResults();
    const auto built = results[10];

    db->Write([&] { db->All<Product>().Where(Field(&Product::Id).In({Id(10), Id(20)})).Remove(); });
    writer->Write([&] { writer->Remove(writer->Find<Product>(Id(120))); });
    EXPECT_EQ(results[10], built); // built before: the same object, now removed
    EXPECT_TRUE(built->IsRemoved());
    for (std::size_t i : {20u, 120u}) {
        const auto gone = results[i];
        ASSERT_TRUE(gone) << i;
        EXPECT_TRUE(gone->IsRemoved()) << i;
        EXPECT_FALSE(gone->IsManaged()) << i;
    }
    EXPECT_EQ(results[21]->Id, Id(21)); // the rest of its block is built as usual
    EXPECT_EQ(results.size(), std::size_t(kProducts));

    // A removal rolled back: the entry gives the record again.
    const auto again = db->All<Product>().Where(Field(&Product::Id).In({Id(30), Id(31)})).ToResults();
    EXPECT_THROW(db->Write([&] {
        db->All<Product>().Where(Field(&Product::Id) == Id(30)).Remove();
        EXPECT_TRUE(again[0]->IsRemoved());
        throw std::runtime_error("abandoned");
    }),
                 std::runtime_error);
    EXPECT_EQ(again[0]->Id, Id(30));
    EXPECT_TRUE(again[0]->IsManaged());

    // A record stored again over its key (a download) keeps its row, so its entry (in a block
    // not built yet).
    writer->Write([&] {
        Product downloaded;
        downloaded.Id = Id(140);
        downloaded.No = "N080";
        downloaded.Description = "downloaded";
        writer->Put(downloaded);
    });
    EXPECT_EQ(results[140]->Description, "downloaded");
    EXPECT_FALSE(results[140]->IsRemoved());
}

TEST_F(ResultsTest, RefuseAClosedHandleAnotherThreadAndPlacesPastTheEnd)
{
    auto db = Open();
    const auto results = db->All<Product>().ToResults();
    EXPECT_THROW(results[kProducts], Store::StoreError);
    EXPECT_THROW(Store::Results<Product>().front(), Store::StoreError);
    EXPECT_TRUE(Store::Results<Product>().empty());

    std::string error;
    std::thread([&] {
        try {
            (void)results[0];
        } catch (const Store::StoreError& e) {
            error = e.what();
        }
    }).join();
    EXPECT_NE(error.find("another thread"), std::string::npos) << error;

    db.reset();
    EXPECT_EQ(results.size(), std::size_t(kProducts));
    try {
        (void)results[0];
        ADD_FAILURE() << "read after the handle was closed";
    } catch (const Store::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("closed"), std::string::npos) << e.what();
    }
}

} // namespace
