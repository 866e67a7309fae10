/*
 * Seeds a store with one register, one contact and one salesperson, then lets a test add rights,
 * quotes, items or an opening entry and build a quote list over them. The constructor puts the
 * clock, dialogs, screens and signed-in code into the context, then writes the seed rows in one
 * block. What the flows do is read back afterwards from the recorded screen calls and the post
 * counter. The rows are tied together by the codes C1 and S1, repeated as text in the helpers, so
 * a changed code must change everywhere.
 */
#pragma once
// The item browser and the quote list over a real store: the selected register "C1" with its
// walk-in customer, the signed-in salesperson "S1" holding CreateQuote, a fixed clock on
// 12 March 2026 at 15:00 with manual timers, the scripted dialog layer, a recording navigation
// and the quote flows' screens recorded.

#include "BackgroundTasks.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Contact.h"
#include "DraftListPageVM.h"
#include "DraftReceipt.h"
#include "DraftReceiptSync.h"
#include "FakeDialogHost.h"
#include "FakeNavigation.h"
#include "Item.h"
#include "RecordSupport.h"
#include "SalesPerson.h"
#include "StoreTestFixture.h"
#include "TestSupport.h"

#include <memory>
#include <vector>

// Sync display, sync hiding and the draft list share one event list, so a test can check their
// relative order. Errors and opened tickets go to lists of their own, which lose their order
// against those events.
class RecordingQuoteScreens : public IQuoteScreens {
public:
    void DisplaySync(const QString& title) override { events.push_back(QStringLiteral("DisplaySync ") + title); }
    void HideSync() override { events.push_back(QStringLiteral("HideSync")); }
    void SimpleError(const QString& message) override { errors.push_back(message); }
    void OpenOrderWithTicket(std::shared_ptr<CashRegisterReceiptHeader> ticket) override
    {
        opened.push_back(std::move(ticket));
    }
    void ShowDraftList() override { events.push_back(QStringLiteral("DraftList")); }
    std::vector<QString> events;
    std::vector<QString> errors;
    std::vector<std::shared_ptr<CashRegisterReceiptHeader>> opened;
};

