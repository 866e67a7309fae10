// The programming model: typed fields, live records, transactions, links and lists.
#include "TestRecords.h"
#include "TestSupport.h"
#include "ToolsFormat.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <thread>

// The public headers keep SQLite inside the engine.
#ifdef SQLITE_VERSION_NUMBER
#error "a public header of the store includes <sqlite3.h>"
#endif

using Store::Field;

namespace {

class ModelTest : public ::testing::Test {
protected:
    std::shared_ptr<Store::Database> Open() { return Store::Database::Open(TestConfig(folder.File("model.db"))); }
    static std::shared_ptr<Product> MakeProduct(const QString& id, const QString& no, const QString& description = {})
    {
        auto p = std::make_shared<Product>();
        p->Id = id;
        p->No = no;
        p->Description = description;
        return p;
    }
    TempFolder folder;
};

TEST_F(ModelTest, FieldsRoundTripThroughTheFile)
{
    const QDateTime minimum(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime withOffset = QDateTime::fromString("2024-07-01T12:30:15.250+02:00", Qt::ISODateWithMs);
    {
        auto db = Open();
        db->Write([&] {
            auto p = MakeProduct("a", ""); // empty text, not null
            p->Quantity = INT32_MIN;
            p->Price = 1234.5678;
            p->Blocked = true;
            p->ModifiedAt = withOffset;
            p->ValidFrom = minimum;
            db->Add(p);
            auto q = MakeProduct("b", QString()); // null text
            q->Quantity = INT32_MAX;
            db->Add(q);
        });
    }
    auto db = Open();
    auto a = db->Find<Product>("a");
    auto b = db->Find<Product>("b");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->No.isNull());
    EXPECT_TRUE(a->No.isEmpty());
    EXPECT_TRUE(b->No.isNull());
    EXPECT_TRUE(a->Description.isNull());
    EXPECT_EQ(a->Quantity, INT32_MIN);
    EXPECT_EQ(b->Quantity, INT32_MAX);
    EXPECT_DOUBLE_EQ(a->Price, 1234.5678);
    EXPECT_TRUE(a->Blocked);
    EXPECT_FALSE(b->Blocked);
    // Date-times come back at the same instant in their own offset; UTC stays UTC, and the
    // minimum date survives.
    EXPECT_EQ(a->ModifiedAt, withOffset);
    EXPECT_EQ(a->ModifiedAt.offsetFromUtc(), 2 * 3600);
    EXPECT_EQ(a->ModifiedAt.toString(Qt::ISODateWithMs), "2024-07-01T12:30:15.250+02:00");
    EXPECT_EQ(a->ValidFrom, minimum);
    EXPECT_EQ(a->ValidFrom.timeSpec(), Qt::UTC);
    EXPECT_FALSE(b->ModifiedAt.isValid());
    EXPECT_EQ(db->SchemaVersion(), 1u);
    // A change of the offset alone, at the same instant, is a change; so is one by link.
    const QDateTime sameInstant = withOffset.toOffsetFromUtc(-4 * 3600);
    db->Write([&] { a->ModifiedAt = sameInstant; });
    db->Write([&] { db->SetStored(db->StoredLink<Product>("b"), &Product::ModifiedAt, withOffset); });
    db.reset();
    db = Open();
    EXPECT_EQ(db->Find<Product>("a")->ModifiedAt.toString(Qt::ISODateWithMs), "2024-07-01T06:30:15.250-04:00");
    EXPECT_EQ(db->Find<Product>("b")->ModifiedAt.toString(Qt::ISODateWithMs), "2024-07-01T12:30:15.250+02:00");
}

TEST_F(ModelTest, ADateShowsItsOwnDayAfterAReload)
{
    // 00:30 on 5 March at +01:00 is still 4 March in UTC.
    const QDateTime earlyMorning(QDate(2025, 3, 5), QTime(0, 30), QTimeZone(3600));
    {
        auto db = Open();
        db->Write([&] {
            auto p = MakeProduct("a", "1");
            p->ModifiedAt = earlyMorning;
            db->Add(p);
        });
    }
    auto reloaded = Open()->Find<Product>("a");
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->ModifiedAt, earlyMorning);
    EXPECT_EQ(Tools::FormatDateDayMonthYear(reloaded->ModifiedAt), QStringLiteral("05/03/2025"));
}

