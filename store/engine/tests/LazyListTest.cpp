// A list of a record read from the store is read the first time it is used, and shows what
// the record's row held when the record was read.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class LazyListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto db = Open();
        db->Write([&] {
            for (const char* id : {"a", "b", "c"}) {
                auto tag = std::make_shared<Tag>();
                tag->Id = id;
                db->Add(tag);
            }
            auto p = std::make_shared<Product>();
            p->Id = "p";
            p->Tags = {db->Find<Tag>("a"), db->Find<Tag>("b")};
            db->Add(p);
        });
    }
    std::shared_ptr<Store::Database> Open() { return Store::Database::Open(TestConfig(folder.File(file))); }
    // The tags of p as stored, read by a handle of its own.
    QStringList StoredTags()
    {
        const auto reader = Open();
        return Ids(reader->Find<Product>("p")->Tags);
    }
    static QStringList Ids(const Store::List<Tag>& tags)
    {
        QStringList ids;
        for (const auto& tag : tags) ids << (tag ? tag->Id : QStringLiteral("-"));
        return ids;
    }
    // Sets p's tags through a handle on another thread: its commit is not announced to the
    // handles of this thread, so what they read afterwards comes from the file as it is then.
    void SetTagsElsewhere(const QStringList& ids)
    {
        std::thread([&] {
            auto other = Open();
            other->Write([&] {
                auto p = other->Find<Product>("p");
                p->Tags.clear();
                for (const auto& id : ids) p->Tags.push_back(other->Find<Tag>(id));
            });
        }).join();
    }
    TempFolder folder;
    QString file = "lazy.db";
};

TEST_F(LazyListTest, AListNeverUsedIsNotReadNorSaved)
{
    auto db = Open();
    auto p = db->Find<Product>("p");
    SetTagsElsewhere({"c"});
    // Another field changed and saved: the list, never used, is left as the file has it.
    db->Write([&] { p->Price = 5; });
    EXPECT_EQ(StoredTags(), QStringList({"c"}));
    // Read only now, from the file as it is.
    EXPECT_EQ(Ids(p->Tags), QStringList({"c"}));
}

TEST_F(LazyListTest, FirstUseReadsTheStoredLinksAndChangesAfterItAreSaved)
{
    auto db = Open();
    auto p = db->Find<Product>("p");
    EXPECT_EQ(Ids(p->Tags), QStringList({"a", "b"}));
    EXPECT_EQ(p->Tags[1].get(), db->Find<Tag>("b").get()); // the handle's live records
    EXPECT_NO_THROW(db->Write([] {}));                     // read, unchanged: nothing to save

    // Each first use reads the list: changed after it, it is saved as today.
    const std::vector<std::pair<const char*, std::function<void(Product&)>>> changes = {
        {"push_back", [&](Product& q) { q.Tags.push_back(db->Find<Tag>("c")); }},
        {"erase", [](Product& q) { q.Tags.erase(q.Tags.begin()); }},
        {"assign", [&](Product& q) { q.Tags = {db->Find<Tag>("c")}; }},
        {"clear", [](Product& q) { q.Tags.clear(); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        db->Write([&] { db->Find<Product>("p")->Tags = {db->Find<Tag>("a"), db->Find<Tag>("b")}; });
        db->Refresh(); // the list back in the store, unread
        auto q = db->Find<Product>("p");
        const auto reader = Open();
        auto expected = reader->Find<Product>("p");
        change(*expected);
        db->Write([&] { change(*q); });
        EXPECT_EQ(StoredTags(), Ids(expected->Tags));
        EXPECT_EQ(Ids(q->Tags), Ids(expected->Tags));
    }
}

TEST_F(LazyListTest, CopiesAndRecordsMadeInCodeAreLoadedValues)
{
    auto db = Open();
    Product copy = *db->Find<Product>("p"); // read at the copy
    Store::List<Tag> moved = std::move(db->Find<Product>("p")->Tags);
    EXPECT_EQ(Ids(moved), QStringList({"a", "b"}));
    SetTagsElsewhere({"c"});
    EXPECT_EQ(Ids(copy.Tags), QStringList({"a", "b"}));
    Product made;
    EXPECT_TRUE(made.Tags.empty());
    EXPECT_TRUE(copy.Tags == Store::List<Tag>({copy.Tags[0], copy.Tags[1]}));
}

TEST_F(LazyListTest, AListReadAfterAnotherHandleOfTheThreadChangedItShowsTheRecordAsRead)
{
    auto db = Open();
    auto p = db->Find<Product>("p");
    auto other = Open();
    other->Write([&] { other->Find<Product>("p")->Tags = {other->Find<Tag>("c")}; });
    // As when it was read; the refresh brings the change.
    EXPECT_EQ(Ids(p->Tags), QStringList({"a", "b"}));
    db->Refresh();
    EXPECT_EQ(Ids(p->Tags), QStringList({"c"}));
    // Refreshed and not used again: it shows the file as at the refresh.
    db->Refresh();
    other->Write([&] { other->Find<Product>("p")->Tags.clear(); });
    EXPECT_EQ(Ids(p->Tags), QStringList({"c"}));
    // Unchanged since its reading: a write saves nothing over the other handle's change.
    db->Write([] {});
    EXPECT_TRUE(StoredTags().isEmpty());
}

TEST_F(LazyListTest, ARecordRemovedOrAHandleClosedBeforeTheListIsUsedKeepsItsList)
{
    {
        auto db = Open();
        auto p = db->Find<Product>("p");
        db->Write([&] { db->Remove(p); });
        EXPECT_TRUE(p->IsRemoved());
        EXPECT_EQ(Ids(p->Tags), QStringList({"a", "b"}));
    }
    file = "removed.db";
    SetUp();
    {
        auto db = Open();
        auto p = db->Find<Product>("p");
        auto other = Open();
        other->Write([&] { other->Remove(other->Find<Product>("p")); });
        db->Refresh();
        EXPECT_TRUE(p->IsRemoved());
        EXPECT_EQ(Ids(p->Tags), QStringList({"a", "b"}));
    }
    file = "closed.db";
    SetUp();
    {
        auto db = Open();
        auto p = db->Find<Product>("p");
        // A removed target leaves the list in the store like the loaded ones.
        db->Write([&] { db->Remove(db->Find<Tag>("a")); });
        db.reset();
        EXPECT_FALSE(p->IsManaged());
        ASSERT_EQ(p->Tags.size(), 1u); // its links are those of a closed handle
        EXPECT_THROW(p->Tags[0].get(), Store::StoreError);
    }
}

TEST_F(LazyListTest, ARollbackLeavesTheListAsStoredAndAnotherThreadCannotReadIt)
{
    auto db = Open();
    auto p = db->Find<Product>("p");
    EXPECT_THROW(db->Write([&] {
        p->Tags.clear();
        throw std::runtime_error("undone");
    }),
                 std::runtime_error);
    EXPECT_EQ(Ids(p->Tags), QStringList({"a", "b"}));

    // Changed outside a write: undone and refused as before.
    db->Refresh();
    p->Tags.clear();
    EXPECT_THROW(db->Write([] {}), Store::StoreError);
    EXPECT_EQ(Ids(p->Tags), QStringList({"a", "b"}));

    // The handle's thread only.
    db->Refresh();
    bool refused = false;
    std::thread([&] {
        try {
            (void)p->Tags.size();
        } catch (const Store::StoreError&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(p->Tags.size(), 2u);
}

} // namespace
