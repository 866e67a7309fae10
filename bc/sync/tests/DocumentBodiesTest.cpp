// The ticket, quote and quote-line bodies built from documents in a real store file, each
// compared with its expected JSON text in tests/data.
#include "DocumentBodies.h"
#include "ActivityLog.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Config.h"
#include "Dimension.h"
#include "DocumentSupport.h"
#include "Item.h"
#include "StoreTestFixture.h"

#include <QFile>
#include <QTimeZone>

#include <functional>

namespace {

const QString kTicketId = QStringLiteral("0b8f3c2e-5a61-4d7e-9c14-7e2a9d6b3f01");
const QString kQuoteId = QStringLiteral("4c2d9e7a-1b3f-4a8e-b6d5-0f9e8a7c6b02");

QString Golden(const QString& name)
{
    QFile file(QStringLiteral(TILL_BC_SYNC_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).replace(QStringLiteral("@APP_VERSION@"), Config::GetAppVersion());
}

class DocumentBodiesTest : public StoreTest {
public:
    void SetUp() override
    {
        StoreTest::SetUp();
        // 00:30 in Paris (UTC+1): the local date is the 15th.
        ctx.UseManualTime(QDateTime(QDate(2026, 1, 14), QTime(23, 30, 0), QTimeZone::utc()));
        ctx->Provide(std::make_shared<SignedInSalesperson>([this] { return signedIn; }));
        db = ORCRealmConfig::realm();
        previousDeviceId = Config::UniqueDeviceId;
        Config::UniqueDeviceId = QStringLiteral("device-1");
        auto reg = std::make_shared<CashRegister>();
        reg->Id = NewGuid();
        reg->Code = "CR01";
        reg->IsSelect = true;
        db->Write([&] {
            db->Add(reg);
            AddItem("ITEM-A", "Article A");
            AddItem("ITEM-B", "Article B");
        });
    }
    void TearDown() override { Config::UniqueDeviceId = previousDeviceId; }

    void AddItem(const QString& no, const QString& description)
    {
        auto item = std::make_shared<Item>();
        item->Id = NewGuid();
        item->No = no;
        item->Description = description;
        db->Add(item);
    }
    std::shared_ptr<Item> FindItem(const QString& no)
    {
        return db->All<Item>().Where(Store::Field(&Item::No) == no).First();
    }

    template <class L>
    std::shared_ptr<L> Line(int lineNo, const QString& type, const QString& itemNo, double quantity, double unitPrice,
                            double vat, double amount)
    {
        auto line = std::make_shared<L>();
        line->Id = NewGuid();
        line->LineNo = lineNo;
        line->Type = type;
        if (!itemNo.isEmpty()) line->Item = FindItem(itemNo);
        line->Quantity = quantity;
        line->UnitPrice = unitPrice;
        line->VATPourcentage = vat;
        line->Amount = amount;
        line->Unit_of_Measure_Code = "PCS";
        return line;
    }

    // Lines as the engine would leave them: a 10 % item line, a returned item at 5.125 with a
    // reason, an amount discount of 5 on 5.8333 + 1.1666 VAT, a comment, a sub-total.
    template <class L>
    std::vector<std::shared_ptr<L>> Lines()
    {
        auto percent = Line<L>(10000, ReceiptLineTypeTexts::Item, "ITEM-A", 1, 10, 20, 9);
        percent->DiscountType = int(DiscountTypes::percent);
        percent->DiscountValue = 10;
        percent->InvoiceDiscount = 5.125;
        percent->InvoiceDiscountInclVat = -5.125;
        auto returned = Line<L>(20000, ReceiptLineTypeTexts::Item, "ITEM-B", -1, 5.125, 0, -5.125);
        returned->Description = "Retour B";
        returned->ReasonCode = "RET";
        auto amountOff = Line<L>(30000, ReceiptLineTypeTexts::Item, "ITEM-A", 1, 10, 20, 35.0 / 6);
        amountOff->DiscountType = int(DiscountTypes::amount);
        amountOff->DiscountValue = 5;
        auto comment = Line<L>(40000, ReceiptLineTypeTexts::Comment, QString(), 0, 0, 0, 0);
        auto subtotal = Line<L>(50000, ReceiptLineTypeTexts::Subtotal, QString(), 0, 0, 0, 20);
        subtotal->Description = "Sous-total";
        subtotal->SubTotalVATAmount = 2.5;
        auto unknownItem = Line<L>(60000, ReceiptLineTypeTexts::Item, QString(), 1, 0, 0, 0);
        unknownItem->Description = "Article inconnu";
        return {percent, returned, amountOff, comment, subtotal, unknownItem};
    }

    template <class D>
    void Totals(D& document)
    {
        document.TotalAmount = 5.125;
        document.TotalVATAmount = 1;
        document.TotalAmountInclVAT = 6.125;
        document.InvoiceDiscountAmount = -5.125;
        document.InvoiceDiscountAmountIncludingVat = 0;
        document.VatBusinessPostingGroup = "NATIONAL";
        document.GenBusinessPostingGroup = ""; // empty: left out
        document.CustomerPriceGroup = "DETAIL";
        document.SalespersonCode = "SP01";
        document.CashRegisterCode = "CR01";
    }

    std::shared_ptr<CashRegisterReceiptHeader> NumberedTicket()
    {
        auto contact = std::make_shared<Contact>();
        contact->Id = NewGuid();
        contact->No = "C0001";
        contact->Name = "Dupont";
        auto ticket = std::make_shared<CashRegisterReceiptHeader>();
        ticket->Id = kTicketId;
        ticket->No = kTicketId;
        Totals(*ticket);
        ticket->Validated = true;
        ticket->toPost = true;
        ticket->PostingDateTime = Time::Clock().Now();
        db->Write([&] {
            ticket->Contact = db->Add(contact);
            db->Add(ticket);
            for (const auto& line : Lines<CashRegisterReceiptLine>()) ticket->AddReceiptLine(line);
            auto deleted = Line<CashRegisterReceiptLine>(70000, ReceiptLineTypeTexts::Item, "ITEM-B", 1, 3, 0, 3);
            deleted->IsDeleted = true;
            ticket->AddReceiptLine(deleted);
        });
        // Paid while open (linked by its key), then numbered without relinking: the builder does it.
        signedIn = "SP01";
        CashRegisterEntries::AddPaymentToCashRegister(kTicketId, 5.125, EntryTypeCodes::Payment, "ESP");
        CashRegisterEntries::AddPaymentToCashRegister(kTicketId, 1, EntryTypeCodes::Payment, "CB");
        ActivityLog::LogActivity(ActivityTypes::receiptPrinted, std::nullopt, kTicketId);
        Dimension::CreateDimension("DEPT", "SHOP", kTicketId);
        db->Write([&] { ticket->No = "T000042"; });
        // A payment taken after the validation travels on its own, not inside the ticket.
        auto late = CashRegisterEntries::AddPaymentToCashRegister("T000042", 2, EntryTypeCodes::Payment, "CB");
        db->Write([&] { late->postPaid = true; });
        return ticket;
    }

    std::shared_ptr<DraftReceipt> Quote(bool numbered)
    {
        auto contact = std::make_shared<Contact>();
        contact->Id = NewGuid();
        contact->Name = "Martin";
        contact->toPost = true;
        auto quote = std::make_shared<DraftReceipt>();
        quote->Id = kQuoteId;
        quote->No = numbered ? QStringLiteral("D000007") : kQuoteId;
        quote->ReceiptType = "Quote";
        Totals(*quote);
        quote->SalespersonCode = "SP09";
        quote->SendByEmail = "quote";
        quote->DocumentDateTime = Time::Clock().Now();
        db->Write([&] {
            quote->Contact = db->Add(contact);
            db->Add(quote);
            for (const auto& line : Lines<DraftReceiptLine>()) quote->AddReceiptLine(line);
        });
        Dimension::CreateDimension("DEPT", "SHOP", kQuoteId);
        return quote;
    }

    std::shared_ptr<DraftReceiptLine> QuoteLine(const std::shared_ptr<DraftReceipt>& quote, int lineNo)
    {
        for (const auto& line : quote->OrderedLines(false))
            if (line->LineNo == lineNo) return line;
        return nullptr;
    }

    std::optional<QString> signedIn;
    std::shared_ptr<Store::Database> db;
    QString previousDeviceId;
};

struct BodyCase {
    const char* golden;
    std::function<nlohmann::ordered_json(DocumentBodiesTest&)> build;
};

void PrintTo(const BodyCase& bodyCase, std::ostream* os)
{
    *os << bodyCase.golden;
}

} // namespace

class DocumentBodyGoldenTest : public DocumentBodiesTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(DocumentBodyGoldenTest, MatchesItsExpectedText)
{
    const auto& param = GetParam();
    const QString expected = Golden(QString::fromLatin1(param.golden));
    ASSERT_FALSE(expected.isEmpty()) << param.golden;
    const auto built = param.build(*this);
    EXPECT_EQ(nlohmann::json(built), nlohmann::json::parse(expected.toStdString())) << built.dump(2);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, DocumentBodyGoldenTest,
    ::testing::Values(
        BodyCase{"ticket.json",
                 [](DocumentBodiesTest& t) {
                     return BCCashRegisterReceiptHeader::GetBCReceiptFromReceipt(t.NumberedTicket())->ToJson();
                 }},
        // Not numbered yet, lines inside the body without their receipt number; the salesperson
        // signed in at the till replaces the quote's.
        BodyCase{"quote-new.json",
                 [](DocumentBodiesTest& t) {
                     t.signedIn = "SP02";
                     return BCDraftReceipt::GetBCDraftReceiptFromDraftReceipt(t.Quote(false), true)->ToJson();
                 }},
        BodyCase{"quote-numbered.json",
                 [](DocumentBodiesTest& t) {
                     return BCDraftReceipt::GetBCDraftReceiptFromDraftReceipt(t.Quote(true), false)->ToJson();
                 }},
        // Sent on its own: its quote found by number.
        BodyCase{"quote-line.json", [](DocumentBodiesTest& t) {
                     const auto line = t.QuoteLine(t.Quote(true), 20000);
                     return BCDraftReceiptLine::GetBCDraftReceiptLine(line, nullptr, false)->ToJson();
                 }}),
    [](const auto& info) {
        std::string name = info.param.golden;
        std::string out;
        for (char c : name.substr(0, name.find('.')))
            if (std::isalnum(static_cast<unsigned char>(c))) out += c;
        return out;
    });

TEST_F(DocumentBodiesTest, BuildingATicketRelinksItsLinesAndEntriesAndKeepsOneBalancingLine)
{
    const auto ticket = NumberedTicket();
    BCCashRegisterReceiptHeader::GetBCReceiptFromReceipt(ticket);
    const auto again = BCCashRegisterReceiptHeader::GetBCReceiptFromReceipt(ticket);

    for (const auto& line : ticket->OrderedLines(false)) EXPECT_EQ(line->ReceiptNo, "T000042");
    EXPECT_EQ(db->All<CashRegisterEntries>().Where(Store::Field(&CashRegisterEntries::receiptNo) == kTicketId).Count(),
              0u);
    const auto payload = nlohmann::json::parse(again->relatedEntriesPayload->toStdString());
    ASSERT_EQ(payload.size(), 3u); // two payments and one sale line, however often it is built
    double sum = 0;
    for (const auto& entry : payload) sum += entry["amount"].get<double>();
    EXPECT_NEAR(sum, 0, 1e-9);
}

TEST_F(DocumentBodiesTest, NoDocumentOrNoQuoteGivesNoBodyAndTheTicketRefusesAnOpenTransaction)
{
    EXPECT_FALSE(BCCashRegisterReceiptHeader::GetBCReceiptFromReceipt(nullptr));
    EXPECT_FALSE(BCDraftReceipt::GetBCDraftReceiptFromDraftReceipt(nullptr, true));
    auto orphan = std::make_shared<DraftReceiptLine>();
    orphan->ReceiptNo = "D999999";
    EXPECT_FALSE(BCDraftReceiptLine::GetBCDraftReceiptLine(orphan, nullptr, false));

    const auto ticket = NumberedTicket();
    EXPECT_THROW(db->Write([&] { BCCashRegisterReceiptHeader::GetBCReceiptFromReceipt(ticket); }),
                 TransactionStateError);
}

TEST_F(DocumentBodiesTest, ABodyReadBackKeepsItsMembersAndIgnoresUnknownOnes)
{
    auto text = Golden("ticket.json").toStdString();
    auto j = nlohmann::json::parse(text);
    j["id"] = "srv-id";
    j["unknownMember"] = 1;
    const auto body = BCCashRegisterReceiptHeader::FromJson(j);
    EXPECT_EQ(body.id, "srv-id");
    auto written = nlohmann::json(body.ToJson());
    written.erase("id");
    j.erase("id");
    j.erase("unknownMember");
    EXPECT_EQ(written, j);
}
