// A refresh shows what other handles committed, for a few live records and for many at once.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks that Refresh brings records already held by one handle up to date with what a second
// handle committed to the same file. Each of two rounds holds some of the 200 stored products,
// changes their prices and tag lists and removes one through the second handle, then refreshes and
// inspects the same objects.
TEST(RefreshTest, ManyLiveRecordsAreReloadedWithTheirListsAndRemovals)
{
    TempFolder folder;
    const auto config = TestConfig(folder.File("refresh.db"));
    auto db = Store::Database::Open(config);
    db->Write([&] {
        auto tag = std::make_shared<Tag>();
        tag->Id = "t";
        db->Add(tag);
        for (int i = 0; i < 200; ++i) {
            auto p = std::make_shared<Product>();
            p->Id = QString::number(i);
            p->Price = i;
            if (i % 2) p->Tags = {tag};
            db->Add(p);
        }
    });
    for (const int held : {200, 3}) { // one pass over the table, then one by one
        SCOPED_TRACE(held);
        std::vector<std::shared_ptr<Product>> live;
        for (int i = 0; i < held; ++i) live.push_back(db->Find<Product>(QString::number(i)));
        auto other = Store::Database::Open(config);
        other->Write([&] {
            for (int i = 0; i < held; ++i) {
                auto p = other->Find<Product>(QString::number(i));
                p->Price += 1000;
                // Flips each list: odd records lose their tag and even ones gain it, so both
                // shrinking and growing lists are reloaded.
                p->Tags.size() ? p->Tags.clear() : p->Tags.push_back(other->Find<Tag>("t"));
            }
            other->Remove(other->Find<Product>("2"));
        });
        db->Refresh();
        for (int i = 0; i < held; ++i) {
            if (i == 2) {
                EXPECT_TRUE(live[i]->IsRemoved());
                continue;
            }
            EXPECT_EQ(live[i]->Price, i + 1000);
            EXPECT_EQ(live[i]->Tags.size(), i % 2 ? 0u : 1u);
        }
        EXPECT_EQ(db->Find<Product>("0").get(), live[0].get());
        EXPECT_EQ(db->Find<Product>("2"), nullptr);
        // Reloaded records are clean: a later write saves only what changes then.
        db->Write([&] { live[1]->Price = 1; });
        EXPECT_EQ(Store::Database::Open(config)->Find<Product>("1")->Price, 1);
        // The other handle cleared this list; it stays empty, so saving the price did not write
        // the old tag back.
        EXPECT_EQ(Store::Database::Open(config)->Find<Product>("1")->Tags.size(), 0u);
        // Restores the starting values, record 2 included, because the second round again expects
        // price i + 1000 and starts from tagged odd records.
        db->Write([&] {
            auto back = std::make_shared<Product>();
            back->Id = "2";
            db->Add(back);
            for (int i = 0; i < held; ++i) {
                auto p = db->Find<Product>(QString::number(i));
                p->Price = i;
                p->Tags.clear();
                if (i % 2) p->Tags.push_back(db->Find<Tag>("t"));
            }
        });
    }
}

} // namespace
