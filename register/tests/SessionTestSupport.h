/*
 * Prepares the state from which a session test starts, then gives tests the means to write journal
 * entries, build a session page and read back what it did. SetUp changes the register that the
 * base fixture selected, so the base SetUp runs first, and TearDown withdraws the dialog layer
 * before the base cleans up. Session events are gathered in `opened` and `closed`. The dialogs,
 * keypad and navigation are shared by the pages of one test, so what they record adds up until the
 * test ends.
 */
#pragma once
// The register session against the stand-in server: the sample company's register CAISSE01
// selected here with its cash payment method and posting groups, the salesperson VEND01 signed
// in with the rights to open and close it, a scripted dialog layer and the context's recording
// launcher.

#include "CashRegisterSession.h"
#include "FakeDialogHost.h"
#include "FakeNavigation.h"
#include "MainPage.h"
#include "SalesFakes.h"
#include "SalesPerson.h"
#include "SyncRunTestSupport.h"
#include "TestSupport.h"
#include "ToolsFormat.h"

#include <QUuid>

#include <deque>

class SessionTest : public SyncRunTest {
protected:
    void SetUp() override
    {
        SyncRunTest::SetUp();
        ctx->Provide<IDialogHost>(dialogs);
        ctx->Provide(std::make_shared<Tools::CurrencySymbolSource>(CashRegister::GetSelectedCurrencySymbol));
        // Dereferenced without a check: the base SetUp must have left a register selected.
        auto reg = CashRegister::GetCashRegisterSelected();
        db->Write([&] {
            reg->CashPaymentMethodCode = "ESPECES";
            reg->openingPostingGroup = "OUVERTURE";
            reg->closingPostingGroup = "FERMETURE";
        });
        // The person's codes must match those of the permissions below, which name the salesperson
        // and the register by code and not by Id.
        auto person = std::make_shared<SalesPerson>();
        person->Id = "5a1e5000-0000-4000-8000-000000000001";
        person->Code = "VEND01";
        person->Name = "Marie Vendeuse";
        person->CashRegisterCode = "CAISSE01";
        person->IsSelected = true;
        db->Write([&] {
            db->Add(person);
            for (const char* right : {"Open Cash Register", "Close Cash Register"}) {
                auto permission = std::make_shared<CashRegisterSalespersonPermission>();
                permission->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                permission->CashRegisterCode = "CAISSE01";
                permission->Code = "VEND01";
                permission->PermissionType = right;
                db->Add(permission);
            }
        });
        // Being signed in is held in two places, the stored IsSelected mark and the connected Id,
        // and both are set here so that they agree.
        MainPage::SetConnectedPersonId(person->Id);
        Listen(CashRegisterSession::Events(), opened);
        Listen(CashRegisterSession::Events(), closed, false);
    }
    void TearDown() override
    {
        ctx->Provide<IDialogHost>(nullptr);
        SyncRunTest::TearDown();
    }

    // A journal entry of CAISSE01 that Business Central already numbered.
    std::shared_ptr<CashRegisterEntries> AddPosted(EntryTypeCodes type, double amount, const QString& date,
                                                   const QString& time)
    {
        auto entry = std::make_shared<CashRegisterEntries>();
        entry->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Incremented before use, so the first entry is 901 and each later call gets a higher
        // number, whatever date it is given.
        entry->EntryNo = ++entryNo;
        entry->Posting_Date = date;
        entry->Posting_Time = time;
        // Built from the same two texts, so the three date fields agree: "2026-12-28" and
        // "08:00:00" join as "2026-12-28T08:00:00". Texts in another format would give an invalid
        // QDateTime.
        entry->Posting_DateDTO = QDateTime::fromString(date + "T" + time, Qt::ISODate);
        entry->Cash_Register_Code = "CAISSE01";
        entry->Amount = amount;
        entry->SalesPerson_Code = "VEND01";
        entry->EntryType = GetEnumName(type);
        entry->Payment_Method_Code = "ESPECES";
        db->Write([&] { db->Add(entry); });
        return entry;
    }
    // The store is refreshed first, so that an entry written by the page under test is seen.
    std::shared_ptr<CashRegisterEntries> Newest()
    {
        db->Refresh();
        return CashRegisterEntries::NewestSessionEntry("CAISSE01");
    }
    // Counts openings and closings together, by their stored names; other movements of the journal
    // are left out.
    size_t SessionEntries()
    {
        db->Refresh();
        return db->All<CashRegisterEntries>()
            .Where(Store::Field(&CashRegisterEntries::EntryType).In({QString("Opening"), QString("Closing")}))
            .Count();
    }
    std::shared_ptr<CashRegisterSession> Page(bool opening)
    {
        return std::make_shared<CashRegisterSession>(opening, keypad, sessionNavigation);
    }
    // The notifications shown in the main banner, as texts.
    std::vector<QString> Notices() const
    {
        std::vector<QString> texts;
        for (const auto& n : dialogs->notifications) texts.push_back(n.notification->Content());
        return texts;
    }

    // `last` keeps the arguments of the latest event only, and an event raised without arguments
    // empties it; `count` tells that case from no event at all.
    struct Raised {
        int count = 0;
        std::optional<SessionChangedEventArgs> last;
    };
    // Connects to one signal per call: OnSessionOpened by default, OnSessionClosed when `opening`
    // is false. The slot keeps a reference to `into`, which must live as long as events can
    // arrive.
    void Listen(CashRegisterSessionEvents& events, Raised& into, bool opening = true)
    {
        auto record = [&into](const std::optional<SessionChangedEventArgs>& args) {
            ++into.count;
            into.last = args;
        };
        if (opening) QObject::connect(&events, &CashRegisterSessionEvents::OnSessionOpened, record);
        else QObject::connect(&events, &CashRegisterSessionEvents::OnSessionClosed, record);
    }

    std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
    std::shared_ptr<ScriptedKeypad> keypad = std::make_shared<ScriptedKeypad>();
    FakeNavigation sessionNavigation; // the navigation the session pages are given
    Raised opened, closed;
    int entryNo = 900;
};
