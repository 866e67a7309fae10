/*
 * Checks the settings held by Config and DeploymentSettings, the property filter for JSON records,
 * and the path of a text into log files, telemetry and the sync log. Much of that state is static
 * and outlives a test, so the tests set what they depend on and put the debug switch and the
 * settings variable back. The log tests use a fixed clock and a temporary data folder, which lets
 * them compare whole files. Chain builds the nested exceptions that the last two tests read.
 */
#include "Config.h"
#include "DeploymentSettings.h"
#include "IgnorePropertiesResolver.h"
#include "Logs.h"
#include "Platform.h"
#include "SyncLogSink.h"
#include "Telemetry.h"
#include "TestContext.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <stdexcept>

TEST(Config, DerivedDiscountMessagesDropTheWordFacture)
{
    EXPECT_EQ(Config::DiscountAmountExceeded,
              "{0} {2} n'est pas un montant de remise possible. \nLa remise doit être comprise entre 0 et {1} {2}");
    EXPECT_EQ(Config::DiscountPourcentExceeded,
              "{0}% n'est pas un pourcentage de remise possible. \nLa remise doit être comprise entre 0 et 100%");
}

TEST(Config, VersionHasFourNumbers)
{
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(Config::GetAppVersion()).hasMatch())
        << Config::GetAppVersion().toStdString();
}

TEST(Config, LocksAreBinaryAndTriedWithoutWaiting)
{
    Config::CreateLocks();
    EXPECT_TRUE(Config::taskRunning.TryAcquire());
    EXPECT_FALSE(Config::taskRunning.TryAcquire());
    Config::taskRunning.Release();
    Config::taskRunning.Release(); // a free lock stays a single lock
    EXPECT_TRUE(Config::taskRunning.TryAcquire());
    EXPECT_FALSE(Config::taskRunning.TryAcquire());
    Config::taskRunning.Release();

    {
        TryLockGuard first(Config::semCrOpeningClosing);
        // The same thread is refused as well: the lock is not recursive, and a guard that failed
        // to acquire must leave it alone when destroyed.
        TryLockGuard second(Config::semCrOpeningClosing);
        EXPECT_TRUE(first.OwnsLock());
        EXPECT_FALSE(second.OwnsLock());
    } // the second guard did not release what the first holds; the first gives it back
    EXPECT_FALSE(Config::semCrOpeningClosing.IsHeld());
}