class QuoteListTest : public StoreTest {
protected:
    QuoteListTest()
    {
        // Member initializers run before this body, so the dialogs and screens declared further
        // down already exist when they are provided here.
        timers = ctx.UseManualTime(QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::LocalTime));
        ctx->Provide<IDialogHost>(dialogs);
        ctx->Provide<IQuoteScreens>(screens);
        // The code is a constant, not read from the store, so it must equal the Code of the person
        // added below.
        ctx->Provide(std::make_shared<SignedInSalesperson>([] { return std::optional<QString>("S1"); }));
        db = ORCRealmConfig::realm();
        db->Write([&] {
            auto reg = std::make_shared<CashRegister>();
            reg->Id = NewGuid();
            reg->Code = QStringLiteral("C1");
            reg->Name = QStringLiteral("Caisse principale");
            reg->IsSelect = true;
            // The register refers to its walk-in contact by number, so this text must match the No
            // of the contact added below.
            reg->defaultContactNo = QStringLiteral("COMPTOIR");
            reg->itemCardUrl = QStringLiteral(
                "https://businesscentral.dynamics.com/demo/Production?company=CRONUS&page=30&filter='No.' IS __ITEM_NO__");
            cashRegister = db->Add(reg);
            auto walkIn = std::make_shared<Contact>();
            walkIn->Id = NewGuid();
            walkIn->No = QStringLiteral("COMPTOIR");
            walkIn->Name = QStringLiteral("Client comptoir");
            db->Add(walkIn);
            auto person = std::make_shared<SalesPerson>();
            person->Id = NewGuid();
            person->Code = QStringLiteral("S1");
            person->CashRegisterCode = QStringLiteral("C1");
            person->IsSelected = true;
            db->Add(person);
        });
        // Called after the seed block because Grant opens a write of its own.
        Grant(PermissionTypes::CreateQuote);
    }

    void Grant(PermissionTypes right)
    {
        // Each call adds a row under a new Id, so granting a right twice stores it twice; Revoke
        // removes both.
        auto permission = std::make_shared<CashRegisterSalespersonPermission>();
        permission->Id = NewGuid();
        permission->CashRegisterCode = QStringLiteral("C1");
        permission->Code = QStringLiteral("S1");
        permission->PermissionType = GetDescription(right);
        db->Write([&] { db->Add(permission); });
    }
    void Revoke(PermissionTypes right)
    {
        using P = CashRegisterSalespersonPermission;
        // The filter looks at the right alone, so rows of another register or salesperson would go
        // too.
        db->Write([&] { db->All<P>().Where(Store::Field(&P::PermissionType) == GetDescription(right)).Remove(); });
    }

    // A stored quote of `customer` dated `when`, numbered `no` by Business Central (none: never
    // sent, its number is its key).
    std::shared_ptr<DraftReceipt> AddQuote(const QDateTime& when, const char* no = nullptr, bool toPost = false,
                                           double total = 100)
    {
        auto quote = std::make_shared<DraftReceipt>();
        if (no) quote->No = QString::fromLatin1(no);
        quote->CashRegisterCode = QStringLiteral("C1");
        quote->SalespersonCode = QStringLiteral("S1");
        quote->DocumentDateTime = when;
        quote->TotalAmountInclVAT = total;
        // The net amount assumes 20% VAT: the default total of 100 gives about 83.33, and 120
        // gives 100.
        quote->TotalAmount = total / 1.2;
        quote->toPost = toPost;
        DraftReceipt::WriteUnmarked(*db, [&] { quote = db->Add(quote); });
        return quote;
    }
    static QDateTime At(int day, int hour, int minute = 0, int second = 0)
    {
        // Uses the month and local time of the fixed clock, so At(12, 15) is the fixture's
        // starting moment.
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Qt::LocalTime);
    }
    void AddItems(int count)
    {
        db->Write([&] {
            for (int i = 0; i < count; ++i) {
                auto item = std::make_shared<Item>();
                item->Id = NewGuid();
                // Pads to three digits: the first item is A001 at price 2, the tenth A010 at 11.
                // Numbering restarts on each call, so a second call repeats the numbers under new
                // Ids.
                item->No = QStringLiteral("A%1").arg(i + 1, 3, 10, QLatin1Char('0'));
                item->Description = QStringLiteral("Article %1").arg(i + 1);
                item->BaseUoM = QStringLiteral("PCS");
                item->UnitPrice = 2 + i;
                db->Add(item);
            }
        });
    }
    // The register opened on an earlier day: it must be closed before selling.
    void OpenedYesterday()
    {
        auto entry = std::make_shared<CashRegisterEntries>();
        entry->Id = NewGuid();
        entry->Cash_Register_Code = QStringLiteral("C1");
        entry->EntryType = GetEnumName(EntryTypeCodes::Opening);
        // One day before the fixed clock's date; the two must move together.
        entry->Posting_Date = QStringLiteral("2026-03-11");
        entry->Posting_Time = QStringLiteral("08:00:00");
        db->Write([&] { db->Add(entry); });
    }
    std::unique_ptr<DraftListPageVM> MakeList()
    {
        // The dialog host is chosen at this call, so listDialogs must be set before it. The
        // callback captures the fixture, so the list must not outlive it.
        return std::make_unique<DraftListPageVM>(navigation, listDialogs ? listDialogs : dialogs, db, events, [this]() -> QCoro::Task<void> {
            ++posts;
            co_return;
        });
    }
    // The numbers (or keys) of the listed quotes, in their order.
    static QStringList Listed(const DraftListPageVM& list)
    {
        QStringList nos;
        for (const auto& quote : list.Rows().Rows()) nos << quote->No;
        return nos;
    }

    std::shared_ptr<ManualTimerFactory> timers;
    std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
    std::shared_ptr<IDialogHost> listDialogs; // the lists' banners; none: `dialogs`
    std::shared_ptr<RecordingQuoteScreens> screens = std::make_shared<RecordingQuoteScreens>();
    std::shared_ptr<BackgroundTaskEvents> events = std::make_shared<BackgroundTaskEvents>();
    FakeNavigation navigation;
    std::shared_ptr<Store::Database> db;
    std::shared_ptr<CashRegister> cashRegister;
    int posts = 0;
};
