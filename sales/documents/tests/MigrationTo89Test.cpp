/*
 * Writes a store file with the old ticket classes, then opens it with today's classes and version
 * 113, so that the real migration runs on real data. A file of version 88 must come out with its
 * values under the renamed fields. The same content marked as version 100 gets no copy, and its
 * opening must fail without altering the file. Both tests share the old class definitions, the
 * configuration and the function that writes the old file.
 */
#include "CashRegisterReceiptHeader.h"
#include "StoreTestFixture.h"

using Store::Database;

// The ticket classes as version 88 stored them (only the fields the migration touches); the
// file is then opened with the whole schema of today, the real ticket classes included.
namespace v88 {
// The namespace keeps this type apart from today's class in C++, but the name given to the builder
// is the same, so both describe the same class in the file.
struct CashRegisterReceiptLine : Store::Object {
    // LineId is expected back as Id and TicketEntryNo as ReceiptNo; Description keeps its name and
    // must come through untouched.
    QString LineId, TicketEntryNo, Description;
    static const Store::ClassInfo& Class()
    {
        // clang-format off
        static const auto info = Store::ClassBuilder<CashRegisterReceiptLine>("CashRegisterReceiptLine")
            .Local(&CashRegisterReceiptLine::LineId, "LineId")
            .Local(&CashRegisterReceiptLine::TicketEntryNo, "TicketEntryNo")
            .Local(&CashRegisterReceiptLine::Description, "Description")
            .Build();
        // clang-format on
        return info;
    }
};
struct CashRegisterReceiptHeader : Store::Object {
    // These become SalespersonCode, No, SendByEmail and CashRegisterCode. Two of the names differ
    // only in the case of the first letter, and still count as renamed.
    QString salespersonCode, Entry_No, sendByEmail, cashRegisterCode;
    static const Store::ClassInfo& Class()
    {
        // clang-format off
        static const auto info = Store::ClassBuilder<CashRegisterReceiptHeader>("CashRegisterReceiptHeader")
            .Local(&CashRegisterReceiptHeader::salespersonCode, "salespersonCode")
            .Local(&CashRegisterReceiptHeader::Entry_No, "Entry_No")
            .Local(&CashRegisterReceiptHeader::sendByEmail, "sendByEmail")
            .Local(&CashRegisterReceiptHeader::cashRegisterCode, "cashRegisterCode")
            .Build();
        // clang-format on
        return info;
    }
};
} // namespace v88

namespace {
// Used for writing and for reopening, so only the version and the classes differ between the two.
Store::FileConfig Config(const QString& path, std::uint64_t version, std::vector<const Store::ClassInfo*> classes)
{
    Store::FileConfig c;
    c.path = path;
    c.schemaVersion = version;
    c.classes = std::move(classes);
    c.migration = ORCRealmConfig::MigrateRealmDB;
    return c;
}

// The content is the same whatever the version, so the version alone decides whether the migration
// copies. The database handle is local and is released on return, before the tests open the file
// again.
void WriteOldFile(const QString& path, std::uint64_t version)
{
    auto db = Database::Open(
        Config(path, version, Store::Classes<v88::CashRegisterReceiptLine, v88::CashRegisterReceiptHeader>()));
    db->Write([&] {
        for (int i = 0; i < 3; ++i) {
            auto line = std::make_shared<v88::CashRegisterReceiptLine>();
            line->LineId = QStringLiteral("line-%1").arg(i);
            line->TicketEntryNo = QStringLiteral("T%1").arg(i / 2);
            line->Description = QStringLiteral("Article %1").arg(i);
            db->Add(line);
        }
        auto header = std::make_shared<v88::CashRegisterReceiptHeader>();
        header->salespersonCode = "VEND1";
        header->Entry_No = "T0";
        header->sendByEmail = "True";
        header->cashRegisterCode = QString(); // an absent value is copied as it is
        db->Add(header);
    });
}
} // namespace

TEST_F(StoreTest, PerServiceFileOfVersion88GetsTheRenamedTicketFields)
{
    const QString path = folder.File("old.realm");
    WriteOldFile(path, 88);
    auto db = Database::Open(Config(path, 113, ORCRealmConfig::PersistedClasses()));

    const auto lines = db->All<CashRegisterReceiptLine>().ToList();
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i]->Id, QStringLiteral("line-%1").arg(i));
        EXPECT_EQ(lines[i]->ReceiptNo, QStringLiteral("T%1").arg(i / 2));
        EXPECT_EQ(lines[i]->Description, QStringLiteral("Article %1").arg(i));
    }
    // Finds the line by its key, which shows that the copied Id works for lookups and is not just
    // a filled field.
    EXPECT_EQ(db->Find<CashRegisterReceiptLine>("line-1")->ReceiptNo, "T0");
    const auto header = db->All<CashRegisterReceiptHeader>().First();
    EXPECT_EQ(header->SalespersonCode, "VEND1");
    EXPECT_EQ(header->No, "T0");
    EXPECT_EQ(header->SendByEmail, "True");
    // Null and not merely empty, which a comparison with "" would not tell apart.
    EXPECT_TRUE(header->CashRegisterCode.isNull());
}

TEST_F(StoreTest, PerServiceFileFrom89OnGetsNoCopy)
{
    const QString path = folder.File("old.realm");
    WriteOldFile(path, 100);
    // Without the copies the renamed key stays empty on every line, which the opening refuses:
    // the file is left as it was.
    EXPECT_THROW(Database::Open(Config(path, 113, ORCRealmConfig::PersistedClasses())), Store::StoreError);
    // Opened again with the old version and classes: the three lines must still be readable as
    // they were written.
    auto stillOld = Database::Open(
        Config(path, 100, Store::Classes<v88::CashRegisterReceiptLine, v88::CashRegisterReceiptHeader>()));
    EXPECT_EQ(stillOld->All<v88::CashRegisterReceiptLine>().Count(), 3u);
}
