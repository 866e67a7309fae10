#pragma once
// Shared set-up of the contact tests: a selected register behind the contact hooks, contacts
// stored in one call, and the stand-in server with the sample company and its contact sets.

#include "Contact.h"
#include "ContactNotes.h"
#include "ContactSets.h"
#include "DataProvider.h"
#include "FakeBc.h"
#include "ORCRealmConfig.h"
#include "RecordHandlers.h"
#include "RecordingBatchUi.h"
#include "RecordingSyncLog.h"
#include "ReferenceTables.h"
#include "ServiceSettings.h"
#include "StoreTestFixture.h"
#include "SyncSupport.h"
#include "Telemetry.h"

#include <QCoreApplication>

class ContactTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        register_ = SelectedRegisterInfo{QStringLiteral("CAISSE01"), QStringLiteral("CT000001")};
        SetHooks({});
        ctx->Provide(std::make_shared<ContactNotes::ErrorSink>([this](const QString& m) { noteErrors.push_back(m); }));
    }
    void TearDown() override { StoreTest::TearDown(); }
    // The hooks with the test's register in them.
    void SetHooks(ContactHooks hooks)
    {
        hooks.SelectedRegister = [this]() { return register_; };
        ctx->Provide(std::make_shared<ContactHooks>(std::move(hooks)));
    }
    std::shared_ptr<Contact> Store(Contact c)
    {
        auto db = ORCRealmConfig::realm();
        auto record = std::make_shared<Contact>(c);
        db->Write([&] { record = db->AddOrUpdate(record); });
        return record;
    }
    void StoreSalutation(const QString& code, const QString& type)
    {
        auto db = ORCRealmConfig::realm();
        auto s = std::make_shared<Salutation>();
        s->Id = NewGuid();
        s->Code = code;
        s->Description = code;
        s->CustomerType = type;
        db->Write([&] { db->Add(s); });
    }
    std::optional<SelectedRegisterInfo> register_;
    std::vector<QString> noteErrors; // what the notes showed the user
};

// The tests against the stand-in server: the sample company with its generated contacts, the
// on-premises basic sign-in, the contact handlers registered with the $batch engine.
class ContactServerTest : public ContactTest {
protected:
    static constexpr const char* kCompany = "3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17";

    void SetUp() override
    {
        ContactTest::SetUp();
        auto fixture = fakebc::FakeBc::SampleFixture();
        fakebc::AddSampleContacts(fixture, 40);
        server.LoadFixture(fixture);
        fakebc::RegisterContactSets(server);
        auto creds = server.GetCredentials();
        creds.password = "demo-password";
        server.SetCredentials(creds);
        server.Start();
        ctx->Provide(std::make_shared<BcPasswordSource>(
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("demo-password"); }));
        ctx->Provide<ISyncLog>(std::make_shared<RecordingSyncLog>());
        ctx->Provide<IBatchUi>(std::make_shared<RecordingBatchUi>());
        ctx->Provide<TelemetryClient>(telemetry);
        settings.Id = QStringLiteral("svc-contacts");
        settings.BaseUrl = QString::fromStdString(server.OnPremBaseUrl());
        settings.CompanyUrl = QString::fromStdString(server.OnPremCompanyUrl());
        settings.Tenant = QString::fromStdString(creds.onPremTenant);
        settings.Username = QString::fromStdString(creds.user);
        settings.Companyid = QString::fromLatin1(kCompany);
        const ServiceConnection connection = ToConnection(settings);
        ctx->Provide(std::make_shared<BcServiceSettingsSource>(
            [connection]() -> std::optional<ServiceConnection> { return connection; }));
    }
    void TearDown() override
    {
        // The network clients of the requests go first, with their open connections.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.Stop();
        ContactTest::TearDown();
    }
    fakebc::FakeBc server;
    BatchHandlers handlers = RecordHandlers();
    ServiceSettings settings;
    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
};
