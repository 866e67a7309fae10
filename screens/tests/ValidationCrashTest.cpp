// The validation killed at random moments: a child process validates a ticket on the real
// SQLite file and is killed with SIGKILL, about a hundred times. After each kill the database
// opens, the ticket is either open or validated with all its entries and its statistics, and
// the next push to the stand-in server posts it once.
#include "PaymentTestSupport.h"

#include "SalesStatistics.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <random>
#include <set>

using Store::Field;
using H = CashRegisterReceiptHeader;

namespace {

class ValidationCrashTest : public PaymentTest {
protected:
    // A new open ticket of two items paid in cash; answers its key.
    QString NewPaidTicket()
    {
        Ticket({{"A1", 10}, {"A2", 2.5}});
        CashRegisterEntries::AddPaymentToCashRegister(ticket->No, 12.5, EntryTypeCodes::Payment, kCash);
        const QString id = ticket->Id;
        vm.reset();
        order.document.reset();
        CashRegisterReceiptHeader::SetCurrentTicket(nullptr);
        ticket.reset();
        return id;
    }
    // Runs the child on ticket `id`, killed `killAfterUs` microseconds after it is ready (never
    // when negative); answers whether it ran to its end, and how long it took from ready on.
    bool RunChild(const QString& id, qint64 killAfterUs, qint64* readyToEndUs = nullptr)
    {
        QProcess child;
        child.start(QStringLiteral(TILL_VALIDATION_CHILD), {folder.Path(), id});
        EXPECT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        while (!out.contains("ready") && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        QElapsedTimer sinceReady;
        sinceReady.start();
        if (killAfterUs >= 0) {
            QThread::usleep(static_cast<unsigned long>(killAfterUs));
            child.kill(); // SIGKILL
        }
        EXPECT_TRUE(child.waitForFinished(10000));
        if (readyToEndUs) *readyToEndUs = sinceReady.nsecsElapsed() / 1000;
        out += child.readAllStandardOutput();
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && out.contains("done");
    }
    int Orders()
    {
        int orders = 0;
        for (const auto& row : db->All<DailyStatistic>().ToList()) orders += row->TotalNewOrders;
        return orders;
    }
};

} // namespace

TEST_F(ValidationCrashTest, AValidationKilledAtAnyMomentLeavesTheTicketWholeAndPostsOnce)
{
    // How long a validation takes here, to spread the kills over it and a little around it.
    const QString first = NewPaidTicket();
    qint64 spanUs = 0;
    ASSERT_TRUE(RunChild(first, -1, &spanUs));
    spanUs = std::max<qint64>(spanUs, 2000);
    std::mt19937 random(20261228);
    std::uniform_int_distribution<qint64> moment(0, spanUs);

    int validated = 0;
    std::set<QString> numbers;
    QString id = first;
    for (int run = 0; run <= 100; ++run) {
        if (run > 0) {
            id = NewPaidTicket();
            RunChild(id, moment(random));
        }
        SCOPED_TRACE(run);
        // The store opens again after the kill.
        db.reset();
        db = ORCRealmConfig::ReopenRealm();
        const auto t = db->Find<H>(id);
        ASSERT_NE(t, nullptr);
        const auto entries = db->All<CashRegisterEntries>()
                                 .Where(Field(&CashRegisterEntries::receiptNo).In(std::vector<QString>{t->Id, t->No}))
                                 .ToList();
        ASSERT_EQ(entries.size(), 1u);
        if (t->Validated) {
            ++validated;
            EXPECT_NE(t->No, t->Id);
            EXPECT_TRUE(t->toPost);
            EXPECT_TRUE(t->fullyPaid);
            EXPECT_TRUE(entries[0]->validated);
            for (const auto& line : t->GetNonDeletedLines()) EXPECT_EQ(line->ReceiptNo, t->No);
            EXPECT_TRUE(numbers.insert(t->No).second) << "number given twice: " << t->No.toStdString();
        } else {
            EXPECT_EQ(t->No, t->Id);
            EXPECT_FALSE(t->toPost);
            EXPECT_FALSE(t->fullyPaid);
            EXPECT_FALSE(entries[0]->validated);
        }
        EXPECT_EQ(Orders(), validated);
        const QString no = t->No;
        const bool wasValidated = t->Validated;
        EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
        EXPECT_EQ(ServerCount("receipts", "no", no.toStdString()), wasValidated ? 1u : 0u);
    }
    // The kills fell before, inside and after the transaction.
    std::printf("validated %d of 101, open %d\n", validated, 101 - validated);
    EXPECT_GT(validated, 1);
    EXPECT_LT(validated, 101);
    // Another push sends nothing again.
    EXPECT_TRUE(RunTask(DataSync::UpdateOnlyDataToPost()));
    EXPECT_EQ(ServerCount("receipts"), static_cast<size_t>(validated));
}
