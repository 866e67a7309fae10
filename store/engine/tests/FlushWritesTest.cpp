// What changed on live records reaches the file at the commit: the changed columns and lists.
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Ids come back in list order with repeats kept, so comparing them checks order and duplicates as
// well as membership. Each entry is dereferenced, so the list must hold no null tag.
QStringList TagIds(const Product& p)
{
    QStringList ids;
    for (const auto& tag : p.Tags) ids << tag->Id;
    return ids;
}

TEST(FlushWritesTest, ChangedListsAreSavedWhateverTheFileHeldBefore)
{
    TempFolder folder;
    const auto config = TestConfig(folder.File("lists.db"));
    auto db = Store::Database::Open(config);
    db->Write([&] {
        for (const char* id : {"a", "b", "c", "d"}) {
            auto tag = std::make_shared<Tag>();
            tag->Id = id;
            db->Add(tag);
        }
        for (const char* id : {"p", "q", "r"}) {
            auto p = std::make_shared<Product>();
            p->Id = id;
            p->No = id;
            db->Add(p);
        }
    });
    auto tag = [&](const char* id) { return db->Find<Tag>(id); };
    // These records are fetched once and then changed inside several later writes; each commit has
    // to pick up the changes from the same live objects.
    auto p = db->Find<Product>("p");
    auto q = db->Find<Product>("q");
    auto r = db->Find<Product>("r");
    db->Write([&] {
        p->Tags = {tag("a"), tag("b"), tag("c")}; // an empty list filled
        q->Tags = {tag("d")};
        r->Tags = {tag("a"), tag("d")};
        r->Price = 4; // with a value
    });
    db->Write([&] { db->Remove(tag("b")); }); // leaves a gap in p's stored positions
    // Removing the tag record also takes it out of the live list, from a, b, c to a, c, without p
    // being touched here.
    ASSERT_EQ(TagIds(*p), (QStringList{"a", "c"}));
    db->Write([&] {
        // After the gap, the list's length no longer tells the last stored position; d must still
        // be read back after c.
        p->Tags.push_back(tag("d"));
        q->Tags.clear();
        // Reorders the former a, d and holds a twice, so the same tag must be stored at two
        // positions.
        r->Tags = {tag("d"), tag("a"), tag("a")};
    });

    // Reading through a second handle checks what the file holds, not the objects changed above.
    auto other = Store::Database::Open(config);
    EXPECT_EQ(TagIds(*other->Find<Product>("p")), (QStringList{"a", "c", "d"}));
    EXPECT_TRUE(other->Find<Product>("q")->Tags.empty());
    EXPECT_EQ(TagIds(*other->Find<Product>("r")), (QStringList{"d", "a", "a"}));
    // Price was set two writes earlier, and the last write changed only r's list, so the row's
    // values must survive it.
    EXPECT_EQ(other->Find<Product>("r")->Price, 4);
    EXPECT_EQ(other->Find<Product>("r")->No, "r");
}

TEST(FlushWritesTest, OnlyTheChangedColumnsOfARowAreWritten)
{
    TempFolder folder;
    const auto config = TestConfig(folder.File("columns.db"));
    auto db = Store::Database::Open(config);
    db->Write([&] {
        auto p = std::make_shared<Product>();
        p->Id = "p";
        p->No = "N1";
        p->Description = "Café";
        db->Add(p);
    });
    auto p = db->Find<Product>("p");
    // Another handle changes one field; this handle then changes others, searchable ones too.
    auto other = Store::Database::Open(config);
    // p was fetched before this commit. Writing its whole row later from an outdated copy could
    // undo this Price, which the 3 expected below would reveal.
    other->Write([&] { other->Find<Product>("p")->Price = 3; });
    db->Write([&] {
        p->Description = "Crème BRÛLÉE";
        p->Quantity = 2;
    });
    auto fresh = Store::Database::Open(config);
    const auto stored = fresh->Find<Product>("p");
    EXPECT_EQ(stored->Price, 3);
    EXPECT_EQ(stored->Quantity, 2);
    EXPECT_EQ(stored->No, "N1");
    // The lower-case pattern finds "Crème BRÛLÉE" only if the search ignores case for accented
    // letters too.
    EXPECT_EQ(fresh->All<Product>().Where(Store::Field(&Product::Description).Like("*brûlée")).Count(), 1u);
    // Without wildcards the pattern must match the whole text, so the former "Café" would count 1
    // if searches still saw the old value.
    EXPECT_EQ(fresh->All<Product>().Where(Store::Field(&Product::Description).Like("café")).Count(), 0u);
}

} // namespace
