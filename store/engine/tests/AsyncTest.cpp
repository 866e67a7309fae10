// The asynchronous write forms.
#include "TestRecords.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QTimer>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class AsyncTest : public ::testing::Test {
protected:
    std::shared_ptr<Store::Database> Open() { return Store::Database::Open(TestConfig(folder.File("async.db"))); }
    TempFolder folder;
};

QCoro::Task<void> AddProduct(std::shared_ptr<Store::Database> db, QString id, std::thread::id* ranOn)
{
    // Named first: g++ 12 mishandles a lambda written inside a co_await expression.
    auto body = [db, id, ranOn] {
        *ranOn = std::this_thread::get_id();
        auto p = std::make_shared<Product>();
        p->Id = id;
        db->Add(p);
    };
    co_await db->WriteAsync(body);
}

TEST_F(AsyncTest, AWriteWaitsForTheLockWithoutBlockingTheThread)
{
    auto db = Open();
    std::atomic<bool> locked{false}, release{false};
    std::thread holder([&] {
        auto other = Open();
        other->Write([&] {
            auto p = std::make_shared<Product>();
            p->Id = "other";
            other->Add(p);
            locked = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    });
    while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 10) release = true; // the event loop runs while the write waits
    });
    ticker.start(5);
    std::thread::id ranOn;
    RunTask(AddProduct(db, "mine", &ranOn));
    ticker.stop();
    holder.join();
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(Open()->All<Product>().Count(), 2u);
}

QCoro::Task<void> RaiseOnWorker(std::shared_ptr<Store::Database> db, std::thread::id* ranOn, bool fail)
{
    // Named first: g++ 12 mishandles a lambda written inside a co_await expression.
    auto body = [ranOn, fail](Store::Database& worker) {
        *ranOn = std::this_thread::get_id();
        auto p = worker.Find<Product>("a");
        p->Price = fail ? 1 : 42;
        if (fail) throw std::runtime_error("worker failed");
    };
    co_await db->WriteOnWorker(body);
}

TEST_F(AsyncTest, AWorkerWriteRefreshesTheCallersLiveRecords)
{
    auto db = Open();
    db->Write([&] {
        auto p = std::make_shared<Product>();
        p->Id = "a";
        db->Add(p);
    });
    auto live = db->Find<Product>("a");
    std::thread::id ranOn;
    RunTask(RaiseOnWorker(db, &ranOn, false));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(live->Price, 42);
    EXPECT_THROW(RunTask(RaiseOnWorker(db, &ranOn, true)), std::runtime_error);
    EXPECT_EQ(live->Price, 42); // rolled back on the worker
    db->Write([&] { EXPECT_THROW(RunTask(RaiseOnWorker(db, &ranOn, false)), Store::StoreError); });
}

QCoro::Task<void> DescribeOnWorker(std::shared_ptr<Store::Database> db, QString description)
{
    auto body = [description](Store::Database& worker) { worker.Find<Product>("a")->Description = description; };
    co_await db->WriteOnWorker(body);
}

// The worker's commit leaves its log to a checkpoint of its own after the caller has resumed;
// the handle's close waits for it.
TEST_F(AsyncTest, AWorkerWriteCheckpointsItsLogOnceCommitted)
{
    sqlite3* other = nullptr;
    {
        auto db = Open();
        db->Write([&] {
            auto p = std::make_shared<Product>();
            p->Id = "a";
            db->Add(p);
        });
        ASSERT_EQ(sqlite3_open(folder.File("async.db").toUtf8().constData(), &other), SQLITE_OK);
        const qint64 before = QFileInfo(folder.File("async.db")).size();
        // Under the size at which a commit checkpoints by itself.
        RunTask(DescribeOnWorker(db, QString(200000, u'x')));
        RunTask(DescribeOnWorker(db, QString(300000, u'y')));
        EXPECT_EQ(db->Find<Product>("a")->Description, QString(300000, u'y'));
        // A reader of the last commit: the handle's close then leaves the log alone.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT COUNT(*) FROM \"Product\";", nullptr, nullptr, nullptr), SQLITE_OK);
        db.reset();
        EXPECT_GT(QFileInfo(folder.File("async.db")).size(), before + 300000);
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(other);
    EXPECT_EQ(Open()->Find<Product>("a")->Description, QString(300000, u'y'));
}

TEST_F(AsyncTest, WithoutAnEventLoopBothFormsAreSynchronous)
{
    std::thread::id asyncRan, workerRan, self;
    double price = 0;
    std::thread([&] {
        self = std::this_thread::get_id();
        auto db = Open();
        auto writer = AddProduct(db, "a", &asyncRan); // complete when the call returns
        auto worker = RaiseOnWorker(db, &workerRan, false);
        price = db->Find<Product>("a")->Price;
    }).join();
    EXPECT_EQ(asyncRan, self);
    EXPECT_EQ(workerRan, self);
    EXPECT_EQ(price, 42);
}

} // namespace
