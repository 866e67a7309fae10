/*
 * Checks the synchronisation log against a clock that the tests set by hand. CreateLog adds
 * records, CheckLastSync and LastRecordDisplay report on the latest one, and DeleteHistory removes
 * old ones.
 */
#include "BackgroundTaskLog.h"
#include "Config.h"
#include "StoreTestFixture.h"

class SyncLogTest : public StoreTest {
protected:
    // The base set-up runs first, because the clock is then provided to its context.
    void SetUp() override
    {
        StoreTest::SetUp();
        clock = std::make_shared<FixedClock>(QDateTime(QDate(2025, 3, 5), QTime(14, 30, 12)));
        ctx->Provide<IClock>(clock);
    }
    void TearDown() override { StoreTest::TearDown(); }
    std::shared_ptr<FixedClock> clock;
};

TEST_F(SyncLogTest, LastSynchronisationAndPurge)
{
    QDateTime date;
    EXPECT_TRUE(BackgroundTaskLog::CheckLastSync(date));
    // With an empty log the check succeeds and gives the date 1 January of year 1.
    EXPECT_EQ(date.date(), QDate(1, 1, 1));

    clock->Set(QDateTime(QDate(2025, 3, 2), QTime(14, 29, 12))); // 3 days and 1 minute before
    BackgroundTaskLog::CreateLog("{}", std::nullopt, "timeout");
    clock->Set(QDateTime(QDate(2025, 3, 2), QTime(15, 30, 12))); // 2 days and 23 hours before
    auto db = ORCRealmConfig::realm();
    db->Write([&] { BackgroundTaskLog::CreateLog("", QString(""), Config::LogSyncOK); }); // joins the transaction
    clock->Set(QDateTime(QDate(2025, 3, 5), QTime(14, 30, 12)));

    EXPECT_TRUE(BackgroundTaskLog::CheckLastSync(date));
    EXPECT_EQ(date, QDateTime(QDate(2025, 3, 2), QTime(15, 30, 12)));
    BackgroundTaskLog::DeleteHistory();
    // The two records lie on either side of a three-day limit: the older goes and the one of 2
    // days and 23 hours stays.
    EXPECT_EQ(db->All<BackgroundTaskLog>().Count(), 1u);

    BackgroundTaskLog::CreateLog("{}", std::nullopt, "failure");
    // The latest record now carries an error text, so the check fails, yet the date is still that
    // record's.
    EXPECT_FALSE(BackgroundTaskLog::CheckLastSync(date));
    EXPECT_EQ(date, clock->Now());
}

TEST_F(SyncLogTest, DisplayOfTheLastRecord)
{
    EXPECT_EQ(BackgroundTaskLog::LastRecordDisplay(), std::nullopt);

    // The clock stands still in this test, so its three records bear the same time and the one
    // added last must still be the one displayed.
    BackgroundTaskLog::CreateLog("", QString(""), Config::LogSyncOK);
    auto ok = BackgroundTaskLog::LastRecordDisplay();
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->title, "Dernière synchronisation : 05/03 14:30:12");
    EXPECT_EQ(ok->message, Config::LogSyncOK);
    EXPECT_EQ(ok->details, "");

    const QString request =
        R"({"requests":[{"method":"GET","id":"1","url":"companies(x)/items"},{"method":"POST","id":"2","url":"companies(x)/receipts?$expand=lines"}]})";
    // The reply's id "2" points to the second request, whose url gives the name "receipts" in the
    // title, without the path before it or the query after it.
    const QString response = R"({"id":"2","status":400,"body":{"error":{"code":"X","message":"M"}}})";
    BackgroundTaskLog::CreateLog(request, response, "Une erreur s'est produite lors de l'appel d'API.");
    auto api = BackgroundTaskLog::LastRecordDisplay();
    ASSERT_TRUE(api);
    EXPECT_EQ(api->title, "05/03 14:30:12 - Erreur : API receipts, status 400");
    EXPECT_EQ(api->message, Config::LogSyncNotOK + " avec le message suivant :\n\n\n\nM");
    EXPECT_TRUE(api->details.startsWith("apierrorresponse.error.code:X\n\n" + response + "\n\n" + request));

    // With no response there is no status or API to name: the title is just "Erreur" and the
    // message ends with the exception text.
    BackgroundTaskLog::CreateLog(request, std::nullopt, "Exception : délai dépassé.");
    auto timeout = BackgroundTaskLog::LastRecordDisplay();
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->title, "Erreur");
    EXPECT_EQ(timeout->message, Config::LogSyncNotOK + " avec le message suivant :\n\nException : délai dépassé.");
}
