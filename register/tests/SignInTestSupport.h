#pragma once
// The fixture of the sign-in tests: a scripted dialog layer, manual time, the main page's
// content frame with stand-in pages, the automatic sign-out over the main page's signed-in id,
// and a selected register C1 (automatic sign-out after 60 s) with its salespeople, each sign-in
// code hashed as a download stores it.

#include "AutoLogoutTimer.h"
#include "CashRegister.h"
#include "ContentFrame.h"
#include "MainPage.h"
#include "Navigation.h"
#include "ORCRealmConfig.h"
#include "SalesPerson.h"
#include "ShellTestFixture.h"

#include <QUrl>

// The signed-in state as the main page keeps it.
class MainPageSession : public ISignedInSession {
public:
    bool SomeoneSignedIn() const override { return !MainPage::ConnectedPersonId().isEmpty(); }
    void Disconect() override { MainPage::Disconect(); }
};

class SignInTest : public ShellTest {
protected:
    SignInTest()
    {
        timers = ctx.UseManualTime(QDateTime(QDate(2026, 12, 28), QTime(9, 0)));
        for (const QString& page :
             {Pages::HomePage, Pages::AuthenticationPage, Pages::CashRegisterSession, Pages::CashRegisterPage})
            frame->RegisterPage(page, QUrl(QStringLiteral("qrc:/stand-in/") + page + QStringLiteral(".qml")));
        ProvideMainPageNavigation(*ctx, frame);
        ctx->Provide(std::make_shared<AutoLogoutTimer>(std::make_shared<MainPageSession>(), [] {
            const auto selected = CashRegister::GetCashRegisterSelected();
            return selected ? selected->autoLogoutDelay : 0;
        }));
        RunTask(SalesPerson::LoadSignInSecret());
        db = ORCRealmConfig::realm();
        db->Write([&] {
            for (const char* code : {"C1", "C2"}) {
                auto reg = std::make_shared<CashRegister>();
                reg->Id = QStringLiteral("00000000-0000-4000-8000-0000000000") + QString::fromLatin1(code);
                reg->Code = QString::fromLatin1(code);
                reg->Name = QStringLiteral("Caisse ") + reg->Code;
                reg->autoLogoutDelay = 60;
                reg->IsSelect = reg->Code == QLatin1String("C1");
                db->Add(reg);
            }
        });
    }

    // A salesperson of `registerCode` whose sign-in code is `signInCode`.
    std::shared_ptr<SalesPerson> AddPerson(const QString& id, const QString& code, const QString& name,
                                           const QString& signInCode, const QString& registerCode = "C1")
    {
        auto person = std::make_shared<SalesPerson>();
        person->Id = id;
        person->Code = code;
        person->Name = name;
        person->Identifier = signInCode;
        person->CashRegisterCode = registerCode;
        person->HashIdentifier();
        db->Write([&] { person = db->Add(person); });
        return person;
    }
    void AddRight(const QString& code, const QString& permissionType, const QString& registerCode = "C1")
    {
        auto right = std::make_shared<CashRegisterSalespersonPermission>();
        right->Id = QStringLiteral("r%1").arg(++rights);
        right->Code = code;
        right->CashRegisterCode = registerCode;
        right->PermissionType = permissionType;
        db->Write([&] { db->Add(right); });
    }
    // The text of the newest notification of the main banner, empty when none was shown.
    QString LastNotice() const
    {
        for (auto it = fake->notifications.rbegin(); it != fake->notifications.rend(); ++it)
            if (it->banner == NotificationBanner::Main) return it->notification->Content();
        return {};
    }

    std::shared_ptr<ManualTimerFactory> timers;
    std::shared_ptr<ContentFrame> frame = std::make_shared<ContentFrame>();
    std::shared_ptr<Store::Database> db;
    int rights = 0;
};
