/*
 * Sets up everything around a MainPage but leaves the page itself unmade, so a test can store rows
 * first. The store helpers write to the realms, and the register, rights, sessions and tickets
 * carry the code CAISSE1, which ties them together. A test then calls MakePage, or SignIn, which
 * makes the page when there is none. The makers registered for the order and session pages record
 * their navigation parameter in members, where a test reads what was asked for.
 */
#pragma once
// A main page on a test context: the content frame with the shell's pages and stand-ins for the
// pages of the libraries above the shell, a selected register, salespeople with their rights,
// register sessions and tickets, a manual clock, and a count of the automatic sign-out's stops.

#include "ShellTestFixture.h"

#include "BackgroundTasks.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Company.h"
#include "ContentFrame.h"
#include "MainPage.h"
#include "ORCRealmConfig.h"
#include "SalesPerson.h"
#include "ServiceSettings.h"
#include "ShellPages.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QUuid>

#include <optional>
#include <vector>

class MainPageTest : public ShellTest {
protected:
    MainPageTest()
    {
        // The clock stands at 10:30 on 12 March 2026 until a test advances it, and it must exist
        // before the scheduler, which is built on *timers.
        timers = ctx.UseManualTime(QDateTime(QDate(2026, 3, 12), QTime(10, 30)));
        tasks = std::make_shared<BackgroundTaskScheduler>(*timers, std::make_shared<FakeNetworkState>(),
                                                          [](QString, auto) -> QCoro::Task<void> { co_return; });
        ctx->Provide<IBackgroundTaskRegistry>(tasks);
        RegisterShellPages(*frame);
        RegisterTitledPage(*frame, Pages::HomePage, "Accueil");
        // The customers library's page, outside the shell.
        RegisterTitledPage(*frame, Pages::CustomersList, "Clients");
        RegisterTitledPage(*frame, Pages::AuthenticationPage, "Connexion");
        // The screens' pages, which the shell does not know, stand here as titled pages.
        RegisterTitledPage(*frame, Pages::ArticleStockPage, "Articles");
        RegisterTitledPage(*frame, Pages::DraftListPage, "Devis");
        // The register library's page, outside the shell.
        RegisterTitledPage(*frame, Pages::CashRegisterPage, "Caisse");
        // any_cast throws std::bad_any_cast when the order page is opened with another parameter
        // type, so a wrong parameter is never recorded as an empty one.
        frame->RegisterPage(Pages::OrderPage, TitledPageUrl(),
                            [this](const std::any& parameter) -> std::shared_ptr<QObject> {
                                orderParams = std::any_cast<NavigationParams>(parameter);
                                return std::make_shared<TitledPageVM>("Commande");
                            });
        frame->RegisterPage(Pages::CashRegisterSession, TitledPageUrl(),
                            [this](const std::any& parameter) -> std::shared_ptr<QObject> {
                                // true asks for an opening and false for a closing; the member
                                // stays empty as long as no session page was made.
                                sessionOpening = std::any_cast<SessionParams>(parameter).Opening;
                                return std::make_shared<TitledPageVM>("Session");
                            });
        ctx->Provide(frame);
        ctx->Provide(std::make_shared<StopAutoLogout>([this] { ++autoLogoutStops; }));
    }

    // The page, as the launch makes it (most tests make it at once; the first-screen tests after
    // storing what it reads).
    void MakePage() { page = std::make_shared<MainPage>(); }

    static QDate Today() { return Time::Clock().Now().date(); }

    // Without the company a company row is still stored, but under an id ending in ff that differs
    // from Companyid, so the case tested is an unknown company, not an empty table.
    void StoreService(bool withCompany)
    {
        auto master = ORCRealmConfig::MasterRealm();
        auto settings = std::make_shared<ServiceSettings>();
        settings->Companyid = "c0000000-0000-4000-8000-000000000001";
        settings->MicrosoftAzureID = "a0000000-0000-4000-8000-000000000001";
        settings->LastModification = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
        auto company = std::make_shared<Company>();
        company->Id = withCompany ? settings->Companyid : QString("c0000000-0000-4000-8000-0000000000ff");
        company->Name = "Boutique";
        master->Write([&] {
            master->Add(settings);
            master->Add(company);
        });
    }

    void AddRegister(const QString& serverVersion = "99.0.0.0")
    {
        auto db = ORCRealmConfig::realm();
        auto cashRegister = std::make_shared<CashRegister>();
        cashRegister->Id = "00000000-0000-4000-8000-000000000001";
        cashRegister->Code = "CAISSE1";
        cashRegister->Name = "Caisse 1";
        cashRegister->IsSelect = true;
        cashRegister->serverAppVersion = serverVersion;
        db->Write([&] { db->Add(cashRegister); });
    }

    // Signs `name` in as the sign-in page does, with `rights` at the register.
    void SignIn(const QString& name, const std::vector<PermissionTypes>& rights,
                const QString& id = "00000000-0000-4000-8000-0000000000b1", const QString& code = "JD")
    {
        if (!page) MakePage();
        auto db = ORCRealmConfig::realm();
        person = std::make_shared<SalesPerson>();
        person->Id = id;
        person->Code = code;
        person->Name = name;
        person->CashRegisterCode = "CAISSE1";
        db->Write([&] {
            // person is replaced by what Add returns, so tests that later read IsSelected or
            // remove the row work on that object.
            person = db->Add(person);
            // Rights are tied to the register and to the person's code, not to the id, so two
            // people who need different rights must be given different codes.
            for (const auto right : rights) {
                auto permission = std::make_shared<CashRegisterSalespersonPermission>();
                permission->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                permission->CashRegisterCode = "CAISSE1";
                permission->Code = code;
                permission->PermissionType = GetDescription(right);
                db->Add(permission);
            }
        });
        SalesPerson::SetSelected(id);
        MainPage::SetConnectedPersonId(id);
        page->SetUserName();
    }

    // Days are counted back from the manual clock: 1 gives 2026-03-11. The time is fixed at
    // 08:00:00, so two entries of one day have equal date and time.
    void AddSession(EntryTypeCodes type, int daysAgo)
    {
        auto db = ORCRealmConfig::realm();
        auto entry = std::make_shared<CashRegisterEntries>();
        entry->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry->Cash_Register_Code = "CAISSE1";
        entry->EntryType = GetEnumName(type);
        entry->Posting_Date = Today().addDays(-daysAgo).toString("yyyy-MM-dd");
        entry->Posting_Time = "08:00:00";
        db->Write([&] { db->Add(entry); });
    }

    void AddTicket(bool validated)
    {
        auto db = ORCRealmConfig::realm();
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->CashRegisterCode = "CAISSE1";
        ticket->Validated = validated;
        db->Write([&] { db->Add(ticket); });
    }

    bool ErrorShown(const QString& message) const
    {
        for (const auto& shown : fake->notifications)
            if (shown.notification->Content() == message) return true;
        return false;
    }

    // Handles the events pending now and returns; it does not wait for work that takes time.
    static void Settle() { QCoreApplication::processEvents(); }

    std::shared_ptr<ManualTimerFactory> timers;
    std::shared_ptr<BackgroundTaskScheduler> tasks;
    std::shared_ptr<ContentFrame> frame = std::make_shared<ContentFrame>();
    // Null until MakePage or SignIn; tests that use only MainPage's static functions can leave it
    // so.
    std::shared_ptr<MainPage> page;
    std::shared_ptr<SalesPerson> person;
    std::optional<NavigationParams> orderParams;
    std::optional<bool> sessionOpening;
    int autoLogoutStops = 0;
};
