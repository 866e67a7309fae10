#pragma once
// A store with the selected register "C1" (methods "CB" and "ESP") and another register "C2",
// a scripted dialog layer, a recording navigation, an after-sale posting that only counts, a
// fixed clock and receipts that are only recorded.

#include "AfterSale.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "CashRegisterReceiptLine.h"
#include "Contact.h"
#include "ContentFrame.h"
#include "FakeDialogHost.h"
#include "FakeNavigation.h"
#include "Fakes.h"
#include "MainPage.h"
#include "ORCRealmConfig.h"
#include "PaymentMethod.h"
#include "RecordSupport.h"
#include "SalesFakes.h"
#include "TestContext.h"
#include "TestSupport.h"
#include "TicketServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The immediate posting of the after-sale operations, counted; its answer is scripted.
class CountingPosting : public IAfterSalePosting {
public:
    QCoro::Task<bool> PostNow() override
    {
        ++posts;
        co_return answer;
    }
    int posts = 0;
    bool answer = true;
};

class TicketListTest : public ::testing::Test {
protected:
    TicketListTest()
    {
        ctx->Provide<IClock>(clock);
        ctx->Provide<IDialogHost>(dialogs);
        ctx->Provide<ITicketReceipts>(receipts);
        ctx->Provide(frame);
        db->Write([&] {
            for (const char* code : {"C1", "C2"}) {
                auto reg = std::make_shared<CashRegister>();
                reg->Id = NewGuid();
                reg->Code = code;
                reg->Name = QStringLiteral("Caisse ") + code;
                reg->IsSelect = QString(code) == "C1";
                reg->defaultContactNo = QStringLiteral("COMPTOIR");
                db->Add(reg);
            }
            auto walkIn = std::make_shared<Contact>();
            walkIn->Id = NewGuid();
            walkIn->No = QStringLiteral("COMPTOIR");
            walkIn->Name = QStringLiteral("Client comptoir");
            db->Add(walkIn);
            for (const char* code : {"CB", "ESP"}) {
                auto method = std::make_shared<PaymentMethod>();
                method->Id = NewGuid();
                method->Code = code;
                method->Libelle = QString(code) == "CB" ? "Carte bancaire" : "Espèces";
                method->CashRegisterCode = QStringLiteral("C1");
                db->Add(method);
            }
        });
    }

    // A ticket of register `code` created at `created` (local time of the test's zone).
    std::shared_ptr<CashRegisterReceiptHeader> AddTicket(const char* no, const QDateTime& created, bool validated,
                                                         double total = 10, const char* code = "C1")
    {
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        if (validated) ticket->No = no;
        ticket->CashRegisterCode = code;
        ticket->CreationDateTime = created;
        ticket->Validated = validated;
        ticket->TotalAmountInclVAT = total;
        db->Write([&] { ticket = db->Add(ticket); });
        return ticket;
    }
    // A payment entry (or a refund) of `ticket` in `method`, filed under its number once it has
    // one, else under its key.
    void AddEntry(const std::shared_ptr<CashRegisterReceiptHeader>& ticket, const char* method,
                  EntryTypeCodes type = EntryTypeCodes::Payment)
    {
        auto entry = std::make_shared<CashRegisterEntries>();
        entry->Id = NewGuid();
        entry->Cash_Register_Code = QStringLiteral("C1");
        entry->EntryType = GetEnumName(type);
        entry->receiptNo = ticket->Validated ? ticket->No : ticket->Id;
        entry->Payment_Method_Code = method;
        entry->Amount = type == EntryTypeCodes::Refund ? -5 : 5;
        db->Write([&] { db->Add(entry); });
    }
    // The register opened on an earlier day: it must be closed before selling.
    void OpenedYesterday()
    {
        auto entry = std::make_shared<CashRegisterEntries>();
        entry->Id = NewGuid();
        entry->Cash_Register_Code = QStringLiteral("C1");
        entry->EntryType = GetEnumName(EntryTypeCodes::Opening);
        const QDateTime yesterday = clock->Now().addDays(-1);
        entry->Posting_Date = yesterday.toString("yyyy-MM-dd");
        entry->Posting_Time = QStringLiteral("08:00:00");
        entry->Posting_DateDTO = yesterday;
        db->Write([&] { db->Add(entry); });
    }

    TestContext ctx; // first: installed before the rest of the fixture, removed after it
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(
        QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::LocalTime));
    std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
    std::shared_ptr<RecordingTicketReceipts> receipts = std::make_shared<RecordingTicketReceipts>();
    std::shared_ptr<ContentFrame> frame = std::make_shared<ContentFrame>();
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();
    FakeNavigation navigation;
    std::shared_ptr<CountingPosting> posting = std::make_shared<CountingPosting>();
};
