#pragma once
// The till actions' fixture (a real store with a selected register, a salesperson, two items and
// the scripted dialogs) with a ticket of the three kinds of lines for the receipt pane, and what
// the file holds of it, read on a handle of its own.

#include "ActionTestFixture.h"
#include "Formatting.h"
#include "ORCRealmConfig.h"
#include "ReceiptPageVM.h"
#include "ToolsFormat.h"

#include <QStringList>

#include <tuple>

class PaneTest : public ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        db->Write([&] { db->Find<Contact>(QStringLiteral("c-walkin"))->Name = QStringLiteral("Client comptoir"); });
    }

    // 10000 item 1000 (1 × 10), 20000 the comment "Bonjour", 30000 a sub-total, 40000 item 1000
    // (5 × 10) marked deleted, 50000 item 2000 (1 × 4); amounts computed.
    void FillTicket()
    {
        AddItemLine(item, 1, 10000);
        AddLine(QStringLiteral("Bonjour"), 20000, ReceiptLineTypeTexts::Comment);
        AddLine(QStringLiteral("Sous-total"), 30000, ReceiptLineTypeTexts::Subtotal);
        deleted = AddItemLine(item, 5, 40000);
        db->Write([&] { deleted->IsDeleted = true; });
        AddItemLine(other, 1, 50000);
        ticket->UpdateAmounts();
    }
    std::shared_ptr<CashRegisterReceiptLine> AddLine(const QString& description, int lineNo, const QString& type,
                                                     const std::shared_ptr<Item>& article = nullptr,
                                                     double quantity = 0)
    {
        auto line = std::make_shared<CashRegisterReceiptLine>();
        line->Type = type;
        line->Description = description;
        line->LineNo = lineNo;
        line->Quantity = quantity;
        if (article) {
            line->Item = article;
            line->UnitPrice = article->UnitPrice;
            line->Unit_of_Measure_Code = QStringLiteral("PCS");
        }
        db->Write([&] { ticket->AddReceiptLine(line); });
        return db->Find<CashRegisterReceiptLine>(line->Id);
    }
    std::shared_ptr<CashRegisterReceiptLine> AddItemLine(const std::shared_ptr<Item>& article, double quantity,
                                                         int lineNo)
    {
        return AddLine(article->Description, lineNo, ReceiptLineTypeTexts::Item, article, quantity);
    }
    std::shared_ptr<Contact> AddContact(const char* id, const char* no, bool blocked)
    {
        auto contact = std::make_shared<Contact>();
        contact->Id = QString::fromLatin1(id);
        contact->No = QString::fromLatin1(no);
        contact->Name = QStringLiteral("Client ") + contact->No;
        contact->Blocked = blocked;
        std::shared_ptr<Contact> stored;
        db->Write([&] { stored = db->Add(contact); });
        return stored;
    }
    // A register opened on an earlier day: it must be closed before the next ticket.
    void RequireClosing()
    {
        auto opening = std::make_shared<CashRegisterEntries>();
        opening->Id = NewGuid();
        opening->Cash_Register_Code = QStringLiteral("C1");
        opening->EntryType = QStringLiteral("Opening");
        opening->Posting_Date = QStringLiteral("2020-01-01");
        db->Write([&] { db->Add(opening); });
    }

    // The descriptions of the lines the ticket shows, in order.
    QStringList Descriptions() const
    {
        QStringList texts;
        for (const auto& line : ticket->SalesLines()) texts << line->Description();
        return texts;
    }
    std::shared_ptr<IReceiptLine> SubtotalLine() const
    {
        for (const auto& line : ticket->SalesLines())
            if (line->Type() == ReceiptLineTypeTexts::Subtotal) return line;
        return nullptr;
    }

    // What the file holds of the ticket's lines and totals.
    using StoredLine = std::tuple<QString, int, double, double, double, bool>;
    std::vector<StoredLine> StoredLines() const
    {
        using L = CashRegisterReceiptLine;
        const auto file = Store::Database::Open(ORCRealmConfig::GetConfig());
        std::vector<StoredLine> rows;
        for (const auto& line : file->All<L>().Where(Store::Field(&L::ReceiptNo) == ticket->No).ToList())
            rows.emplace_back(line->Id, line->LineNo, line->Quantity, line->UnitPrice, line->Amount, line->IsDeleted);
        return rows;
    }
    std::vector<double> Totals() const
    {
        const auto file = Store::Database::Open(ORCRealmConfig::GetConfig());
        const auto stored = file->Find<CashRegisterReceiptHeader>(ticket->Id);
        return {stored->TotalAmountInclVAT, stored->TotalAmount, stored->TotalVATAmount, stored->TotalQuantity};
    }

    std::shared_ptr<CashRegisterReceiptLine> deleted;
};