TEST_F(ModelTest, LookupsOnOneHandleGiveTheSameLiveObject)
{
    auto db = Open();
    db->Write([&] { db->Add(MakeProduct("a", "1")); });
    auto first = db->Find<Product>("a");
    auto second = db->All<Product>().Where(Field(&Product::No) == QString("1")).First();
    EXPECT_EQ(first.get(), second.get());
    db->Write([&] { first->Price = 3; });
    EXPECT_EQ(second->Price, 3);
    // Another handle has its own objects and sees the committed value.
    auto other = Open();
    auto third = other->Find<Product>("a");
    EXPECT_NE(third.get(), first.get());
    EXPECT_EQ(third->Price, 3);
}

TEST_F(ModelTest, ChangesOutsideAWriteTransactionAreRefused)
{
    auto db = Open();
    EXPECT_THROW(db->Add(MakeProduct("a", "1")), Store::StoreError);
    db->Write([&] { db->Add(MakeProduct("a", "1")); });
    auto p = db->Find<Product>("a");
    EXPECT_THROW(db->Remove(p), Store::StoreError);
    p->Price = 9; // a plain struct cannot refuse this: the next write does, and undoes it
    try {
        db->Write([] {});
        FAIL() << "the change outside a transaction was accepted";
    } catch (const Store::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("Product 'a' (Price)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(p->Price, 0);
    db->Write([&] { p->Price = 4; }); // the handle works normally afterwards
    EXPECT_EQ(Open()->Find<Product>("a")->Price, 4);
}

// The change tracking takes a value still shared with the stored copy as unchanged: a text edited
// in place keeping its length, or a date-time moved to another offset at the same instant, is a
// change all the same, refused outside a write and saved inside one, also on a record the body
// never hands to the handle.
TEST_F(ModelTest, ChangesKeepingSizeOrInstantAreSeen)
{
    auto db = Open();
    const QDateTime utc = QDateTime::fromString("2024-07-01T10:00:00Z", Qt::ISODate);
    db->Write([&] {
        auto p = MakeProduct("a", "1234");
        p->ModifiedAt = utc;
        db->Add(p);
        db->Add(MakeProduct("b", "5"));
    });
    auto a = db->Find<Product>("a");
    auto b = db->Find<Product>("b");
    a->No[0] = QLatin1Char('X');
    EXPECT_THROW(db->Write([&] { b->Price = 1; }), Store::StoreError);
    EXPECT_EQ(a->No, "1234");
    EXPECT_EQ(b->Price, 0);

    db->Write([&] {
        b->Price = 2;
        a->No[0] = QLatin1Char('X');
        a->ModifiedAt = utc.toOffsetFromUtc(3600);
    });
    auto stored = Open()->Find<Product>("a");
    EXPECT_EQ(stored->No, "X234");
    EXPECT_EQ(stored->ModifiedAt.offsetFromUtc(), 3600);
    EXPECT_EQ(stored->ModifiedAt, utc);
}

TEST_F(ModelTest, WritesJoinAnOpenTransaction)
{
    auto db = Open();
    EXPECT_FALSE(db->IsInTransaction());
    db->Write([&] {
        EXPECT_TRUE(db->IsInTransaction());
        db->Write([&] { db->Add(MakeProduct("a", "1")); }); // joins
        EXPECT_TRUE(db->IsInTransaction());
        EXPECT_EQ(Open()->All<Product>().Count(), 0u); // not committed yet
    });
    EXPECT_FALSE(db->IsInTransaction());
    EXPECT_EQ(Open()->All<Product>().Count(), 1u);
}

// A nested write is a savepoint: a failure caught by the outer body undoes only the nested
// body's rows, lists and live records, and the outer transaction commits the rest.
TEST_F(ModelTest, ACaughtNestedFailureUndoesOnlyTheNestedChanges)
{
    auto db = Open();
    auto red = std::make_shared<Tag>();
    red->Id = "red";
    db->Write([&] {
        auto a = MakeProduct("a", "1", "kept");
        a->Tags.emplace_back(red);
        db->Add(a);
        db->Add(MakeProduct("b", "2", "b"));
    });
    auto a = db->Find<Product>("a");
    auto b = db->Find<Product>("b");
    auto added = MakeProduct("c", "3");
    db->Write([&] {
        a->Price = 5; // the outer body's change, not yet saved when the nested write begins
        db->Add(MakeProduct("d", "4"));
        EXPECT_THROW(db->Write([&] {
            a->Description = "changed";
            a->Tags.clear();
            db->Add(added);
            db->Remove(b);
            db->AddOrUpdate(MakeProduct("a", "1", "replaced"));
            EXPECT_EQ(db->All<Product>().Count(), 3u); // the nested body sees its own changes
            throw std::runtime_error("stop");
        }),
                     std::runtime_error);
        EXPECT_TRUE(db->IsInTransaction());
        // The live records are as they were when the nested write began.
        EXPECT_EQ(a->Description, "kept");
        EXPECT_EQ(a->Price, 5);
        ASSERT_EQ(a->Tags.size(), 1u);
        EXPECT_EQ(a->Tags[0]->Id, "red");
        EXPECT_FALSE(added->IsManaged());
        EXPECT_FALSE(b->IsRemoved());
        EXPECT_EQ(db->Find<Product>("b").get(), b.get());
        EXPECT_EQ(db->Find<Product>("c"), nullptr);
        a->Quantity = 2; // the outer body goes on
    });
    auto other = Open();
    const auto storedA = other->Find<Product>("a");
    ASSERT_NE(storedA, nullptr);
    EXPECT_EQ(storedA->Description, "kept");
    EXPECT_EQ(storedA->Price, 5);
    EXPECT_EQ(storedA->Quantity, 2);
    EXPECT_EQ(storedA->Tags.size(), 1u);
    EXPECT_NE(other->Find<Product>("b"), nullptr);
    EXPECT_NE(other->Find<Product>("d"), nullptr);
    EXPECT_EQ(other->Find<Product>("c"), nullptr);
    EXPECT_EQ(other->All<Product>().Count(), 3u);
    // The record the failed nested write added is a plain value again: it can be added afresh.
    db->Write([&] { db->Add(added); });
    EXPECT_EQ(Open()->All<Product>().Count(), 4u);
}

TEST_F(ModelTest, NestedWritesCommitWithTheOuterOneAndFailWithIt)
{
    auto db = Open();
    db->Write([&] { db->Add(MakeProduct("a", "1", "kept")); });
    auto a = db->Find<Product>("a");
    // A nested success is committed with the outer transaction, not before.
    db->Write([&] {
        db->Write([&] { a->Price = 3; });
        db->Write([&] { db->Add(MakeProduct("b", "2")); });
        EXPECT_EQ(Open()->Find<Product>("a")->Price, 0);
    });
    EXPECT_EQ(Open()->Find<Product>("a")->Price, 3);
    EXPECT_NE(Open()->Find<Product>("b"), nullptr);
    // A nested failure the outer body does not catch rolls everything back; so does an outer
    // failure after a nested success.
    for (const bool nestedFails : {true, false}) {
        EXPECT_THROW(db->Write([&] {
            a->Description = "outer";
            db->Write([&] {
                a->Price = 9;
                db->Add(MakeProduct("c", "3"));
                if (nestedFails) throw std::runtime_error("nested");
            });
            throw std::runtime_error("outer");
        }),
                     std::runtime_error);
        EXPECT_FALSE(db->IsInTransaction());
        EXPECT_EQ(a->Description, "kept");
        EXPECT_EQ(a->Price, 3);
        EXPECT_EQ(db->Find<Product>("c"), nullptr);
        EXPECT_EQ(Open()->All<Product>().Count(), 2u);
    }
    // A write of a few records inside a write: a failure gives them back their values.
    auto b = db->Find<Product>("b");
    db->Write([&] {
        a->Quantity = 6; // the outer body's change, not saved yet
        EXPECT_THROW(db->WriteRecords({a.get()}, [&] {
            a->Quantity = 7;
            a->Price = 8;
            throw std::runtime_error("nested");
        }),
                     std::runtime_error);
        EXPECT_EQ(a->Quantity, 6);
        EXPECT_EQ(a->Price, 3);
        b->Quantity = 1;
    });
    EXPECT_EQ(Open()->Find<Product>("a")->Quantity, 6);
    EXPECT_EQ(Open()->Find<Product>("b")->Quantity, 1);
    // One whose body had rows written (a query saved the outer body's change) cannot be undone
    // alone: the whole transaction goes, even when the outer body catches the failure.
    EXPECT_THROW(db->Write([&] {
        b->Quantity = 2;
        EXPECT_THROW(db->WriteRecords({a.get()}, [&] {
            a->Price = 9;
            EXPECT_EQ(db->All<Product>().Where(Field(&Product::Quantity) == 2).Count(), 1u);
            throw std::runtime_error("nested");
        }),
                     std::runtime_error);
        EXPECT_FALSE(db->IsInTransaction());
        EXPECT_THROW(db->Write([&] { b->Quantity = 3; }), Store::StoreError); // no write begins
    }),
                 Store::StoreError);
    EXPECT_EQ(b->Quantity, 1);
    EXPECT_EQ(a->Price, 3);
    EXPECT_EQ(Open()->Find<Product>("b")->Quantity, 1);
    db->Write([&] { b->Quantity = 4; }); // the handle writes again afterwards
    EXPECT_EQ(Open()->Find<Product>("b")->Quantity, 4);

    // Inside a write of a few records too: the nested failure undoes only its own change.
    db->WriteRecords({a.get()}, [&] {
        a->Quantity = 4;
        EXPECT_THROW(db->Write([&] {
            a->Price = 8;
            throw std::runtime_error("nested");
        }),
                     std::runtime_error);
        EXPECT_EQ(a->Price, 3);
        EXPECT_EQ(a->Quantity, 4);
    });
    EXPECT_EQ(Open()->Find<Product>("a")->Quantity, 4);
    EXPECT_EQ(Open()->Find<Product>("a")->Price, 3);
}

// What must wait for the changes to be durable runs after the commit, never after a rollback.
TEST_F(ModelTest, AfterCommitRunsOnceTheChangesAreCommitted)
{
    auto db = Open();
    std::vector<std::string> ran;
    db->AfterCommit([&] { ran.push_back("outside"); }); // no transaction: at once
    db->Write([&] {
        db->Add(MakeProduct("a", "1"));
        db->AfterCommit([&] {
            EXPECT_FALSE(db->IsInTransaction());
            EXPECT_NE(Open()->Find<Product>("a"), nullptr); // committed
            ran.push_back("outer");
        });
        db->Write([&] { db->AfterCommit([&] { ran.push_back("nested"); }); });
        EXPECT_THROW(db->Write([&] {
            db->AfterCommit([&] { ran.push_back("failed nested"); });
            throw std::runtime_error("nested");
        }),
                     std::runtime_error);
        EXPECT_EQ(ran, std::vector<std::string>{"outside"});
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"outside", "outer", "nested"}));
    EXPECT_THROW(db->Write([&] {
        db->AfterCommit([&] { ran.push_back("rolled back"); });
        throw std::runtime_error("outer");
    }),
                 std::runtime_error);
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(ModelTest, AddRefusesAStoredKeyAndAddOrUpdateOverwritesInPlace)
{
    auto db = Open();
    db->Write([&] {
        auto a = MakeProduct("a", "1", "first");
        a->lastsync = "local";
        a->Quantity = 5;
        db->Add(a);
        db->Add(MakeProduct("b", "2"));
    });
    EXPECT_THROW(db->Write([&] { db->Add(MakeProduct("a", "x")); }), Store::StoreError);
    auto live = db->Find<Product>("a");
    auto replacement = MakeProduct("a", "1", "second"); // lastsync and Quantity at their defaults
    std::shared_ptr<Product> stored;
    db->Write([&] { stored = db->AddOrUpdate(replacement); });
    // The loaded object is the live one and took every field, local ones included.
    EXPECT_EQ(stored.get(), live.get());
    EXPECT_EQ(live->Description, "second");
    EXPECT_TRUE(live->lastsync.isNull());
    EXPECT_EQ(live->Quantity, 0);
    // Same place in store order.
    auto all = Open()->All<Product>().ToList();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->Id, "a");
    EXPECT_EQ(all[0]->Description, "second");
    // Without a loaded object the given one becomes the live one.
    auto fresh = Open();
    auto again = MakeProduct("b", "2", "third");
    fresh->Write([&] { EXPECT_EQ(fresh->AddOrUpdate(again).get(), again.get()); });
    EXPECT_TRUE(again->IsManaged());
    EXPECT_EQ(fresh->Find<Product>("b").get(), again.get());
}

TEST_F(ModelTest, PutStoresPlainValuesAndStoredLinkLinksWithoutLoading)
{
    auto db = Open();
    db->Write([&] {
        auto tag = std::make_shared<Tag>();
        tag->Id = "t";
        auto first = MakeProduct("a", "1", "first");
        first->Tags = {db->Add(tag)};
        db->Add(first);
        db->Add(MakeProduct("b", "2"));
    });
    auto live = db->Find<Product>("b");
    Product added = *MakeProduct("c", "3", "new");
    added.Tags = {db->StoredLink<Tag>("t")};
    Product replacing = *MakeProduct("a", "1", "second"); // its list replaced by an empty one
    Product replacingLive = *MakeProduct("b", "2", "live");
    Product nullKey = *MakeProduct(QString(), "none");
    // A key twice in one write: the second replaces the row the first added, list included.
    Product once = *MakeProduct("e", "5", "once");
    Product twice = *MakeProduct("e", "5", "twice");
    twice.Tags = {db->StoredLink<Tag>("t")};
    db->Write([&] {
        for (Product* p : {&added, &replacing, &replacingLive, &nullKey, &once, &twice}) db->Put(*p);
    });
    // The values stay plain; a loaded record takes the new values; store order is kept.
    EXPECT_FALSE(added.IsManaged());
    EXPECT_FALSE(replacing.IsManaged());
    EXPECT_EQ(live->Description, "live");
    auto reader = Open();
    auto all = reader->All<Product>().ToList();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0]->Description, "second");
    EXPECT_TRUE(all[0]->Tags.empty());
    EXPECT_EQ(all[1]->Description, "live");
    EXPECT_EQ(all[2]->Id, "c");
    ASSERT_EQ(all[2]->Tags.size(), 1u);
    EXPECT_EQ(all[2]->Tags[0]->Id, "t");
    EXPECT_EQ(all[3]->No, "none");
    EXPECT_EQ(all[4]->Description, "twice");
    ASSERT_EQ(all[4]->Tags.size(), 1u);
    EXPECT_EQ(all[4]->Tags[0]->Id, "t");
    // A second null-key value replaces the first; a rollback stores nothing.
    db->Write([&] { db->Put(*MakeProduct(QString(), "again")); });
    EXPECT_EQ(Open()->Find<Product>(QString())->No, "again");
    EXPECT_THROW(db->Write([&] {
        db->Put(*MakeProduct("d", "4"));
        throw Store::StoreError("abandoned");
    }),
                 Store::StoreError);
    EXPECT_FALSE(Open()->Find<Product>("d"));
    EXPECT_TRUE(db->StoredLink<Tag>("missing").IsNull());
    EXPECT_THROW(db->Put(added), Store::StoreError); // outside a write
}

