#pragma once
// The register page on the register session's fixture (a real store, the stand-in server): the
// three reasons of the sample company stored locally, rights given one by one, the register
// opened this morning, a recording navigation.

#include "CashRegisterPageVM.h"
#include "FakeNavigation.h"
#include "RegisterComments.h"
#include "SessionTestSupport.h"

#include <QUuid>

class RegisterPageTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        FixClock(QDateTime(QDate(2026, 12, 28), QTime(10, 30, 0)));
        db->Write([&] {
            AddCategory("BANQUE", "Remise en banque", true, false, false);
            AddCategory("APPORT", "Apport de monnaie", false, true, true);
            AddCategory("FONDCAISSE", "Fond de caisse", true, true, false);
        });
    }

    void AddCategory(const QString& code, const QString& description, bool withdrawal, bool deposit, bool mandatory)
    {
        auto category = std::make_shared<CashRegisterEntriesCategory>();
        category->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        category->code = code;
        category->description = description;
        category->withdrawalAllowed = withdrawal;
        category->depositAllowed = deposit;
        category->descriptionMandatory = mandatory;
        db->Add(category);
    }
    // Gives VEND01 the rights named (their stored texts: "Withdrawal", "Deposit").
    void Grant(std::initializer_list<const char*> rights)
    {
        db->Write([&] {
            for (const char* right : rights) {
                auto permission = std::make_shared<CashRegisterSalespersonPermission>();
                permission->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                permission->CashRegisterCode = "CAISSE01";
                permission->Code = "VEND01";
                permission->PermissionType = right;
                db->Add(permission);
            }
        });
    }
    void OpenToday() { AddPosted(EntryTypeCodes::Opening, 0, "2026-12-28", "08:00:00"); }

    CashRegisterPageServices Services()
    {
        return {&navigation, dialogs, db, std::make_shared<MainPageRegisterSession>()};
    }
    std::shared_ptr<CashRegisterPageVM> Page(std::optional<EntryTypeCodes> entryType = std::nullopt)
    {
        return std::make_shared<CashRegisterPageVM>(entryType, Services(), keypad, ShowTicket());
    }
    std::shared_ptr<WithdrawalOrDepositPageVM> Form(EntryTypeCodes type)
    {
        return std::make_shared<WithdrawalOrDepositPageVM>(type, Services());
    }
    // The ticket dialog, recording the numbers it was asked to show.
    std::function<QCoro::Task<void>(QString)> ShowTicket()
    {
        return [this](QString no) -> QCoro::Task<void> {
            shownTickets.push_back(no);
            co_return;
        };
    }
    // The reason named in a form's list.
    static int Reason(const WithdrawalOrDepositPageVM& form, const QString& description)
    {
        return int(form.Motifs().indexOf(description));
    }
    // The movements of the journal of a type, as the till holds them.
    std::vector<std::shared_ptr<CashRegisterEntries>> Entries(EntryTypeCodes type)
    {
        db->Refresh();
        return db->All<CashRegisterEntries>()
            .Where(Store::Field(&CashRegisterEntries::EntryType) == GetEnumName(type))
            .ToList();
    }

    FakeNavigation navigation;
    std::vector<QString> shownTickets;
};
