// Write transactions over a few given records.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class RecordWritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Open();
        db->Write([&] {
            for (const char* id : {"a", "b"}) {
                auto tag = std::make_shared<Tag>();
                tag->Id = id;
                tag->Name = "stored";
                db->Add(tag);
            }
            auto quote = std::make_shared<Quote>();
            quote->Id = "q";
            db->Add(quote);
        });
        a = db->Find<Tag>("a");
        b = db->Find<Tag>("b");
    }
    std::shared_ptr<Store::Database> Open() { return Store::Database::Open(TestConfig(folder.File("records.db"))); }
    QString StoredName(const char* id) { return Open()->Find<Tag>(id)->Name; }
    TempFolder folder;
    std::shared_ptr<Store::Database> db;
    std::shared_ptr<Tag> a, b;
};

TEST_F(RecordWritesTest, SavesTheGivenRecordsOnly)
{
    db->WriteRecords({a.get(), a.get()}, [&] { a->Name = "changed"; });
    EXPECT_EQ(StoredName("a"), "changed");
    EXPECT_NO_THROW(db->Write([] {}));

    // Another record changed outside a transaction is neither saved nor checked here; the next
    // full write refuses it.
    b->Name = "outside";
    db->WriteRecords({a.get()}, [&] { a->Name = "again"; });
    EXPECT_EQ(StoredName("a"), "again");
    EXPECT_EQ(StoredName("b"), "stored");
    EXPECT_THROW(db->Write([] {}), Store::StoreError);
    EXPECT_EQ(b->Name, "stored");

    // A given record changed outside a transaction is refused as by Write.
    a->Name = "outside";
    EXPECT_THROW(db->WriteRecords({a.get()}, [] {}), Store::StoreError);
    EXPECT_EQ(a->Name, "again");

    // A class with a change hook is saved with what the hook changes.
    auto quote = db->Find<Quote>("q");
    db->WriteRecords({quote.get()}, [&] { quote->Status = "sent"; });
    auto stored = Open()->Find<Quote>("q");
    EXPECT_EQ(stored->Status, "sent");
    EXPECT_TRUE(stored->toPost);
}

TEST_F(RecordWritesTest, RollsBackJoinsAnOpenTransactionAndRefusesForeignRecords)
{
    EXPECT_THROW(db->WriteRecords({a.get()},
                                  [&] {
                                      a->Name = "lost";
                                      throw std::runtime_error("failed");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(a->Name, "stored");
    EXPECT_EQ(StoredName("a"), "stored");

    // Inside an open transaction the body joins it: it commits or rolls back with it.
    EXPECT_THROW(db->Write([&] {
        db->WriteRecords({a.get()}, [&] { a->Name = "joined"; });
        EXPECT_EQ(a->Name, "joined");
        throw std::runtime_error("failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(StoredName("a"), "stored");
    db->Write([&] {
        db->WriteRecords({a.get()}, [&] { a->Name = "joined"; });
        b->Name = "with it";
    });
    EXPECT_EQ(StoredName("a"), "joined");
    EXPECT_EQ(StoredName("b"), "with it");

    auto plain = std::make_shared<Tag>();
    auto other = Open();
    auto foreign = other->Find<Tag>("a");
    EXPECT_THROW(db->WriteRecords({plain.get()}, [] {}), Store::StoreError);
    EXPECT_THROW(db->WriteRecords({foreign.get()}, [] {}), Store::StoreError);
    EXPECT_THROW(db->WriteRecords({nullptr}, [] {}), Store::StoreError);
}

} // namespace