// The links of many keys at once are those StoredLink gives one by one: present, missing,
// repeated, a null key, non-ASCII, more keys than one read takes, and records that the open
// write has just stored.
TEST_F(ModelTest, StoredLinksGiveWhatStoredLinkGivesForEachKey)
{
    auto db = Open();
    db->Write([&] {
        for (int i = 0; i < 1300; ++i) db->Put(*MakeProduct(QString::number(i), "n"));
        db->Put(*MakeProduct(QString(), "null key"));
        db->Put(*MakeProduct(QStringLiteral("clé"), "accent"));
        db->Put(*MakeProduct("", "empty key"));
    });
    std::vector<QString> keys = {"7", "missing", "7", QString(), QStringLiteral("clé"), QStringLiteral("cle"), "",
                                 "1299", "1300"};
    for (int i = 1299; i >= 0; i -= 2) keys.push_back(QString::number(i));
    const auto same = [&](const std::vector<QString>& asked) {
        const auto links = db->StoredLinks<Product>(asked);
        ASSERT_EQ(links.size(), asked.size());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            const auto one = db->StoredLink<Product>(asked[i]);
            EXPECT_EQ(links[i].IsNull(), one.IsNull()) << i;
            EXPECT_EQ(links[i].get(), one.get()) << i;
        }
    };
    same(keys);
    same({});
    EXPECT_TRUE(db->StoredLinks<Product>({"missing", "1300"})[1].IsNull());
    EXPECT_EQ(db->StoredLinks<Product>({"missing", "12"})[1]->No, "n");
    db->Write([&] {
        db->Put(*MakeProduct("new", "put"));
        db->Add(MakeProduct("added", "add"));
        const auto links = db->StoredLinks<Product>({"new", "added", "missing"});
        EXPECT_EQ(links[0]->No, "put");
        EXPECT_EQ(links[1].get(), db->Find<Product>("added").get());
        EXPECT_TRUE(links[2].IsNull());
    });
}

