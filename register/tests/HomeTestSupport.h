#pragma once
// The home dashboard's fixture: a real store file with the selected register C1 (and C2), two
// salespeople of C1 (V1 Marie Martin, V2 Paul Durand), two items, a manual clock on
// 28/12/2026 15:00, a scripted dialog layer, a recording navigation and a register session
// that the test sets (who is signed in, whether the register is open). Tickets are recorded with
// the statistics increments of a validation, at the moment the test gives.

#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "FakeNavigation.h"
#include "HomePageVM.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "SalesPerson.h"
#include "SalesStatistics.h"
#include "ShellTestFixture.h"
#include "ToolsFormat.h"

#include <QUuid>

#include <map>

class FakeRegisterSession : public IRegisterSession {
public:
    std::shared_ptr<SalesPerson> ConnectedPerson() const override { return person; }
    bool IsOpened() const override { return opened; }
    std::shared_ptr<SalesPerson> person;
    bool opened = false;
};

class HomeTest : public ShellTest {
protected:
    static inline const QDateTime kNow = QDateTime(QDate(2026, 12, 28), QTime(15, 0));

    HomeTest()
    {
        timers = ctx.UseManualTime(kNow);
        ctx->Provide(std::make_shared<Tools::CurrencySymbolSource>(CashRegister::GetSelectedCurrencySymbol));
        ctx->Provide(std::make_shared<SignedInSalesperson>([this]() -> std::optional<QString> {
            if (!session->person) return std::nullopt;
            return session->person->Code;
        }));
        db = ORCRealmConfig::realm();
    }

    // The register C1 selected with its salespeople and items (a new till has none of them).
    void FillRegister()
    {
        db->Write([&] {
            for (const char* code : {"C1", "C2"}) {
                auto reg = std::make_shared<CashRegister>();
                reg->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                reg->Code = QString::fromLatin1(code);
                reg->Name = QStringLiteral("Caisse ") + reg->Code;
                reg->CashPaymentMethodCode = "ESPECES";
                reg->IsSelect = reg->Code == QLatin1String("C1");
                db->Add(reg);
            }
            for (const auto& [code, name] : {std::pair{"V1", "Marie Martin"}, std::pair{"V2", "Paul Durand"}}) {
                auto person = std::make_shared<SalesPerson>();
                person->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                person->Code = QString::fromLatin1(code);
                person->Name = QString::fromUtf8(name);
                person->CashRegisterCode = "C1";
                db->Add(person);
                people[person->Code] = person;
            }
            for (const auto& [no, description] :
                 {std::pair{"CAFE", "Café en grains 1 kg"}, std::pair{"TASSE", "Tasse en grès"}}) {
                auto item = std::make_shared<Item>();
                item->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                item->No = QString::fromLatin1(no);
                item->Description = QString::fromUtf8(description);
                db->Add(item);
                items[item->No] = item;
            }
        });
    }
    void Grant(const QString& code, std::initializer_list<const char*> rights)
    {
        db->Write([&] {
            for (const char* right : rights) {
                auto permission = std::make_shared<CashRegisterSalespersonPermission>();
                permission->Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                permission->CashRegisterCode = "C1";
                permission->Code = code;
                permission->PermissionType = QString::fromLatin1(right);
                db->Add(permission);
            }
        });
    }
    void SignIn(const QString& code) { session->person = people.at(code); }

    struct Line {
        QString itemNo;
        double quantity;
        double unitPrice; // VAT included
    };
    // A ticket of C1 by `by`, made at `when`; a validated one is counted in the statistics as
    // the validation counts it (on that day).
    std::shared_ptr<CashRegisterReceiptHeader> Sell(const QString& by, const QDateTime& when,
                                                    const std::vector<Line>& lines, bool validated = true)
    {
        ctx.clock->Set(when);
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->Validated = validated;
        ticket->CreationDateTime = when;
        ticket->PostingDateTime = when;
        ticket->CashRegisterCode = "C1";
        ticket->SalespersonCode = by;
        int lineNo = 0;
        db->Write([&] {
            db->Add(ticket);
            for (const auto& spec : lines) {
                auto line = std::make_shared<CashRegisterReceiptLine>();
                line->ReceiptNo = ticket->No;
                line->LineNo = lineNo += 10000;
                line->Type = QStringLiteral("Item");
                line->Quantity = spec.quantity;
                line->UnitPrice = spec.unitPrice;
                line->Amount = spec.quantity * spec.unitPrice;
                line->Item = items.at(spec.itemNo);
                db->Add(line);
                ticket->Lines.push_back(line);
            }
        });
        if (validated) {
            const auto signedIn = session->person;
            session->person = people.at(by);
            SalesStatistics::CountTicket(*ticket, 1, false);
            session->person = signedIn;
        }
        ctx.clock->Set(kNow);
        return ticket;
    }
    // A month's revenue of `by`, for the chart.
    void Revenue(const QString& by, int year, int month, double amount)
    {
        auto row = std::make_shared<MonthlyCAStatistic>();
        row->CashRegisterCode = "C1";
        row->SalespersonCode = by;
        row->Date = QDateTime(QDate(year, month, 1), QTime(0, 0), Qt::UTC);
        row->TotalAmount = amount;
        db->Write([&] { db->Add(row); });
    }
    std::shared_ptr<HomePageVM> Home() { return std::make_shared<HomePageVM>(navigation, db, session); }

    static QStringList Column(QAbstractListModel* model, const QByteArray& role)
    {
        QStringList values;
        auto* rows = qobject_cast<RowsModel*>(model);
        for (int i = 0; rows && i < rows->Count(); ++i) values << rows->Value(i, role).toString();
        return values;
    }

    std::shared_ptr<ManualTimerFactory> timers;
    std::shared_ptr<Store::Database> db;
    std::map<QString, std::shared_ptr<SalesPerson>> people;
    std::map<QString, std::shared_ptr<Item>> items;
    FakeNavigation navigation;
    std::shared_ptr<FakeRegisterSession> session = std::make_shared<FakeRegisterSession>();
};
