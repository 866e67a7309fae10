#pragma once
// The synchronisation runs against the stand-in server: the sample company (a few generated
// contacts and items) with the behaviour of its contact, register and document sets, an
// on-premises service, and this till's register CAISSE01 selected locally. Time-outs are
// scaled down (one "second" lasts a millisecond), so a delay past the 600 s of the push run
// takes 0.6 s.

#include "AmountEngine.h"
#include "BatchEngine.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "CashRegisterReceiptLine.h"
#include "Contact.h"
#include "ContactSets.h"
#include "DataSync.h"
#include "DocumentSets.h"
#include "FakeBc.h"
#include "FaultSchedule.h"
#include "Item.h"
#include "ItemSets.h"
#include "ORCRealmConfig.h"
#include "PriceSets.h"
#include "Query.h"
#include "RegisterSets.h"
#include "ServerTestSupport.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"

#include <QUuid>

#include <string>

// The progress dialog of the forced synchronisation, recording what it is asked.
class RecordingSyncProgress : public ISyncProgress {
public:
    void DisplaySync(const QString& title, const QString&) override { shown.push_back(title); }
    void HideSync() override { ++hidden; }
    std::vector<QString> shown;
    int hidden = 0;
};

class SyncRunTest : public StoreTest {
protected:
    static constexpr const char* kCompany = "3b5e2c1a-7d4f-4e8a-9c21-5f0d6b8a4e17";
    static constexpr const char* kRegisterId = "9f1c2b7e-4a3d-4c5b-8e6f-1a2b3c4d5e6f";
    static constexpr const char* kSettingsId = "5e5e5e5e-0000-4000-8000-0000000000aa";

    void SetUp() override
    {
        auto fixture = fakebc::FakeBc::SampleFixture();
        fakebc::AddSampleContacts(fixture, 5);
        fakebc::AddSampleItems(fixture, 20);
        fakebc::AddSamplePrices(fixture);
        server.LoadFixture(fixture);
        fakebc::RegisterContactSets(server);
        fakebc::RegisterCashRegisterSets(server);
        fakebc::RegisterDocumentSets(server);
        auto creds = server.GetCredentials();
        creds.password = "demo-password";
        server.SetCredentials(creds);
        server.Start();
        ctx->Provide<TelemetryClient>(telemetry);
        ctx->Provide<ISyncProgress>(progress);
        ctx->Provide(std::make_shared<BcTiming>(BcTiming{1, 1, 4, 100}));
        ctx->Provide(std::make_shared<SignedInSalesperson>([]() -> std::optional<QString> { return "VEND01"; }));
        ConnectToServer(*ctx, server, kSettingsId, kCompany);
        auto reg = std::make_shared<CashRegister>();
        reg->Id = kRegisterId;
        reg->Code = "CAISSE01";
        reg->LocationCode = "MAGASIN";
        reg->receiptNoPrefix = "C01-######";
        reg->priceList = "VENTE";
        reg->IsSelect = true;
        db = ORCRealmConfig::realm();
        db->Write([&] { db->Add(reg); });
    }
    void TearDown() override
    {
        DisconnectFromServer(server);
        db.reset();
    }

    // Fixes the clock at `now` (timers stay real, so time-outs still run out).
    std::shared_ptr<FixedClock> FixClock(const QDateTime& now)
    {
        auto clock = std::make_shared<FixedClock>(now);
        ctx->Provide<IClock>(clock);
        return clock;
    }
    // The server's records of `set` whose `member` is `value`.
    size_t ServerCount(const std::string& set, const std::string& member, const std::string& value) const
    {
        size_t n = 0;
        for (const auto& r : server.EntitySet(kCompany, set)) n += r.value(member, std::string()) == value;
        return n;
    }
    // Whether anything still waits to be sent.
    size_t LocalWaiting()
    {
        db->Refresh();
        return db->All<Contact>().Where(Store::Field(&Contact::toPost) == true).Count()
            + db->All<CashRegisterReceiptHeader>()
                  .Where(Store::Field(&CashRegisterReceiptHeader::toPost) == true)
                  .Count()
            + db->All<CashRegisterEntries>().Where(Store::Field(&CashRegisterEntries::EntryNo) == 0).Count();
    }

    RecordingBatchUi& Ui() { return static_cast<RecordingBatchUi&>(Services::Get<IBatchUi>()); }
    RecordingSyncLog& Log() { return static_cast<RecordingSyncLog&>(Services::Get<ISyncLog>()); }

    // The $batch envelopes the server received, as texts.
    std::vector<std::string> Batches() const
    {
        std::vector<std::string> bodies;
        for (const auto& r : server.Requests())
            if (r.path.ends_with("/$batch")) bodies.push_back(r.body);
        return bodies;
    }
    size_t ServerCount(const std::string& set) const { return server.EntitySet(kCompany, set).size(); }

    // A new contact made at the till, waiting to be sent.
    std::shared_ptr<Contact> NewContact(const QString& name)
    {
        auto c = std::make_shared<Contact>();
        c->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c->No = QStringLiteral("");
        c->Name = name;
        c->SalespersonCode = "VEND01";
        c->City = "PARIS";
        c->toPost = true;
        db->Write([&] { db->Add(c); });
        return c;
    }

    // The three items the tickets sell, stored locally.
    void StoreItems()
    {
        db->Write([&] {
            for (const char* no : {"70001", "70002", "70003"}) {
                auto item = std::make_shared<Item>();
                item->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                item->No = no;
                item->Description = QStringLiteral("Article ") + no;
                db->Add(item);
            }
        });
    }

    // A validated ticket numbered `no` at the clock's time, waiting to be sent: three item lines
    // (StoreItems first) and one cash payment of its total.
    std::shared_ptr<CashRegisterReceiptHeader> WaitingTicket(const QString& no)
    {
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->No = no;
        ticket->CashRegisterCode = "CAISSE01";
        ticket->SalespersonCode = "VEND01";
        ticket->Validated = true;
        ticket->toPost = true;
        ticket->CreationDateTime = Time::Clock().Now();
        ticket->PostingDateTime = ticket->CreationDateTime;
        db->Write([&] {
            db->Add(ticket);
            int lineNo = 0;
            for (const auto& item : db->All<Item>().ToList()) {
                auto line = std::make_shared<CashRegisterReceiptLine>();
                line->LineNo = lineNo += 10000;
                line->Type = ReceiptLineTypeTexts::Item;
                line->Item = item;
                line->Quantity = 1 + lineNo / 10000;
                line->UnitPrice = 2.5 * (lineNo / 10000);
                line->VATPourcentage = 20;
                ticket->AddReceiptLine(line);
            }
            AmountEngine::UpdateAmountsTreatment(*ticket);
        });
        CashRegisterEntries::AddPaymentToCashRegister(no, ticket->TotalAmountInclVAT, EntryTypeCodes::Payment, "CASH");
        return ticket;
    }

    // A withdrawal of the register at the clock's time, waiting to be sent.
    std::shared_ptr<CashRegisterEntries> Withdrawal(const QString& description, double amount)
    {
        return CashRegisterEntries::AddWithdrawalOrDepositToCashRegister(description, amount,
                                                                         EntryTypeCodes::Withdrawal, "RETRAIT");
    }

    fakebc::FakeBc server;
    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
    std::shared_ptr<RecordingSyncProgress> progress = std::make_shared<RecordingSyncProgress>();
    std::shared_ptr<Store::Database> db;
};
