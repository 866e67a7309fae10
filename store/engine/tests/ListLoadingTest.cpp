// Loading every unloaded link of a list at once.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class ListLoadingTest : public ::testing::Test {
protected:
    std::shared_ptr<Store::Database> Open() { return Store::Database::Open(TestConfig(folder.File("lists.db"))); }
    static QString TagId(int i) { return QStringLiteral("t%1").arg(i); }
    TempFolder folder;
};

TEST_F(ListLoadingTest, LoadsEveryUnloadedTargetOfTheListsAndLeavesTheRestAsItIs)
{
    constexpr int kTags = 40; // more than one read's worth of rows
    auto writer = Open();
    writer->Write([&] {
        auto p = std::make_shared<Product>();
        p->Id = "p";
        auto q = std::make_shared<Product>();
        q->Id = "q";
        for (int i = 0; i < kTags; ++i) {
            auto tag = std::make_shared<Tag>();
            tag->Id = TagId(i);
            tag->Name = "before";
            p->Tags.push_back(tag);
        }
        p->Tags.push_back(p->Tags[3]); // a duplicate
        q->Tags = {p->Tags[1], p->Tags[2]};
        writer->Add(p);
        writer->Add(q);
    });

    auto db = Open();
    auto p = db->Find<Product>("p");
    auto q = db->Find<Product>("q");
    const Tag* loadedBefore = q->Tags[0].get(); // followed already
    auto liveBefore = db->Find<Tag>(TagId(5));  // live, its link not followed
    // Removed through another handle after p was read: p's list still names it.
    writer->Write([&] { writer->Remove(writer->Find<Tag>(TagId(7))); });

    db->Load(p->Tags);
    db->Load(q->Tags);
    // Loaded now: what another handle commits afterwards is not read by following the links.
    writer->Write([&] {
        for (const auto& tag : writer->All<Tag>().ToList()) tag->Name = "after";
    });

    ASSERT_EQ(p->Tags.size(), std::size_t(kTags + 1));
    for (int i = 0; i < kTags; ++i) {
        if (i == 7) continue;
        ASSERT_TRUE(p->Tags[i].get()) << i;
        EXPECT_EQ(p->Tags[i]->Id, TagId(i));
        EXPECT_EQ(p->Tags[i]->Name, "before") << i;
        EXPECT_TRUE(p->Tags[i]->IsManaged());
    }
    EXPECT_EQ(p->Tags[7].get(), nullptr);              // gone: stays unloaded, gives none
    EXPECT_EQ(p->Tags[kTags].get(), p->Tags[3].get()); // one object per row
    EXPECT_EQ(p->Tags[5].get(), liveBefore.get());
    EXPECT_EQ(q->Tags[0].get(), loadedBefore);
    EXPECT_EQ(q->Tags[1].get(), p->Tags[2].get());
    EXPECT_EQ(db->Find<Tag>(TagId(9)).get(), p->Tags[9].get());
    // The owner's list is unchanged: nothing to save.
    EXPECT_NO_THROW(db->Write([] {}));
    EXPECT_EQ(Open()->Find<Product>("p")->Tags.size(), std::size_t(kTags)); // t7 left it in the file

    // Links of unstored records, of an empty list: nothing to load.
    auto plain = std::make_shared<Tag>();
    plain->Id = "plain";
    Store::List<Tag> mixed = {plain, nullptr};
    EXPECT_NO_THROW(db->Load(mixed));
    EXPECT_EQ(mixed[0].get(), plain.get());
    EXPECT_FALSE(plain->IsManaged());
    EXPECT_NO_THROW(db->Load(Store::List<Tag>{}));
}

TEST_F(ListLoadingTest, RefusesTheLinksOfAnotherHandle)
{
    auto db = Open();
    db->Write([&] {
        auto p = std::make_shared<Product>();
        p->Id = "p";
        auto tag = std::make_shared<Tag>();
        tag->Id = "t";
        p->Tags = {tag};
        db->Add(p);
    });
    auto other = Open();
    auto p = other->Find<Product>("p");
    EXPECT_THROW(db->Load(p->Tags), Store::StoreError);
    // Through its own handle it loads.
    other->Load(p->Tags);
    ASSERT_TRUE(p->Tags[0].get());
    EXPECT_EQ(p->Tags[0]->Id, "t");
    // Once loaded, a link is left as it is whichever handle is asked.
    EXPECT_NO_THROW(db->Load(p->Tags));
}

} // namespace
