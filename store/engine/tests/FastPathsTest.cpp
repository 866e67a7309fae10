// The fast paths (writes of a few records, rows read and changed by link, puts) keep the live
// records, the other handles' columns and the text index in step with the file.
#include "Query.h"
#include "TestRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using Store::Field;

namespace {

struct Art : Store::Object {
    QString Id;
    QString Description;
    QString Other;
    static const Store::ClassInfo& Class()
    {
        // clang-format off
        static const Store::ClassInfo info = Store::ClassBuilder<Art>("Art")
                                                 .Key(&Art::Id, "Id", "id")
                                                 .Field(&Art::Description, "Description", "description", Store::Search | Store::FullText)
                                                 .Field(&Art::Other, "Other", "other")
                                                 .Build();
        // clang-format on
        return info;
    }
};

Store::FileConfig ArtConfig(const QString& path)
{
    Store::FileConfig c;
    c.path = path;
    c.schemaVersion = 1;
    c.classes = Store::Classes<Art>();
    return c;
}

std::shared_ptr<Store::Database> Fill(const QString& path)
{
    auto db = Store::Database::Open(ArtConfig(path));
    db->Write([&] {
        for (int i = 0; i < 10; ++i) {
            auto a = std::make_shared<Art>();
            a->Id = QString::number(i);
            a->Description = "Savon " + QString::number(i);
            db->Add(a);
        }
    });
    return db;
}

TEST(FastPathsTest, WriteRecordsKeepsTheTextIndexInStep)
{
    TempFolder folder;
    auto db = Fill(folder.File("a.db"));
    auto one = db->Find<Art>("1");
    db->WriteRecords({one.get()}, [&] { one->Description = "Bougie parfumee"; });
    EXPECT_EQ(db->All<Art>().Where(Field(&Art::Description).Like("*bougie*")).Count(), 1u) << "same handle";
    auto other = Store::Database::Open(ArtConfig(folder.File("a.db")));
    EXPECT_EQ(other->All<Art>().Where(Field(&Art::Description).Like("*bougie*")).Count(), 1u) << "other handle";
}

TEST(FastPathsTest, RowsInsideAWriteSeeTheIndexedChange)
{
    TempFolder folder;
    auto db = Fill(folder.File("b.db"));
    auto one = db->Find<Art>("1");
    db->Write([&] {
        one->Description = "Bougie parfumee";
        auto rows = db->All<Art>().Where(Field(&Art::Description).Like("*bougie*")).Rows(&Art::Id);
        EXPECT_EQ(rows.Size(), 1u) << "Rows";
        auto objects = db->All<Art>().Where(Field(&Art::Description).Like("*bougie*")).ToList();
        EXPECT_EQ(objects.size(), 1u) << "ToList";
    });
}

TEST(FastPathsTest, WriteRecordsWritesOnlyTheChangedColumns)
{
    TempFolder folder;
    auto db = Fill(folder.File("c.db"));
    auto one = db->Find<Art>("1");
    {
        auto other = Store::Database::Open(ArtConfig(folder.File("c.db")));
        other->Write([&] { other->Find<Art>("1")->Other = "from other"; });
    }
    db->WriteRecords({one.get()}, [&] { one->Description = "changed"; });
    auto check = Store::Database::Open(ArtConfig(folder.File("c.db")));
    EXPECT_EQ(check->Find<Art>("1")->Other, "from other") << "WriteRecords";
    // The same through Write, as the flush does.
    {
        auto other = Store::Database::Open(ArtConfig(folder.File("c.db")));
        other->Write([&] { other->Find<Art>("1")->Other = "again"; });
    }
    db->Write([&] { one->Description = "changed 2"; });
    EXPECT_EQ(Store::Database::Open(ArtConfig(folder.File("c.db")))->Find<Art>("1")->Other, "again") << "Write";
}

// A Put of a live record's key, rolled back: the live record shows the file.
TEST(FastPathsTest, PutRolledBack)
{
    TempFolder folder;
    auto db = Fill(folder.File("d.db"));
    auto one = db->Find<Art>("1");
    EXPECT_THROW(db->Write([&] {
        Art a;
        a.Id = "1";
        a.Description = "put";
        db->Put(a);
        EXPECT_EQ(one->Description, "put");
        throw std::runtime_error("x");
    }),
                 std::runtime_error);
    EXPECT_EQ(one->Description, "Savon 1");
    EXPECT_EQ(db->All<Art>().Where(Field(&Art::Description).Like("*put*")).Count(), 0u);
}

// SetStored of a row that is not live, then the record loaded in the same write.
TEST(FastPathsTest, SetStoredThenQuery)
{
    TempFolder folder;
    auto db = Fill(folder.File("e.db"));
    db->Write([&] {
        auto rows = db->All<Art>().Rows(&Art::Description);
        db->SetStored(rows.LinkAt(2), &Art::Description, QString("Bougie"));
        EXPECT_EQ(db->All<Art>().Where(Field(&Art::Description).Like("*bougie*")).Count(), 1u);
    });
    EXPECT_EQ(db->All<Art>().Where(Field(&Art::Description).Like("*bougie*")).Count(), 1u);
}

// A negated match on a null text: the same with a pattern the index narrows and one it does not.
TEST(FastPathsTest, NegatedMatchOnANullText)
{
    TempFolder folder;
    auto db = Fill(folder.File("f.db"));
    db->Write([&] {
        auto a = std::make_shared<Art>();
        a->Id = "null";
        db->Add(a);
    });
    const auto scan = db->All<Art>().Where(!Field(&Art::Description).Like("*zz*")).Count();     // no run of 3: no index
    const auto indexed = db->All<Art>().Where(!Field(&Art::Description).Like("*zzz*")).Count(); // index
    EXPECT_EQ(scan, indexed);
    EXPECT_EQ(indexed, 10u);
}

// A list that this handle last saw empty, filled meanwhile by another handle, then set here.
TEST(FastPathsTest, ListSetOverAStaleEmptySnapshot)
{
    TempFolder folder;
    const auto config = TestConfig(folder.File("g.db"));
    auto db = Store::Database::Open(config);
    db->Write([&] {
        for (const char* id : {"a", "b", "c"}) {
            auto tag = std::make_shared<Tag>();
            tag->Id = id;
            db->Add(tag);
        }
        auto p = std::make_shared<Product>();
        p->Id = "p";
        db->Add(p);
    });
    auto p = db->Find<Product>("p");
    {
        auto other = Store::Database::Open(config);
        other->Write([&] { other->Find<Product>("p")->Tags = {other->Find<Tag>("a"), other->Find<Tag>("b")}; });
    }
    EXPECT_NO_THROW(db->Write([&] { p->Tags = {db->Find<Tag>("c")}; }));
    auto reader = Store::Database::Open(config);
    auto check = reader->Find<Product>("p");
    ASSERT_EQ(check->Tags.size(), 1u);
    EXPECT_EQ(check->Tags[0]->Id, "c");
}

TEST(FastPathsTest, SetStoredRefusesAnotherHandlesLink)
{
    TempFolder folder;
    auto a = Fill(folder.File("h1.db"));
    auto b = Fill(folder.File("h2.db"));
    const auto rows = a->All<Art>().Rows(&Art::Id);
    EXPECT_THROW(b->Write([&] { b->SetStored(rows.LinkAt(0), &Art::Other, QString("wrong file")); }),
                 Store::StoreError);
    EXPECT_TRUE(b->Find<Art>("0")->Other.isNull());
}

} // namespace
