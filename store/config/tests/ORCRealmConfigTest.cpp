/*
 * Checks which per-service file is chosen and how long that choice is cached, the compaction
 * limits, what new files contain and how a master file of version 112 is upgraded. Each StoreTest
 * case runs in a data folder of its own, so it starts without files and adds the services it needs
 * to the master file.
 */
#include "Company.h"
#include "ServiceSettings.h"
#include "StoreTestFixture.h"
#include "VOZTechnicalEventLog.h"

#include <QDir>
#include <QFileInfo>

using Store::Database;

namespace {
// Returns the object that Add answers, as callers read from it the Id that names the file. The
// modification time decides which service is the effective one.
std::shared_ptr<ServiceSettings> AddService(const QDateTime& modified, bool oauth = false)
{
    auto master = ORCRealmConfig::MasterRealm();
    auto settings = std::make_shared<ServiceSettings>();
    settings->OAuth = oauth;
    settings->LastModification = modified;
    master->Write([&] { settings = master->Add(settings); });
    return settings;
}
} // namespace

TEST_F(StoreTest, PerServiceFileFollowsTheEffectiveServiceUntilTheCacheIsCleared)
{
    EXPECT_EQ(QFileInfo(ORCRealmConfig::GetConfig().path).fileName(), "ZiduvaZodadezi.realm");
    EXPECT_EQ(QFileInfo(ORCRealmConfig::GetConfig().path).absolutePath(), QDir(folder.Path()).absolutePath());

    // The calls above cached the default configuration, yet the new service is picked up without
    // clearing anything.
    const auto first = AddService(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
    EXPECT_EQ(QFileInfo(ORCRealmConfig::GetConfig().path).fileName(), first->Id + ".realm");

    const auto second = AddService(QDateTime(QDate(2025, 3, 5), QTime(11, 0)));
    EXPECT_EQ(ServiceSettings::GetServiceSettings()->Id, second->Id);
    // The second service is an hour newer and already effective, but the cached configuration
    // still names the first.
    EXPECT_EQ(QFileInfo(ORCRealmConfig::GetConfig().path).fileName(), first->Id + ".realm");

    ORCRealmConfig::State().RealmConfig.reset();
    EXPECT_EQ(QFileInfo(ORCRealmConfig::GetConfig().path).fileName(), second->Id + ".realm");
    EXPECT_EQ(ORCRealmConfig::GetConfig().schemaVersion, 113u);
}

TEST_F(StoreTest, ServiceIdThatIsNotAGuidNamesNoFile)
{
    auto master = ORCRealmConfig::MasterRealm();
    auto settings = std::make_shared<ServiceSettings>();
    // This text does not parse as a GUID, so GetConfig throws before a path is built from it.
    settings->Id = "../../etc/passwd";
    settings->LastModification = QDateTime::currentDateTime();
    master->Write([&] { master->Add(settings); });
    EXPECT_THROW(ORCRealmConfig::GetConfig(), Store::StoreError);
}

TEST(ORCRealmConfig, CompactionRule)
{
    struct Case {
        std::uint64_t total, used;
        bool compact;
    };
    // The limit is 500 * 1024 * 1024 = 524288000, so the first two cases sit on it and one byte
    // over; 262144000 of 524288001 is just under half. The last case is nearly empty but too
    // small.
    for (const auto& c : {Case{524288000, 1, false}, Case{524288001, 262144000, true},
                          Case{600000000, 300000000, false}, Case{600000000, 299999999, true}, Case{1000, 1, false}})
        EXPECT_EQ(ORCRealmConfig::ShouldCompact(c.total, c.used), c.compact) << c.total << " " << c.used;
}

TEST_F(StoreTest, FilesAreCreatedWithTheWholeSchemaAndNoEventLogRecords)
{
    auto realm = ORCRealmConfig::realm();
    EXPECT_EQ(realm->SchemaVersion(), 113u);
    EXPECT_EQ(realm->All<VOZTechnicalEventLog>().Count(), 0u);
    auto master = ORCRealmConfig::MasterRealm();
    EXPECT_EQ(master->All<VOZTechnicalEventLog>().Count(), 0u);
    EXPECT_EQ(master->All<Company>().Count(), 0u);
}

TEST_F(StoreTest, MasterMigrationFrom112SetsForceSyncAndMovesTheCloudTenant)
{
    // A master file of version 112 with three services.
    Store::FileConfig old = ORCRealmConfig::GetMasterConfig();
    old.schemaVersion = 112;
    old.migration = nullptr;
    const QDateTime before(QDate(2024, 1, 1), QTime(9, 0));
    QString cloudId, onPremId, blankTenantId;
    {
        // Opened directly, as MasterRealm would keep the handle for this thread. The block's end
        // lets go of it, so the later MasterRealm call opens the file anew and migrates it.
        auto db = Database::Open(old);
        db->Write([&] {
            auto cloud = std::make_shared<ServiceSettings>();
            cloud->OAuth = true;
            cloud->Tenant = "contoso-tenant";
            cloud->LastModification = before;
            cloudId = db->Add(cloud)->Id;
            auto onPrem = std::make_shared<ServiceSettings>();
            onPrem->Tenant = "default";
            onPrem->LastModification = before.addSecs(60);
            onPremId = db->Add(onPrem)->Id;
            auto blank = std::make_shared<ServiceSettings>();
            blank->OAuth = true;
            blank->Tenant = "   ";
            blank->LastModification = before.addSecs(120);
            blankTenantId = db->Add(blank)->Id;
        });
    }

    auto master = ORCRealmConfig::MasterRealm();
    const auto cloud = master->Find<ServiceSettings>(cloudId);
    const auto onPrem = master->Find<ServiceSettings>(onPremId);
    const auto blank = master->Find<ServiceSettings>(blankTenantId);
    for (const auto& s : {cloud, onPrem, blank}) EXPECT_TRUE(s->ForceSync);
    EXPECT_EQ(cloud->MicrosoftAzureID, "contoso-tenant");
    EXPECT_EQ(cloud->Tenant, "");
    // Cloud was the oldest of the three; its new time now passes the blank one at 120 seconds,
    // which makes it the effective service.
    EXPECT_GT(cloud->LastModification, before.addSecs(120));
    EXPECT_EQ(ServiceSettings::GetServiceSettings()->Id, cloudId);
    EXPECT_EQ(onPrem->Tenant, "default");
    EXPECT_TRUE(onPrem->MicrosoftAzureID.isEmpty());
    EXPECT_EQ(blank->Tenant, "   ");
    EXPECT_TRUE(blank->MicrosoftAzureID.isEmpty());
}
