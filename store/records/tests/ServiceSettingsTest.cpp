/*
 * Checks two behaviours of the service settings kept in the master database: which record counts
 * as the effective one, and how a password held in a record moves to the credential store when it
 * is first read. Both tests write through MasterRealm and read back through static methods of
 * ServiceSettings.
 */
#include "ServiceSettings.h"
#include "CredentialStore.h"
#include "StoreTestFixture.h"

#include <QRegularExpression>

TEST_F(StoreTest, EffectiveServiceIsTheLatestModifiedOne)
{
    EXPECT_EQ(ServiceSettings::GetServiceSettings(), nullptr);
    auto master = ORCRealmConfig::MasterRealm();
    auto late = std::make_shared<ServiceSettings>();
    late->LastModification = QDateTime(QDate(2025, 3, 5), QTime(11, 0));
    auto early = std::make_shared<ServiceSettings>();
    early->LastModification = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
    master->Write([&] {
        // The later record (11:00) goes in before the earlier one (10:00), so picking the last one
        // added would fail the test.
        master->Add(late);
        master->Add(early);
    });
    EXPECT_EQ(ServiceSettings::GetServiceSettings()->Id, late->Id);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(late->Id)
                    .hasMatch());
    EXPECT_NE(late->Id, early->Id);
}

TEST_F(StoreTest, PasswordOfAnEarlierVersionMovesToTheCredentialStore)
{
    auto store = std::make_shared<MemoryCredentialStore>();
    ctx->Provide<ICredentialStore>(store);
    auto master = ORCRealmConfig::MasterRealm();
    auto old = std::make_shared<ServiceSettings>();
    old->Password = "s3cret";
    old->LastModification = QDateTime::currentDateTime();
    master->Write([&] { old = master->Add(old); });

    EXPECT_EQ(RunTask(ServiceSettings::GetPassword(old->Id)), "s3cret");
    EXPECT_EQ(store->secrets[old->Id], "s3cret");
    EXPECT_EQ(ServiceSettings::GetServiceSettings()->Password, "");

    // A fresh handle reads the cleared field from the file.
    ORCRealmConfig::Reset();
    EXPECT_EQ(ServiceSettings::GetServiceSettings()->Password, "");
    // The record's field is empty by now, so the secret has to be found under the record's Id.
    EXPECT_EQ(RunTask(ServiceSettings::GetPassword(old->Id)), "s3cret");
}