TEST_F(ModelTest, KeylessClassesAndANullKey)
{
    auto db = Open();
    db->Write([&] {
        auto n1 = std::make_shared<Note>();
        n1->Text = "x";
        db->Add(n1);
        db->Add(std::make_shared<Note>(*n1)); // same values: a second record
        EXPECT_THROW(db->AddOrUpdate(std::make_shared<Note>()), Store::StoreError);
        db->Add(MakeProduct(QString(), "nokey"));
    });
    EXPECT_EQ(db->All<Note>().Count(), 2u);
    EXPECT_EQ(db->Find<Product>(QString())->No, "nokey");
    EXPECT_THROW(db->Write([&] { db->Add(MakeProduct(QString(), "second")); }), Store::StoreError);
    db->Write([&] { db->AddOrUpdate(MakeProduct(QString(), "replaced")); });
    EXPECT_EQ(Open()->Find<Product>(QString())->No, "replaced");
    EXPECT_EQ(db->All<Product>().Count(), 1u);
}

TEST_F(ModelTest, LinksAndListsStoreUnstoredTargetsWithTheirParent)
{
    auto t1 = std::make_shared<Tag>();
    t1->Id = "t1";
    auto t2 = std::make_shared<Tag>();
    t2->Id = "t2";
    {
        auto db = Open();
        db->Write([&] {
            auto p = MakeProduct("p", "1");
            p->MainTag = t1;
            p->Tags = {t2, t1, t2}; // duplicates allowed
            db->Add(p);
            auto q = MakeProduct("q", "2");
            q->Tags = {t2}; // one tag in several lists
            db->Add(q);
        });
        EXPECT_TRUE(t1->IsManaged());
        EXPECT_EQ(db->All<Tag>().Count(), 2u);
    }
    auto db = Open();
    auto p = db->Find<Product>("p");
    ASSERT_TRUE(p->MainTag);
    EXPECT_EQ(p->MainTag->Id, "t1");
    ASSERT_EQ(p->Tags.size(), 3u);
    EXPECT_EQ(p->Tags[0]->Id, "t2");
    EXPECT_EQ(p->Tags[1].get(), p->MainTag.get()); // identity through links too
    EXPECT_EQ(p->Tags[2].get(), db->Find<Tag>("t2").get());
    const std::shared_ptr<Tag> shared = p->MainTag.Shared();
    EXPECT_EQ(shared, db->Find<Tag>("t1"));
    // Lists are emptied and refilled in place.
    db->Write([&] {
        p->Tags.clear();
        p->Tags.push_back(db->Find<Tag>("t1"));
    });
    EXPECT_EQ(Open()->Find<Product>("p")->Tags.size(), 1u);
}

