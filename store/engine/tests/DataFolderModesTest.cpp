// The local data folder and every file the till writes there are readable by their owner only,
// whether the folder is new or left by an earlier install with open modes.
#include "Config.h"
#include "Logs.h"
#include "Platform.h"
#include "TelemetryQueue.h"
#include "TestContext.h"
#include "TestRecords.h"
#include "ToolsFormat.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <sys/stat.h>

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The permission bits in octal, as in "ls" and "chmod": "600".
std::string Permissions(mode_t mode)
{
    return QString::number(mode & 07777, 8).toStdString();
}

// Sets the process's umask to the usual 022 for its lifetime, so that files created without an
// explicit mode come out 0644 whatever the test runner's umask is.
class UsualUmask {
public:
    UsualUmask() : previous_(::umask(022)) {}
    ~UsualUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

void WriteNote(Store::Database& db, const char* text)
{
    db.Write([&] {
        auto note = std::make_shared<Note>();
        note->Text = text;
        db.Add(note);
    });
}

} // namespace

TEST(DataFolderModesTest, FolderAndEveryFileAreOwnerOnly)
{
    for (const bool earlierInstall : {false, true}) {
        SCOPED_TRACE(earlierInstall ? "earlier install" : "new folder");
        const UsualUmask umask;
        TempFolder base;
        const QString data = base.File("data");
        TestContext ctx;
        ctx.UseDataFolder(data);
        if (earlierInstall) {
            // What an earlier version left: a 0755 folder with a database and a log in 0644.
            ASSERT_TRUE(QDir().mkpath(data));
            ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
            WriteNote(*Store::Database::Open(TestConfig(QDir(data).filePath("Earlier.realm"))), "old");
            QFile log(QDir(data).filePath("ZiduvaZodadezi_01012025.txt"));
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
            log.close();
            for (const QString& name : {log.fileName(), QDir(data).filePath("Earlier.realm")})
                ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0644), 0);
            ASSERT_EQ(Permissions(ModeOf(log.fileName())), "644");
            ASSERT_EQ(Permissions(ModeOf(QDir(data).filePath("Earlier.realm"))), "644");
        }

        const QDir folder(Platform::LocalDataFolder());
        auto db = Store::Database::Open(TestConfig(folder.filePath("Master.realm")));
        WriteNote(*db, "new");
        std::shared_ptr<Store::Database> earlier;
        if (earlierInstall) {
            earlier = Store::Database::Open(TestConfig(folder.filePath("Earlier.realm")));
            WriteNote(*earlier, "again");
        }
        EXPECT_TRUE(AppendLogEntry(QStringLiteral("erreur"), Logs::ErrorPrefix));
        EXPECT_TRUE(AppendLogEntry(QStringLiteral("trace"), Logs::DebugPrefix));
        Tools::CreateAndOpenPdfFile(QString::fromLatin1(QByteArray("%PDF-1.4").toBase64()),
                                    QStringLiteral("Facture_F-1"), QStringLiteral(".pdf"));
        QueuedTelemetryClient telemetry(folder.filePath(QStringLiteral("telemetry.sqlite")), QUrl(), QString());
        telemetry.TrackEvent(TelemetryEvent{QStringLiteral("Start"), {}});
        const QString deviceId = Config::UniqueDeviceId;
        Config::GetUniqueDeviceId(base.File("no-machine-id"));
        Config::UniqueDeviceId = deviceId;

        // Taken while the databases are open, so that their -wal and -shm files are there.
        std::map<QString, mode_t> modes;
        QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            modes[QDir(data).relativeFilePath(path)] = ModeOf(path);
        }
        EXPECT_EQ(Permissions(ModeOf(data)), "700");
        for (const char* expected : {"Master.realm", "Master.realm-wal", "Master.realm-shm", "Facture_F-1.pdf",
                                     "telemetry.sqlite", "telemetry.sqlite-wal", "device-id"})
            EXPECT_TRUE(modes.count(QString::fromLatin1(expected))) << expected;
        for (const auto& [name, mode] : modes) {
            EXPECT_TRUE(S_ISREG(mode)) << name.toStdString();
            EXPECT_EQ(Permissions(mode), "600") << name.toStdString();
        }
    }
}
