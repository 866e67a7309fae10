// The trigram index of FullText fields: text matches give the same records with and without
// it, it follows every change (also rollbacks and schema evolutions), and the lists of many
// records read at once keep their order.
#include "Query.h"
#include "TestRecords.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

using Store::Field;

namespace {

// The same stored class as three programs declare it: without the index, with it, and with it
// and one more field (so that the evolution makes the table again).
enum class Shape { Plain, Indexed, Extended };

template <Shape S>
struct ArticleOf : Store::Object {
    QString Id;
    QString No;
    QString Description;
    QString Gtin;
    QString Note;
    QString Color;
    Store::List<Tag> Tags;
    static const Store::ClassInfo& Class()
    {
        static const Store::ClassInfo info = [] {
            const unsigned index = S == Shape::Plain ? Store::NoFlags : Store::FullText;
            Store::ClassBuilder<ArticleOf> b("Article");
            b.Key(&ArticleOf::Id, "Id", "id")
                .Field(&ArticleOf::No, "No", "no", Store::Search | Store::Indexed | index)
                .Field(&ArticleOf::Description, "Description", "description", Store::Search | index)
                .Field(&ArticleOf::Gtin, "Gtin", "gtin", Store::Search | index)
                .Field(&ArticleOf::Note, "Note", "note", Store::Search)
                .Field(&ArticleOf::Tags, "Tags");
            if (S == Shape::Extended) b.Field(&ArticleOf::Color, "Color", "color");
            return b.Build();
        }();
        return info;
    }
};
using Article = ArticleOf<Shape::Indexed>;

template <Shape S>
Store::FileConfig ArticleConfig(const QString& path)
{
    Store::FileConfig c;
    c.path = path;
    c.schemaVersion = 1;
    c.classes = Store::Classes<Tag, ArticleOf<S>>();
    return c;
}

using Ids = std::vector<QString>;

template <class T>
Ids IdsOf(const std::vector<std::shared_ptr<T>>& records)
{
    Ids ids;
    for (const auto& r : records) ids.push_back(r->Id);
    return ids;
}

// What the file holds beside the records: the index's tables, and whether the index agrees
// with the rows (FTS5's own check against its content table).
struct RawFile {
    explicit RawFile(const QString& path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~RawFile() { sqlite3_close(db); }
    QStringList IndexTables()
    {
        QStringList names;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE substr(name, 1, 6) = '__fts:' ORDER BY name", -1,
                           &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return names;
    }
    // The rows the index has still to take in: those of its queue, and those above its mark.
    int Queued()
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db,
            "SELECT (SELECT COUNT(*) FROM \"__fts:Article:queue\") + (SELECT COUNT(*) FROM \"Article\" "
            "WHERE \"_id\" > (SELECT \"value\" FROM \"__store_meta\" WHERE \"key\" = '__fts:Article:mark'))",
            -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }
    bool IndexAgrees()
    {
        return sqlite3_exec(db, "INSERT INTO \"__fts:Article\" (\"__fts:Article\", rank) VALUES ('integrity-check', 1)",
                            nullptr, nullptr, nullptr)
            == SQLITE_OK;
    }
    sqlite3* db = nullptr;
};

struct Row {
    const char* id;
    const char* no;
    const char* description;
    const char* gtin;
    const char* note;
};
const Row kRows[] = {
    {"1", "A1", "Coca-Cola 33cl", "3000000700011", nullptr},
    {"2", "A2", "Coca-Cola 50cl", "3000000700028", nullptr},
    {"3", "B1", "Café crème", nullptr, nullptr},
    {"4", "B2", "CAFÉ NOIR", nullptr, nullptr},
    {"5", "C1", "Remise 10% spéciale", nullptr, nullptr},
    {"6", "C2", "Remise 100 spéciale", nullptr, nullptr},
    {"7", "D1", "code_promo [x]", nullptr, nullptr},
    {"8", "D2", "codeXpromo", nullptr, nullptr},
    {"9", "E1", "Jus \"bio\" l'orange", nullptr, nullptr},
    {"10", "E2", nullptr, nullptr, "note spéciale"},
};

struct Case {
    const char* pattern;
    Ids ids;
};
// Patterns with and without a literal run of 3 characters or more.
const Case kCases[] = {
    {"*coca*33*", {"1"}},
    {"*COCA*", {"1", "2"}},
    {"*café*", {"3", "4"}}, // é matches É
    {"*CAFÉ*", {"3", "4"}},
    {"*3?cl*", {"1"}}, // no run long enough: the scan alone
    {"*?0cl*", {"2"}},
    {"*10%*", {"5"}}, // % is literal
    {"*10_*", {}},    // _ is literal
    {"*code_promo*", {"7"}},
    {"*[x]*", {"7"}},     // [ is literal
    {"*\"bio\"*", {"9"}}, // quotes of the text itself
    {"*\"bio*", {"9"}},
    {"*\" l'*", {"9"}},
    {"*l'orange*", {"9"}},
    {"*coca\" OR \"café*", {}}, // the index's query language has no say
    {"*NEAR(coca*", {}},
    {"*0070002*", {"2"}},      // in Gtin
    {"*a1*", {"1"}},           // in No (two characters: the scan)
    {"*spéciale", {"5", "6"}}, // the note of 10 is not among the fields
    {"remise*", {"5", "6"}},
    {"*", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
};

template <Shape S>
void ExpectCases(const QString& path)
{
    using A = ArticleOf<S>;
    const std::shared_ptr<Store::Database> db = Store::Database::Open(ArticleConfig<S>(path));
    for (const auto& c : kCases) {
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(IdsOf(db->All<A>().Where(Store::AnyLike<A>({&A::No, &A::Description, &A::Gtin}, pattern)).ToList()),
                  c.ids)
            << c.pattern << " shape " << int(S);
        // A single field gives what the or of single fields gives.
        EXPECT_EQ(IdsOf(db->All<A>().Where(Store::AnyLike<A>({&A::Description}, pattern)).ToList()),
                  IdsOf(db->All<A>().Where(Field(&A::Description).Like(pattern)).ToList()))
            << c.pattern;
    }
    // Several words (asked of the index together), also with a negated one.
    auto words = [&](std::initializer_list<const char*> patterns, const char* without = nullptr) {
        auto query = db->All<A>();
        for (const char* p : patterns)
            query.Where(Store::AnyLike<A>({&A::No, &A::Description, &A::Gtin}, QString::fromUtf8(p)));
        if (without) query.Where(!Store::AnyLike<A>({&A::Description}, QString::fromUtf8(without)));
        return IdsOf(query.ToList());
    };
    EXPECT_EQ(words({"*coca*", "*50cl*"}), Ids({"2"}));
    EXPECT_EQ(words({"*CAFÉ*", "*noir*", "*b2*"}), Ids({"4"}));
    EXPECT_EQ(words({"*coca*"}, "*33cl*"), Ids({"2"}));
    EXPECT_TRUE(words({"*coca*", "*crème*"}).empty());
    // With a field outside the index, and as a prefix.
    EXPECT_EQ(IdsOf(db->All<A>().Where(Store::AnyLike<A>({&A::Description, &A::Note}, "*note spé*")).ToList()),
              Ids({"10"}));
    EXPECT_EQ(IdsOf(db->All<A>().Where(Field(&A::Description).StartsWith(QString::fromUtf8("COCA-COLA 3"))).ToList()),
              Ids({"1"}));
    EXPECT_TRUE(
        db->All<A>().Where(Field(&A::Description).StartsWith("coca*")).ToList().empty()); // * is literal in a prefix
}

TEST(FullTextTest, MatchesAsTheScanWithAndWithoutTheIndex)
{
    TempFolder folder;
    const QString path = folder.File("articles.db");
    {
        auto db = Store::Database::Open(ArticleConfig<Shape::Plain>(path));
        db->Write([&] {
            for (const auto& r : kRows) {
                auto a = std::make_shared<ArticleOf<Shape::Plain>>();
                a->Id = r.id;
                a->No = r.no;
                if (r.description) a->Description = QString::fromUtf8(r.description);
                if (r.gtin) a->Gtin = r.gtin;
                if (r.note) a->Note = QString::fromUtf8(r.note);
                db->Add(a);
            }
        });
    }
    ExpectCases<Shape::Plain>(path);
    EXPECT_TRUE(RawFile(path).IndexTables().isEmpty());

    // An existing file gets the index, filled from its rows, when a program declares it.
    ExpectCases<Shape::Indexed>(path);
    EXPECT_TRUE(RawFile(path).IndexTables().contains("__fts:Article"));
    EXPECT_TRUE(RawFile(path).IndexAgrees());
    // A table made again by the evolution gets its index made again.
    ExpectCases<Shape::Extended>(path);
    EXPECT_TRUE(RawFile(path).IndexAgrees());
    // A program without the index drops it.
    ExpectCases<Shape::Plain>(path);
    EXPECT_TRUE(RawFile(path).IndexTables().isEmpty());
}

TEST(FullTextTest, FollowsUpdatesRemovalsAndRollbacks)
{
    TempFolder folder;
    const QString path = folder.File("articles.db");
    auto db = Store::Database::Open(ArticleConfig<Shape::Indexed>(path));
    auto find = [&](const char* pattern) {
        return IdsOf(
            db->All<Article>().Where(Store::AnyLike<Article>({&Article::No, &Article::Description}, pattern)).ToList());
    };
    db->Write([&] {
        for (int i = 1; i <= 3; ++i) {
            auto a = std::make_shared<Article>();
            a->Id = QString::number(i);
            a->No = "N" + QString::number(i);
            a->Description = "Savon de Marseille " + QString::number(i);
            db->Add(a);
        }
    });
    auto one = db->Find<Article>("1");
    db->Write([&] {
        one->Description = QString::fromUtf8("Éponge jaune");
        // A query inside the write sees the change through the index.
        EXPECT_EQ(find("*éponge*"), Ids({"1"}));
    });
    EXPECT_EQ(find("*savon*"), Ids({"2", "3"}));
    EXPECT_EQ(find("*ÉPONGE*"), Ids({"1"}));

    db->Write([&] {
        auto replacement = std::make_shared<Article>();
        replacement->Id = "2";
        replacement->No = "N2";
        replacement->Description = "Bougie parfumée";
        db->AddOrUpdate(replacement);
        db->Remove(db->Find<Article>("3"));
    });
    EXPECT_TRUE(find("*savon*").empty());
    EXPECT_EQ(find("*bougie*"), Ids({"2"}));

    EXPECT_THROW(db->Write([&] {
        one->Description = "Torchon coton";
        db->All<Article>().Where(Field(&Article::Id) == QString("2")).Remove();
        throw std::runtime_error("abandoned");
    }),
                 std::runtime_error);
    EXPECT_EQ(find("*éponge*"), Ids({"1"}));
    EXPECT_EQ(find("*bougie*"), Ids({"2"}));
    EXPECT_TRUE(find("*torchon*").empty());
    EXPECT_TRUE(RawFile(path).IndexAgrees());

    // A nested write that fails after a query brought the index up to date inside it: the
    // index and its queue go back with its rows, and the outer write commits the rest.
    db->Write([&] {
        one->No = "N1b";
        EXPECT_THROW(db->Write([&] {
            one->Description = "Torchon coton";
            EXPECT_EQ(find("*torchon*"), Ids({"1"}));
            db->Remove(db->Find<Article>("2"));
            throw std::runtime_error("abandoned");
        }),
                     std::runtime_error);
        EXPECT_TRUE(find("*torchon*").empty());
        EXPECT_EQ(find("*bougie*"), Ids({"2"}));
    });
    EXPECT_EQ(find("*n1b*"), Ids({"1"}));
    EXPECT_EQ(find("*éponge*"), Ids({"1"}));
    EXPECT_EQ(find("*bougie*"), Ids({"2"}));
    EXPECT_TRUE(find("*torchon*").empty());
    EXPECT_TRUE(RawFile(path).IndexAgrees());
    EXPECT_EQ(RawFile(path).Queued(), 0);

    db->Write([&] { db->RemoveAll<Article>(); });
    EXPECT_TRUE(find("*").empty());
    EXPECT_TRUE(RawFile(path).IndexAgrees());
}

// A commit that leaves the index for later (the pages of a download before its last): no query
// reads the stale index meanwhile, and the next commit that does not leave it works it off.
TEST(FullTextTest, ACommitMayLeaveTheIndexForLater)
{
    TempFolder folder;
    const QString path = folder.File("articles.db");
    auto db = Store::Database::Open(ArticleConfig<Shape::Indexed>(path));
    auto find = [&](const char* pattern) {
        return IdsOf(
            db->All<Article>().Where(Store::AnyLike<Article>({&Article::No, &Article::Description}, pattern)).ToList());
    };
    auto add = [&](const char* id, const char* description) {
        auto a = std::make_shared<Article>();
        a->Id = id;
        a->No = QString("N") + id;
        a->Description = QString::fromUtf8(description);
        db->Add(a);
    };
    db->Write([&] {
        add("1", "Savon de Marseille");
        add("2", "Savon noir");
        add("3", "Savon d'Alep");
    });
    db->Write([&] {
        db->LeaveTextIndexesForLater();
        add("4", "Bougie parfumée");
        db->Find<Article>("1")->Description = "Torchon coton";
        db->Remove(db->Find<Article>("2"));
    });
    EXPECT_EQ(RawFile(path).Queued(), 3);
    // Outside a transaction: the rows of the exact tests.
    EXPECT_EQ(find("*bougie*"), Ids({"4"}));
    EXPECT_EQ(find("*torchon*"), Ids({"1"}));
    EXPECT_EQ(find("*savon*"), Ids({"3"}));
    EXPECT_EQ(db->All<Article>().Where(Store::AnyLike<Article>({&Article::Description}, "*savon*")).Count(), 1u);
    // Inside one: the index is brought up to date first.
    db->Write([&] {
        db->LeaveTextIndexesForLater();
        EXPECT_EQ(find("*torchon*"), Ids({"1"}));
        add("5", "Bougie rouge");
    });
    EXPECT_EQ(find("*bougie*"), Ids({"4", "5"}));
    EXPECT_EQ(RawFile(path).Queued(), 1);
    // A transaction rolled back carries nothing over: the next commit works the queue off.
    EXPECT_THROW(db->Write([&] {
        db->LeaveTextIndexesForLater();
        throw std::runtime_error("abandoned");
    }),
                 std::runtime_error);
    db->Write([&] { add("6", "Savon liquide"); });
    EXPECT_EQ(RawFile(path).Queued(), 0);
    EXPECT_TRUE(RawFile(path).IndexAgrees());
    EXPECT_EQ(find("*savon*"), Ids({"3", "6"}));
    EXPECT_EQ(find("*bougie*"), Ids({"4", "5"}));
}

// A download: pages whose commits leave the index for later (new rows, rows changed and
// removed above and below the index's mark, the last rows removed and their ids taken again),
// the handle closed in between, the file opened again as it is and by a program of a newer
// version; after each step the index agrees with the rows and gives what the scan gives.
TEST(FullTextTest, TheIndexStaysExactAcrossADownloadAndReopenings)
{
    TempFolder folder;
    const QString path = folder.File("articles.db");
    auto config = ArticleConfig<Shape::Indexed>(path);
    auto db = Store::Database::Open(config);
    auto put = [&](int id, const QString& description) {
        Article a;
        a.Id = QString::number(id);
        a.No = "N" + QString::number(id);
        a.Description = description;
        db->Put(a);
    };
    auto remove = [&](int id) { db->Remove(db->Find<Article>(QString::number(id))); };
    auto page = [&](const std::function<void()>& body, bool last) {
        db->Write(
            [&] {
                if (!last) db->LeaveTextIndexesForLater();
                body();
            },
            last ? Store::Durability::Full : Store::Durability::Relaxed);
    };
    // Every article's words, found through the index and by the scan alone.
    auto expectExact = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(RawFile(path).Queued(), 0);
        EXPECT_TRUE(RawFile(path).IndexAgrees());
        for (const char* word : {"savon", "bougie", "torchon", "éponge", "brosse"}) {
            const QString pattern = QString("*%1*").arg(QString::fromUtf8(word));
            const auto indexed = IdsOf(
                db->All<Article>().Where(Store::AnyLike<Article>({&Article::Description}, pattern)).ToList());
            const auto scanned = IdsOf(db->All<Article>().Where(Field(&Article::Description).Like(pattern)).ToList());
            EXPECT_EQ(indexed, scanned) << word;
        }
    };
    page(
        [&] {
            for (int i = 1; i <= 4; ++i) put(i, "Savon " + QString::number(i));
        },
        true);
    expectExact("first set");

    page(
        [&] {
            for (int i = 5; i <= 8; ++i) put(i, "Bougie " + QString::number(i));
            put(6, "Torchon 6"); // new, changed
            remove(7);           // new, removed
            put(1, "Torchon 1"); // indexed, changed
            remove(2);           // indexed, removed
        },
        false);
    EXPECT_GT(RawFile(path).Queued(), 0);
    // The handle goes (a program stopped during the download): the next opening works the
    // pages off.
    db.reset();
    db = Store::Database::Open(config);
    expectExact("opened again");

    page(
        [&] {
            put(9, QString::fromUtf8("Éponge 9"));
            put(3, "Bougie 3");
        },
        false);
    page(
        [&] {
            remove(8);
            remove(9);
            put(10, "Brosse 10"); // takes the id of 8 or 9 again, below the mark
            put(11, "Brosse 11");
        },
        false);
    // A newer program's evolution keeps what the index has still to take in.
    db.reset();
    config.schemaVersion = 2;
    db = Store::Database::Open(config);
    expectExact("evolved");

    page(
        [&] {
            put(5, "Savon 5");
            put(12, "Savon 12");
        },
        false);
    page([&] { put(13, "Savon 13"); }, true);
    expectExact("last page");
}

// A file written by a program that noted every inserted row (no mark): whatever its queue
// holds, the opening makes the index again and it follows the rows from then on.
TEST(FullTextTest, AFileWhoseTriggersNotedEveryInsertIsTakenOver)
{
    TempFolder folder;
    const QString path = folder.File("articles.db");
    auto open = [&] { return Store::Database::Open(ArticleConfig<Shape::Indexed>(path)); };
    auto find = [](const std::shared_ptr<Store::Database>& db, const char* pattern) {
        return IdsOf(db->All<Article>().Where(Store::AnyLike<Article>({&Article::Description}, pattern)).ToList());
    };
    {
        auto db = open();
        db->Write([&] {
            auto a = std::make_shared<Article>();
            a->Id = "1";
            a->Description = "Savon";
            db->Add(a);
        });
    }
    {
        RawFile raw(path);
        const char* older =
            "DROP TRIGGER \"__fts:Article:insert\";"
            "CREATE TRIGGER \"__fts:Article:insert\" AFTER INSERT ON \"Article\" BEGIN INSERT INTO "
            "\"__fts:Article:queue\" (\"row\", \"indexed\") SELECT new.\"_id\", 0 WHERE NOT EXISTS (SELECT 1 FROM "
            "\"__fts:Article:queue\" WHERE \"row\" = new.\"_id\"); END;"
            "DELETE FROM \"__store_meta\" WHERE \"key\" = '__fts:Article:mark';"
            "INSERT INTO \"Article\" (\"Id\", \"Description\", \"Description__folded\") VALUES ('2', 'Bougie', 'bougie');"
            "UPDATE \"Article\" SET \"Description\" = 'Torchon', \"Description__folded\" = 'torchon' WHERE \"Id\" = '1';";
        ASSERT_EQ(sqlite3_exec(raw.db, older, nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(raw.Queued(), 2);
    }
    auto db = open();
    EXPECT_TRUE(RawFile(path).IndexAgrees());
    EXPECT_EQ(find(db, "*bougie*"), Ids({"2"}));
    EXPECT_EQ(find(db, "*torchon*"), Ids({"1"}));
    EXPECT_TRUE(find(db, "*savon*").empty());
    db->Write([&] {
        db->LeaveTextIndexesForLater();
        auto a = std::make_shared<Article>();
        a->Id = "3";
        a->Description = "Savon noir";
        db->Add(a);
    });
    EXPECT_EQ(RawFile(path).Queued(), 1);
    db->Write([] {});
    EXPECT_TRUE(RawFile(path).IndexAgrees());
    EXPECT_EQ(find(db, "*savon*"), Ids({"3"}));
}

// Another program (or a raw connection) that writes the file: through the triggers, or
// without them.
TEST(FullTextTest, ChangesMadeOutsideTheStoreReachTheIndex)
{
    TempFolder folder;
    const QString path = folder.File("articles.db");
    auto open = [&] { return Store::Database::Open(ArticleConfig<Shape::Indexed>(path)); };
    auto find = [](const std::shared_ptr<Store::Database>& db, const char* pattern) {
        return IdsOf(db->All<Article>().Where(Store::AnyLike<Article>({&Article::Description}, pattern)).ToList());
    };
    {
        auto db = open();
        db->Write([&] {
            auto a = std::make_shared<Article>();
            a->Id = "1";
            a->Description = "Savon";
            db->Add(a);
        });
    }
    {
        RawFile raw(path);
        ASSERT_EQ(sqlite3_exec(raw.db, "UPDATE \"Article\" SET \"Description__folded\" = 'bougie'", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    }
    EXPECT_EQ(find(open(), "*bougie*"), Ids({"1"}));
    {
        RawFile raw(path);
        ASSERT_EQ(
            sqlite3_exec(
                raw.db,
                "DROP TRIGGER \"__fts:Article:update\"; UPDATE \"Article\" SET \"Description__folded\" = 'torchon'",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    EXPECT_EQ(find(open(), "*torchon*"), Ids({"1"}));
    EXPECT_TRUE(RawFile(path).IndexAgrees());
}

TEST(FullTextTest, AFullTextFieldNeedsItsFoldedCopy)
{
    struct Bad : Store::Object {
        QString Text;
        static const Store::ClassInfo& Class()
        {
            static const Store::ClassInfo
                info = Store::ClassBuilder<Bad>("Bad").Field(&Bad::Text, "Text", "text", Store::FullText).Build();
            return info;
        }
    };
    TempFolder folder;
    Store::FileConfig c;
    c.path = folder.File("bad.db");
    c.classes = Store::Classes<Bad>();
    EXPECT_THROW(Store::Database::Open(c), Store::StoreError);
}

TEST(FullTextTest, ListsOfManyRecordsReadAtOnceKeepTheirOrder)
{
    TempFolder folder;
    const QString path = folder.File("articles.db");
    // Record i lists the tags i-1 .. 0 (of four, so with repeats), and 11 one more.
    auto expected = [](int i) {
        QStringList tags;
        for (int k = i - 1; k >= 0; --k) tags << "t" + QString::number(k % 4);
        if (i == 11) tags << "t3";
        return tags;
    };
    {
        auto db = Store::Database::Open(ArticleConfig<Shape::Indexed>(path));
        db->Write([&] {
            std::vector<std::shared_ptr<Tag>> tags;
            for (int i = 0; i < 4; ++i) {
                auto t = std::make_shared<Tag>();
                t->Id = "t" + QString::number(i);
                tags.push_back(db->Add(t));
            }
            for (int i = 0; i < 12; ++i) {
                auto a = std::make_shared<Article>();
                a->Id = QString::number(i);
                for (const QString& t : expected(i)) a->Tags.push_back(tags[t.mid(1).toInt()]);
                db->Add(a);
            }
        });
    }
    // All of them (a range of rows), and a few far apart.
    const std::vector<std::vector<QString>> reads = {{}, {"0", "11"}};
    for (const auto& ids : reads) {
        auto db = Store::Database::Open(ArticleConfig<Shape::Indexed>(path));
        auto query = db->All<Article>();
        if (!ids.empty()) query.Where(Field(&Article::Id).In(ids));
        auto articles = query.ToList();
        ASSERT_EQ(articles.size(), ids.empty() ? 12u : ids.size());
        for (const auto& a : articles) {
            QStringList tags;
            for (const auto& t : a->Tags) tags << t->Id;
            EXPECT_EQ(tags, expected(a->Id.toInt())) << a->Id.toStdString();
        }
    }
}

// Results whose first block is found alone (walking the order with a limit where the index
// would hand over many candidates) and the rest when first needed: the same records as ToList,
// the first block keeping its places when the file changes in between.
TEST(FullTextTest, ResultsCountedLaterGiveTheRecordsOfToList)
{
    TempFolder folder;
    const QString path = folder.File("screen.db");
    constexpr int kArticles = 2000;
    auto article = [](int i, const QString& no) {
        auto a = std::make_shared<Article>();
        a->Id = QString::number(i);
        a->No = no;
        a->Description = (i % 3 ? QStringLiteral("Savon %1") : QStringLiteral("Coca-Cola 33cl %1")).arg(i);
        if (i % 500 == 7) a->Description += QStringLiteral(" rare");
        return a;
    };
    auto db = Store::Database::Open(ArticleConfig<Shape::Indexed>(path));
    db->Write([&] {
        // Numbers out of store order, with ties.
        for (int i = 0; i < kArticles; ++i)
            db->Add(article(i, QStringLiteral("N%1").arg((i * 37) % 1500, 4, 10, QLatin1Char('0'))));
    });
    const auto text = [](const char* pattern) {
        return Store::AnyLike<Article>({&Article::No, &Article::Description, &Article::Gtin},
                                       QString::fromUtf8(pattern));
    };
    struct Listing {
        const char* name;
        std::function<Store::Query<Article>()> query;
        bool later; // more than a block, found by the walk
    };
    const std::vector<Listing> shapes = {
        {"no text, by number", [&] { return db->All<Article>().OrderBy(&Article::No); }, true},
        {"no text, descending", [&] { return db->All<Article>().OrderByDescending(&Article::No); }, true},
        {"store order", [&] { return db->All<Article>(); }, true},
        {"many candidates", [&] { return db->All<Article>().Where(text("*coca*")).OrderBy(&Article::No); }, true},
        {"two words",
         [&] { return db->All<Article>().Where(text("*coca*")).Where(text("*33cl*")).OrderBy(&Article::No); }, true},
        {"few candidates", [&] { return db->All<Article>().Where(text("*rare*")).OrderBy(&Article::No); }, false},
        {"a block or less", [&] { return db->All<Article>().Where(Field(&Article::No) < QStringLiteral("N0040")); },
         false},
        {"none", [&] { return db->All<Article>().Where(text("*absent*")); }, false},
    };
    for (const auto& shape : shapes) {
        const auto results = shape.query().ToResultsCountLater();
        EXPECT_EQ(!results.AllFound(), shape.later) << shape.name;
        if (shape.later) {
            EXPECT_EQ(results.KnownSize(), Store::ResultsBase::kBlock) << shape.name;
        }
        const auto list = shape.query().ToList();
        ASSERT_EQ(results.size(), list.size()) << shape.name;
        EXPECT_TRUE(results.AllFound()) << shape.name;
        std::vector<std::shared_ptr<Article>> entries(results.begin(), results.end());
        EXPECT_EQ(entries, list) << shape.name; // the same objects
    }

    // The file changes between the first block and the rest: the block keeps its places, the
    // rest is as the file is then, no record twice.
    auto writer = Store::Database::Open(ArticleConfig<Shape::Indexed>(path));
    const auto results = db->All<Article>().Where(text("*coca*")).OrderBy(&Article::No).ToResultsCountLater();
    const auto before = db->All<Article>().Where(text("*coca*")).OrderBy(&Article::No).ToList();
    ASSERT_FALSE(results.AllFound());
    writer->Write([&] {
        writer->Add(article(9000, "A0000"));                    // would come first
        writer->Add(article(9003, "Z9999"));                    // comes last
        writer->Remove(writer->Find<Article>(before[100]->Id)); // one of the rest
        writer->Find<Article>(before[3]->Id)->No = "ZZZZ";      // one of the block, now last
    });
    std::vector<QString> ids;
    for (std::size_t i = 0; i < results.size(); ++i) ids.push_back(results[i]->Id);
    std::vector<QString> expected;
    for (std::size_t i = 0; i < Store::ResultsBase::kBlock; ++i) expected.push_back(before[i]->Id);
    for (std::size_t i = Store::ResultsBase::kBlock; i < before.size(); ++i)
        if (i != 100) expected.push_back(before[i]->Id);
    expected.push_back("9003");
    EXPECT_EQ(ids, expected);

    // Inside a write every row is found at once, as the write's changes stand; a handle
    // closed before the rest is found is an error.
    db->Write([&] { EXPECT_TRUE(db->All<Article>().OrderBy(&Article::No).ToResultsCountLater().AllFound()); });
    const auto orphan = db->All<Article>().OrderBy(&Article::No).ToResultsCountLater();
    db.reset();
    EXPECT_THROW((void)orphan.size(), Store::StoreError);
}

} // namespace