TEST_F(ModelTest, RemovingARecordTakesItOutOfListsAndLinks)
{
    auto db = Open();
    db->Write([&] {
        auto tag = std::make_shared<Tag>();
        tag->Id = "t";
        auto keep = std::make_shared<Tag>();
        keep->Id = "k";
        auto p = MakeProduct("p", "1");
        p->MainTag = tag;
        p->Tags = {tag, keep, tag};
        db->Add(p);
        auto q = MakeProduct("q", "2");
        q->MainTag = tag;
        db->Add(q);
    });
    auto p = db->Find<Product>("p"); // q stays unloaded: its row is cleaned in the file
    auto tag = db->Find<Tag>("t");
    db->Write([&] { db->Remove(tag); });
    EXPECT_TRUE(tag->IsRemoved());
    EXPECT_FALSE(p->MainTag);
    ASSERT_EQ(p->Tags.size(), 1u);
    EXPECT_EQ(p->Tags[0]->Id, "k");
    auto other = Open();
    EXPECT_FALSE(other->Find<Product>("q")->MainTag);
    EXPECT_EQ(other->Find<Product>("p")->Tags.size(), 1u);
    EXPECT_EQ(other->Find<Tag>("t"), nullptr);
}

TEST_F(ModelTest, RollbackUndoesTheTouchedObjects)
{
    auto db = Open();
    db->Write([&] {
        db->Add(MakeProduct("a", "1", "kept"));
        db->Add(MakeProduct("b", "2"));
    });
    auto a = db->Find<Product>("a");
    auto b = db->Find<Product>("b");
    auto added = MakeProduct("c", "3");
    EXPECT_THROW(db->Write([&] {
        a->Description = "changed";
        db->AddOrUpdate(MakeProduct("a", "1", "replaced"));
        db->Add(added);
        db->Remove(b);
        a->Price = 7;
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(a->Description, "kept");
    EXPECT_EQ(a->Price, 0);
    EXPECT_FALSE(added->IsManaged());
    EXPECT_FALSE(b->IsRemoved());
    EXPECT_TRUE(b->IsManaged());
    EXPECT_EQ(db->Find<Product>("b").get(), b.get());
    EXPECT_EQ(db->All<Product>().Count(), 2u);
    // The unmanaged record can be added afresh.
    db->Write([&] { db->Add(added); });
    EXPECT_EQ(db->All<Product>().Count(), 3u);
}

TEST_F(ModelTest, ARecordChangedAndDroppedInsideAWriteIsSaved)
{
    auto db = Open();
    db->Write([&] { db->Add(MakeProduct("a", "1")); });
    db->Write([&] { db->Find<Product>("a")->Price = 5; }); // the object dies before the commit
    EXPECT_EQ(Open()->Find<Product>("a")->Price, 5);
    // Outside a write the change cannot be saved: the next write reports it.
    db->Find<Product>("a")->Price = 6;
    EXPECT_THROW(db->Write([] {}), Store::StoreError);
    EXPECT_EQ(db->Find<Product>("a")->Price, 5);
}

// The download pattern: stamp what arrives, then block what carries another stamp.
TEST_F(ModelTest, QueriesInsideAWriteSeeTheChangesMadeInIt)
{
    auto db = Open();
    db->Write([&] {
        db->Add(MakeProduct("a", "1"));
        db->Add(MakeProduct("b", "2"));
    });
    db->Write([&] {
        db->Find<Product>("a")->lastsync = "run";
        auto fresh = MakeProduct("c", "3");
        fresh->lastsync = "run";
        db->AddOrUpdate(fresh);
        for (auto& p : db->All<Product>().Where(Field(&Product::lastsync) != QString("run")).ToList())
            p->Blocked = true;
        EXPECT_EQ(db->All<Product>().Where(Field(&Product::Blocked) == true).Count(), 1u);
    });
    auto other = Open();
    EXPECT_TRUE(other->Find<Product>("b")->Blocked);
    EXPECT_FALSE(other->Find<Product>("a")->Blocked);
    EXPECT_EQ(other->Find<Product>("a")->lastsync, "run");
}

TEST_F(ModelTest, AStoredKeyCannotChange)
{
    auto db = Open();
    db->Write([&] { db->Add(MakeProduct("a", "1")); });
    auto a = db->Find<Product>("a");
    EXPECT_THROW(db->Write([&] { a->Id = "b"; }), Store::StoreError);
    EXPECT_EQ(a->Id, "a");
    EXPECT_EQ(db->Find<Product>("b"), nullptr);
}

TEST_F(ModelTest, TheChangeHookSeesEachSavedField)
{
    auto db = Open();
    auto q = std::make_shared<Quote>();
    q->Id = "q";
    Quote::changes.clear();
    db->Write([&] { db->Add(q); });
    EXPECT_TRUE(Quote::changes.empty()); // adding is not a change
    db->Write([&] { q->Total = 12; });
    EXPECT_TRUE(q->toPost);
    EXPECT_EQ(Quote::changes, (std::vector<QString>{"Total", "toPost"}));
    EXPECT_TRUE(Open()->Find<Quote>("q")->toPost);
    // Clearing the flag alone does not set it again.
    Quote::changes.clear();
    db->Write([&] { q->toPost = false; });
    EXPECT_FALSE(q->toPost);
    EXPECT_EQ(Quote::changes, std::vector<QString>{"toPost"});
    // A query inside the write sees the change, and the hook has run by then.
    db->Write([&] {
        q->Status = "sent";
        EXPECT_EQ(db->All<Quote>().Where(Field(&Quote::Status) == QString("sent")).Count(), 1u);
        EXPECT_TRUE(q->toPost);
    });
}

TEST_F(ModelTest, AHandleBelongsToItsThread)
{
    auto db = Open();
    db->Write([&] { db->Add(MakeProduct("a", "1")); });
    auto p = db->Find<Product>("a");
    std::string error;
    std::thread([&] {
        try {
            db->Find<Product>("a");
        } catch (const Store::StoreError& e) {
            error = e.what();
        }
    }).join();
    EXPECT_NE(error.find("another thread"), std::string::npos) << error;
    // A handle of its own on the other thread works.
    int quantity = -1;
    std::thread([&] {
        quantity = Store::Database::Open(TestConfig(folder.File("model.db")))->Find<Product>("a")->Quantity;
    }).join();
    EXPECT_EQ(quantity, 0);
}

} // namespace
