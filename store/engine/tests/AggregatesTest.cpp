// Indexes over several fields (made in new files and in files opened by a program that now
// declares them) and sums of a query worked out in SQL.
#include "Query.h"
#include "TestRecords.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

using Store::Field;

namespace {

// One stored class as two programs declare it: without the index over several fields, and with it.
template <bool WithIndex>
struct EntryOf : Store::Object {
    QString Id;
    QString Code;
    QString Type;
    int Count = 0;
    double Amount = 0;
    static const Store::ClassInfo& Class()
    {
        static const Store::ClassInfo info = [] {
            Store::ClassBuilder<EntryOf> b("Entry");
            b.Key(&EntryOf::Id, "Id", "id")
                .Field(&EntryOf::Code, "Code", "code", Store::Indexed)
                .Field(&EntryOf::Type, "Type", "type")
                .Field(&EntryOf::Count, "Count", "count")
                .Field(&EntryOf::Amount, "Amount", "amount");
            if (WithIndex) b.Index(&EntryOf::Code, &EntryOf::Type, &EntryOf::Amount);
            return b.Build();
        }();
        return info;
    }
};

template <bool WithIndex>
Store::FileConfig EntryConfig(const QString& path)
{
    Store::FileConfig c;
    c.path = path;
    c.schemaVersion = 1;
    c.classes = Store::Classes<EntryOf<WithIndex>>();
    return c;
}

// The plan SQLite gives a query of the file, read beside the store.
QString PlanOf(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), -1, &st, nullptr);
    QString plan;
    while (sqlite3_step(st) == SQLITE_ROW)
        plan += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return plan;
}

template <bool WithIndex>
void AddEntries(Store::Database& db, const std::vector<std::tuple<const char*, const char*, int, double>>& rows)
{
    db.Write([&] {
        for (const auto& [code, type, count, amount] : rows) {
            auto e = std::make_shared<EntryOf<WithIndex>>();
            e->Id = QString::number(db.All<EntryOf<WithIndex>>().Count() + 1);
            e->Code = code;
            e->Type = type;
            e->Count = count;
            e->Amount = amount;
            db.Add(e);
        }
    });
}

constexpr const char* kSum = "SELECT SUM(\"Amount\") FROM \"Entry\" WHERE \"Code\" = 'C1' AND \"Type\" IN ('a', 'b')";

TEST(AggregatesTest, AnIndexOverSeveralFieldsIsMadeInNewFilesAndInFilesThatLackedIt)
{
    TempFolder folder;
    const QString path = folder.File("entries.db");
    {
        auto db = Store::Database::Open(EntryConfig<false>(path));
        AddEntries<false>(*db, {{"C1", "a", 1, 2.5}, {"C1", "b", 2, 1}, {"C2", "a", 3, 7}});
    }
    EXPECT_FALSE(PlanOf(path, kSum).contains("Entry__Code__Type__Amount"));
    {
        auto db = Store::Database::Open(EntryConfig<true>(path));
        EXPECT_EQ(db->All<EntryOf<true>>().Count(), 3u);
    }
    EXPECT_TRUE(PlanOf(path, kSum).contains("COVERING INDEX Entry__Code__Type__Amount"))
        << PlanOf(path, kSum).toStdString();

    const QString fresh = folder.File("fresh.db");
    Store::Database::Open(EntryConfig<true>(fresh));
    EXPECT_TRUE(PlanOf(fresh, kSum).contains("COVERING INDEX Entry__Code__Type__Amount"));
    // A program that no longer declares it still opens the file.
    EXPECT_EQ(Store::Database::Open(EntryConfig<false>(path))->All<EntryOf<false>>().Count(), 3u);
}

TEST(AggregatesTest, ASumAddsTheNumbersOfTheQuerysRecords)
{
    using Entry = EntryOf<true>;
    TempFolder folder;
    auto db = Store::Database::Open(EntryConfig<true>(folder.File("sums.db")));
    EXPECT_EQ(db->All<Entry>().Sum(&Entry::Amount), 0);
    // Large and small amounts: a plain running sum in this order would lose the 1.
    AddEntries<true>(*db, {{"C1", "a", 1, 1e16}, {"C1", "b", 2, 1}, {"C1", "a", 4, -1e16}, {"C2", "a", 8, 5}});
    const auto query = [&] {
        return db->All<Entry>().Where(Field(&Entry::Code) == QString("C1")).Where(Field(&Entry::Type).In({"a", "b"}));
    };
    EXPECT_EQ(query().Sum(&Entry::Amount), 1);
    EXPECT_EQ(query().Sum(&Entry::Count), 7);
    EXPECT_EQ(db->All<Entry>().Where(Field(&Entry::Code) == QString("C3")).Sum(&Entry::Amount), 0);
    // Inside a write, the changes of live records are counted.
    db->Write([&] {
        db->Find<Entry>("2")->Amount = 3.5;
        EXPECT_EQ(query().Sum(&Entry::Amount), 3.5);
    });
}

} // namespace