TEST(Config, DeviceIdIsStableLowerCaseGuidAndNotTheMachineId)
{
    TempFolder dir;
    QFile file(dir.File("machine-id"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789abcdef0123456789abcdef\n");
    file.close();

    Config::GetUniqueDeviceId(file.fileName());
    const QString first = Config::UniqueDeviceId;
    Config::GetUniqueDeviceId(file.fileName());
    EXPECT_EQ(Config::UniqueDeviceId, first);
    EXPECT_TRUE(
        QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(first).hasMatch())
        << first.toStdString();
    // The hyphens go first, since they would break up a copied machine id and hide it from the
    // search.
    EXPECT_FALSE(QString(first).remove('-').contains("0123456789abcdef"));
}

TEST(Config, SecretsOnlyFromAFileReadableByItsOwnerAlone)
{
    TempFolder dir;
    const QString path = dir.File("deployment.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"webClientUrl":"https://bc.example.test/","telemetrySecret":"s3cret"})");
    file.close();
    qputenv("TILL_DEPLOYMENT_SETTINGS", path.toLocal8Bit());

    // Group read access costs the file its secrets only: the address in it is still used by the
    // two URLs below.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    DeploymentSettings::Reload();
    EXPECT_EQ(DeploymentSettings::GetSecret("telemetrySecret"), "");
    EXPECT_EQ(Config::environmentsListUrl(), "https://bc.example.test/TENANTID/admin");
    EXPECT_EQ(Config::environmentUrl(), "https://bc.example.test/TENANTID/ENV");

    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // New permissions count only after a reload, so each change in this test is followed by one.
    DeploymentSettings::Reload();
    EXPECT_EQ(DeploymentSettings::GetSecret("telemetrySecret"), "s3cret");
    EXPECT_EQ(DeploymentSettings::Refusal(), "");

    // A file that others can write could send the user's token elsewhere: none of it is read.
    for (const auto writable : {QFileDevice::WriteGroup, QFileDevice::WriteOther}) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | writable);
        DeploymentSettings::Reload();
        EXPECT_EQ(DeploymentSettings::Get("webClientUrl"), "");
        EXPECT_EQ(DeploymentSettings::GetSecret("telemetrySecret"), "");
        // The refusal names the file, so that whoever reads it knows which permissions to correct.
        EXPECT_TRUE(DeploymentSettings::Refusal().contains(path)) << DeploymentSettings::Refusal().toStdString();
    }

    // The variable belongs to the whole process; left set, it would make later tests read this
    // test's file.
    qunsetenv("TILL_DEPLOYMENT_SETTINGS");
    DeploymentSettings::Reload();
}

TEST(IgnorePropertiesResolver, LeavesOutExactNamesOnly)
{
    // The two names differ only in case, which shows that matching is case-sensitive. An
    // ordered_json object also compares its members in sequence, so the expected records check
    // that the order is kept.
    const nlohmann::ordered_json record = {{"id", "42"}, {"Id", "x"}, {"description", "Ticket"}};
    struct Case {
        IgnorePropertiesResolver resolver;
        nlohmann::ordered_json expected;
    };
    const std::vector<Case> cases = {
        {IgnorePropertiesResolver{"id"}, {{"Id", "x"}, {"description", "Ticket"}}},
        {IgnorePropertiesResolver{"ID"}, record},
        {IgnorePropertiesResolver{}, record},
        {IgnorePropertiesResolver{"id", "id", "description"}, {{"Id", "x"}}},
    };
    for (const auto& c : cases) {
        // Apply edits the record in place, so each case starts from a fresh copy.
        auto written = record;
        c.resolver.Apply(written);
        EXPECT_EQ(written, c.expected) << written.dump();
    }
    EXPECT_FALSE(IgnorePropertiesResolver({"id"}).ShouldWrite("id"));
    EXPECT_TRUE(IgnorePropertiesResolver({"Id"}).ShouldWrite("id"));
}

// ---- logs ----

class LogsTest : public ::testing::Test {
protected:
    // The fixed time makes file names and time stamps exact. The debug switch is static, so it is
    // cleared both here and in TearDown, whatever an earlier test left in it.
    void SetUp() override
    {
        ctx.UseDataFolder(dir.Path());
        clock = std::make_shared<FixedClock>(QDateTime(QDate(2025, 3, 5), QTime(14, 30, 12)));
        ctx->Provide<IClock>(clock);
        Config::_Debug = false;
    }
    void TearDown() override { Config::_Debug = false; }
    QString Read(const QString& name) const
    {
        QFile f(dir.File(name));
        // A marker instead of an empty text, so that a file that was never created cannot pass for
        // an empty one.
        if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
        return QString::fromUtf8(f.readAll());
    }
    // Members are destroyed in reverse order, so the context goes before the folder its services
    // write to.
    TempFolder dir;
    std::shared_ptr<FixedClock> clock;
    TestContext ctx;
};

TEST_F(LogsTest, EntriesAppendToTheFileOfTheirDay)
{
    EXPECT_TRUE(RunTask(ReportError("first", Logs::ErrorPrefix)));
    EXPECT_TRUE(RunTask(ReportError("second\nline", Logs::ErrorPrefix)));
    // Each entry starts with a line break instead of ending with one, so the file begins with an
    // empty line. The day in the name is written ddMMyyyy, and a line break inside a text is kept
    // as it is.
    EXPECT_EQ(Read("ZiduvaZodadezi_05032025.txt"),
              "\n05/03/2025 14:30:12 :: first\n05/03/2025 14:30:12 :: second\nline");
    clock->Set(QDateTime(QDate(2025, 3, 6), QTime(0, 0, 1)));
    EXPECT_TRUE(RunTask(ReportError("next day", Logs::ErrorPrefix)));
    EXPECT_EQ(Read("ZiduvaZodadezi_06032025.txt"), "\n06/03/2025 00:00:01 :: next day");
}

TEST_F(LogsTest, UnwritableFolderAnswersFalse)
{
    ctx.UseDataFolder(dir.File("file-not-folder"));
    // A plain file now occupies the path of the data folder, so no log can be created below it.
    QFile blocker(dir.File("file-not-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(RunTask(ReportError("lost", Logs::ErrorPrefix)));
}

TEST_F(LogsTest, DebugLinesOnlyWhileTheSwitchIsOn)
{
    RunTask(Config::LogDebug("CheckForUpdates", "data text"));
    EXPECT_FALSE(QFile::exists(dir.File("Debug_05032025.txt")));

    Config::_Debug = true;
    RunTask(Config::LogDebug("CheckForUpdates", "data text"));
    // The data text is followed by a line break and then the exception's text, which is empty
    // here.
    EXPECT_EQ(Read("Debug_05032025.txt"),
              "\n05/03/2025 14:30:12 :: CheckForUpdates called at 05/03/2025 14:30:12.\ndata text\n");
}

TEST_F(LogsTest, EverySinkKeepsTextsLessTheirSignInCodes)
{
    class RecordingSyncLog : public ISyncLog {
    public:
        std::vector<QString> texts;
    protected:
        // Called by CreateLog with the texts it passes on, so what is recorded is what a real sink
        // would store.
        void Write(const QString& request, const std::optional<QString>& response, const QString& exception) override
        {
            texts = {request, response.value_or(QString()), exception};
        }
    };
    auto telemetry = std::make_shared<RecordingTelemetryClient>();
    ctx->Provide<TelemetryClient>(telemetry);
    Config::UniqueDeviceId = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
    // The body is JSON, so the code's member can be dropped and the rest kept. The failure text
    // below only mentions the member in prose, where the code cannot be cut out reliably, so the
    // whole text gives way to the notice.
    const QString body = R"({"code":"V1","shortPassword":"482913"})";
    const QString clean = R"({"code":"V1"})";
    const QString failure = R"(SalesPerson.shortPassword: a text was expected, not ["482913"])";
    const QString& removed = Config::LogTextHoldsSignInCodes;

    Config::_Debug = true;
    RunTask(Config::LogDebug("Read", body, std::make_exception_ptr(std::runtime_error(failure.toStdString()))));
    RunTask(ReportError(failure, Logs::ErrorPrefix));
    AppInsightsHelper::AITrackEvent(AIEvents::Exception, failure, std::nullopt, failure, "SalesPerson", body);
    RecordingSyncLog syncLog;
    ISyncLog& sink = syncLog;
    sink.CreateLog(body, body, failure);

    // The debug entry keeps the body less its code; a text that names a code is put aside.
    EXPECT_EQ(Read("Debug_05032025.txt"),
              "\n05/03/2025 14:30:12 :: Read called at 05/03/2025 14:30:12.\n" + clean + "\n" + removed);
    EXPECT_EQ(Read("ZiduvaZodadezi_05032025.txt"), "\n05/03/2025 14:30:12 :: " + removed);
    // Stops the test here on a wrong count, because the next lines index the first event.
    ASSERT_EQ(telemetry->events.size(), 1u);
    EXPECT_EQ(telemetry->events[0].Property("callStack"), removed);
    EXPECT_EQ(telemetry->events[0].Property("message"), removed);
    EXPECT_EQ(telemetry->events[0].Property("className"), "SalesPerson");
    EXPECT_EQ(telemetry->events[0].Property("functionName"), clean);
    EXPECT_EQ(syncLog.texts, (std::vector<QString>{clean, clean, removed}));
}

namespace {
// Builds depth + 1 nested exceptions, the highest level outermost: Chain(1) is "level 1" around
// "level 0". Above depth 0, the exception of the first block is dropped and the second block
// builds the real one.
std::exception_ptr Chain(int depth)
{
    try {
        throw std::runtime_error("level " + std::to_string(depth));
    } catch (...) {
        if (depth == 0) return std::current_exception();
    }
    try {
        try {
            // The inner exception has to be the one being handled when throw_with_nested runs,
            // since that is the one it captures.
            std::rethrow_exception(Chain(depth - 1));
        } catch (...) {
            std::throw_with_nested(std::runtime_error("level " + std::to_string(depth)));
        }
    } catch (...) {
        return std::current_exception();
    }
    // Not reached, as the block above always throws; it gives the function a return on its last
    // path.
    return nullptr;
}
} // namespace

TEST(ReadDeepException, WritesTheOuterExceptionAndAtMostTenInnerOnes)
{
    EXPECT_EQ(Config::ReadDeepException(nullptr), "");
    EXPECT_EQ(Config::ReadDeepException(Chain(1)),
              "ex.Message:level 1\nex.StackTrace:"
              "\n\rInnerException.Message:level 0\n\nInnerException.StackTrace:no stack trace\n");

    const QString deep = Config::ReadDeepException(Chain(12));
    EXPECT_TRUE(deep.startsWith("ex.Message:level 12\nex.StackTrace:"));
    // Chain(12) holds 13 exceptions: level 12 is the outer one, levels 11 to 2 are the ten inner
    // ones, and levels 1 and 0 are cut off.
    EXPECT_EQ(deep.count("InnerException.Message:"), 10);
    EXPECT_TRUE(deep.contains("Message:level 2\n"));
    // The line break in the searched text keeps "level 1" from matching levels 10 to 12.
    EXPECT_FALSE(deep.contains("Message:level 1\n"));
}

TEST(MessageOf, TheTextOfAStandardExceptionTheGivenTextForAnythingElse)
{
    EXPECT_EQ(Config::MessageOf(nullptr, "autre"), "");
    EXPECT_EQ(Config::MessageOf(Chain(1), "autre"), "level 1");
    // An empty message is still the exception's own text, so the fallback is not used; it serves
    // only for a thrown value that is no standard exception, such as 42.
    EXPECT_EQ(Config::MessageOf(std::make_exception_ptr(std::runtime_error("")), "autre"), "");
    EXPECT_EQ(Config::MessageOf(std::make_exception_ptr(42)), "");
    EXPECT_EQ(Config::MessageOf(std::make_exception_ptr(42), "autre"), "autre");
}
