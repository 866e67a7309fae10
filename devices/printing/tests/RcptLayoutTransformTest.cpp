// The receipt layout on a real store file: golden files of the sample layout (tests/data) on a
// few tickets, and the layout faults that fail the whole layout.
//
// Set TILL_UPDATE_GOLDEN=1 to write the expected files anew from what the transform gives.

#include "RcptLayoutTransform.h"

#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Formatting.h"
#include "Item.h"
#include "PaymentMethod.h"
#include "RecordSupport.h"
#include "StoreTestFixture.h"
#include "TestSupport.h"
#include "TicketReceipts.h"

#include <QFile>
#include <QTimeZone>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

namespace {

const QString kData = QStringLiteral(PRINTING_TEST_DATA);
const QDateTime kNow(QDate(2026, 3, 10), QTime(18, 45, 12));

QString ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

// The printed lines as text, one per line: style (id/size, "gras" when bold, "-" without
// style), then the text between « », or the image's size.
QString Render(const std::vector<PrintTicketLine>& lines)
{
    QString out;
    for (const auto& line : lines) {
        out += line.Style ? QStringLiteral("%1/%2%3")
                                .arg(line.Style->id)
                                .arg(line.Style->fontSize)
                                .arg(line.Style->bold ? QStringLiteral("/gras") : QString())
                          : QStringLiteral("-");
        if (line.Type == PrintTicketLineContentTypes::Image) {
            const auto image = line.GetValueAsImage();
            out += QStringLiteral(" image %1x%2\n").arg(image.width()).arg(image.height());
        } else {
            out += QStringLiteral(" «%1»\n").arg(line.GetValueAsText());
        }
    }
    return out;
}

using H = CashRegisterReceiptHeader;

class RcptLayoutTest : public StoreTest {
public:
    void SetUp() override
    {
        ctx.UseManualTime(kNow);
        // Someone else is signed in at the reprint: the ticket's own salesperson prints.
        ctx->Provide(
            std::make_shared<SignedInSalesperson>([] { return std::optional<QString>(QStringLiteral("AUTRE")); }));
        db->Write([&] {
            auto reg = std::make_shared<CashRegister>();
            reg->Id = QStringLiteral("r1");
            reg->Code = QStringLiteral("C1");
            reg->IsSelect = true;
            reg->defaultContactNo = QStringLiteral("COMPTOIR");
            reg->printReceiptLayout = ReadFile(kData + QStringLiteral("/sample-layout.json"));
            db->Add(reg);
            AddMethod("ESP", "Espèces");
            AddMethod("CB", "Carte bancaire");
            auto walkIn = std::make_shared<Contact>();
            walkIn->Id = QStringLiteral("c0");
            walkIn->No = QStringLiteral("COMPTOIR");
            db->Add(walkIn);
            customer = std::make_shared<Contact>();
            customer->Id = QStringLiteral("c1");
            customer->No = QStringLiteral("CT0042");
            customer->Name = QStringLiteral("Jeanne Martin");
            customer->CustomFieldsPayload = QStringLiteral(
                R"([{"name":"fidelite","caption":"Carte","value":"FID-778812"}])");
            customer = db->Add(customer);
        });
    }

    void AddMethod(const char* code, const char* description)
    {
        auto method = std::make_shared<PaymentMethod>();
        method->Id = NewGuid();
        method->Code = code;
        method->Libelle = QString::fromUtf8(description);
        method->CashRegisterCode = QStringLiteral("C1");
        db->Add(method);
    }
    std::shared_ptr<Item> AddItem(const char* no, const QString& description, bool allowInvoiceDiscount = true)
    {
        auto item = std::make_shared<Item>();
        item->Id = NewGuid();
        item->No = no;
        item->Description = description;
        item->AllowInvoiceDisc = allowInvoiceDiscount;
        db->Write([&] { item = db->Add(item); });
        return item;
    }

    // A stored validated ticket numbered "T000042" of salesperson "S1", posted on 10/03/2026 at
    // 17:30 Paris time, with the lines `build` adds (inside the write transaction).
    std::shared_ptr<H> Ticket(const std::function<void(H&)>& build, const Discount& discount = {})
    {
        auto ticket = H::Create(true);
        db->Write([&] {
            ticket->No = QStringLiteral("T000042");
            ticket->SalespersonCode = QStringLiteral("S1");
            ticket->Validated = true;
            ticket->PostingDateTime = QDateTime(QDate(2026, 3, 10), QTime(16, 30), QTimeZone::utc());
            ticket->SetDiscount(discount);
            build(*ticket);
        });
        ticket->UpdateAmounts();
        return ticket;
    }
    void Line(H& ticket, const QString& type, const std::shared_ptr<Item>& item, double quantity, double unitPrice,
              double vat, const Discount& discount = {}, const QString& description = {})
    {
        auto line = std::dynamic_pointer_cast<CashRegisterReceiptLine>(ticket.CreateLine());
        line->LineNo = (int(ticket.Lines.size()) + 1) * 10000;
        line->Type = type;
        line->Item = item;
        line->Quantity = quantity;
        line->UnitPrice = unitPrice;
        line->VATPourcentage = vat;
        line->Description = description;
        line->SetDiscount(discount);
        ticket.AddReceiptLine(line);
    }
    void Pay(const QString& receiptNo, double amount, const char* type, const char* method)
    {
        auto entry = std::make_shared<CashRegisterEntries>();
        entry->Id = NewGuid();
        entry->receiptNo = receiptNo;
        entry->Amount = amount;
        entry->EntryType = type;
        entry->Payment_Method_Code = method;
        db->Write([&] { db->Add(entry); });
    }

    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();
    std::shared_ptr<Contact> customer;
};

struct GoldenCase {
    const char* name; // the expected output is tests/data/<name>.txt
    std::function<std::shared_ptr<H>(RcptLayoutTest&)> ticket;
};

void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

class RcptLayoutGolden : public RcptLayoutTest, public ::testing::WithParamInterface<GoldenCase> {};

const QString kItem = ReceiptLineTypeTexts::Item;

const GoldenCase kGoldenCases[] = {
    // One line of 12.50 excluding VAT at 20 %, paid in cash: the 12-wide ticket number, "N2"
    // right-aligned in 8, the contact's values and custom field, the payments.
    {"single-line",
     [](RcptLayoutTest& t) {
         auto pen = t.AddItem("1000", QStringLiteral("Stylo"));
         auto ticket = t.Ticket([&](H& h) {
             h.Contact = t.customer;
             t.Line(h, kItem, pen, 1, 12.5, 20);
         });
         t.Pay(ticket->Id, 10, "Payment", "ESP"); // taken before the ticket was numbered
         t.Pay(ticket->No, 5, "Payment", "CB");
         return ticket;
     }},
    // A 25-character description in a 10-wide column (three lines, quantity and amounts on the
    // first only), a comment cut the same way, a discount line only under the discounted line, a
    // sub-total, two VAT rates in the order they first appear; a refund and a payment whose
    // method a later download removed (its code prints instead of its description).
    {"mixed-lines",
     [](RcptLayoutTest& t) {
         auto jam = t.AddItem("2000", QStringLiteral("Confiture abricots 370 g."));
         auto wine = t.AddItem("3000", QStringLiteral("Vin rouge"));
         auto bread = t.AddItem("4000", QStringLiteral("Pain"));
         auto ticket = t.Ticket([&](H& h) {
             t.Line(h, kItem, jam, 2, 3.5, 5.5);
             t.Line(h, ReceiptLineTypeTexts::Comment, nullptr, 0, 0, 0, {},
                    QStringLiteral("Offert : un sac en toile de jute"));
             t.Line(h, kItem, wine, 1, 12.5, 20, Discount{int(DiscountTypes::percent), 10});
             t.Line(h, ReceiptLineTypeTexts::Subtotal, nullptr, 0, 0, 0);
             t.Line(h, kItem, bread, 3, 1.2, 5.5, Discount{int(DiscountTypes::amount), 0});
         });
         t.Pay(ticket->No, 26.21, "Payment", "CHQ");
         t.Pay(ticket->No, -1.52, "Refund", "ESP");
         t.Pay(ticket->No, -24.69, "Sales", "ESP"); // the sale line is not a payment
         return ticket;
     }},
    // A 10 % document discount on lines that all take it lowers both VAT bases by 10 %.
    {"document-discount",
     [](RcptLayoutTest& t) {
         auto wine = t.AddItem("3000", QStringLiteral("Vin rouge"));
         auto bread = t.AddItem("4000", QStringLiteral("Pain"));
         return t.Ticket(
             [&](H& h) {
                 t.Line(h, kItem, wine, 2, 10, 20);
                 t.Line(h, kItem, bread, 10, 1, 5.5);
             },
             Discount{int(DiscountTypes::percent), 10});
     }},
    // A ticket without lines nor payments: a discount share of 0, no VAT or payment line.
    {"empty-ticket", [](RcptLayoutTest& t) { return t.Ticket([](H&) {}); }},
};

TEST_P(RcptLayoutGolden, PrintsTheSampleLayout)
{
    const auto ticket = GetParam().ticket(*this);
    const QString actual = Render(RcptLayoutTransform().Transform(*ticket));
    const QString path = kData + QStringLiteral("/%1.txt").arg(QString::fromUtf8(GetParam().name));
    if (qEnvironmentVariableIsSet("TILL_UPDATE_GOLDEN")) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(actual.toUtf8());
    }
    EXPECT_EQ(actual.toStdString(), ReadFile(path).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Tickets, RcptLayoutGolden, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// ---- faults of the layout ----

struct FaultCase {
    const char* name;
    std::string layout;
    const char* message; // a part of the error's text
};

std::string Group(const std::string& placeholders, const std::string& templates)
{
    return R"({"sections":[{"type":"group",)" + placeholders + R"("template":[)" + templates + "]}]}";
}

const FaultCase kFaults[] = {
    {"NotJson", "{\"sections\": [", "n'est pas un texte JSON valide (erreur à l'octet 15)"},
    {"NotAnObject", "[]", "n'est pas un objet JSON"},
    {"NoSections", "{}", "La mise en page d'impression n'a pas de tableau \"sections\"."},
    {"MissingTemplateOfItsType",
     R"({"sections":[{"type":"lines","itemLineTemplate":[],"itemDiscountLineTemplate":[],"subTotalTemplate":[]}]})",
     "Une section \"lines\" n'a pas de tableau \"itemCommentLineTemplate\"."},
    {"PlaceholderWithoutValue", Group(R"("placeholders":[{"format":"N2"}],)", R"({"value":"x"})"),
     "Un champ de section n'a pas de clé \"value\"."},
    {"TokenWithoutPlaceholders", Group("", R"({"value":"N° {0  }"})"),
     "Le jeton {0  } désigne la valeur 0, que la section n'a pas."},
    {"TokenPastTheValues", Group(R"("placeholders":[{"value":"ticketNumber"}],)", R"({"value":"{1}"})"),
     "Le jeton {1} désigne la valeur 1"},
    {"MissingCustomField", Group(R"("placeholders":[{"value":"customField\"absent\""}],)", R"({"value":"{0}"})"),
     "Le champ personnalisé \"absent\" ne fait pas partie"},
    {"LoneBrace", Group("", R"({"value":"Prix { 10"})"),
     "La ligne de modèle \"Prix { 10\" ne peut pas être mise en forme (une accolade qui n'est pas un jeton doit être doublée)."},
    {"ImageNotBase64", Group("", R"({"value":"@@@","contentType":"image/*"})"), "n'est pas un texte Base64 valide"},
    {"ImageNotAnImage", Group("", R"({"value":"aGVsbG8=","contentType":"image/*"})"), "ne peut pas être décodée"},
    {"NestedTooDeep", Group("", R"({"value":"x","extra":)" + std::string(600, '[') + std::string(600, ']') + "}"),
     "est imbriquée trop profondément"},
    {"FontSizeNotAnInteger", R"({"styles":[{"id":"a","fontSize":"9"}],"sections":[]})",
     "Un style : \"fontSize\" n'est pas un nombre entier sur 32 bits."},
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class RcptLayoutFaults : public RcptLayoutTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RcptLayoutFaults, FailTheWholeLayout)
{
    auto ticket = Ticket([&](H& h) { h.Contact = customer; });
    const RcptLayoutTransform transform(QString::fromStdString(GetParam().layout), QStringLiteral("C1"));
    try {
        const auto lines = transform.Transform(*ticket);
        FAIL() << "no error; " << lines.size() << " lines";
    } catch (const RcptLayoutError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RcptLayoutFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST_F(RcptLayoutTest, ATicketsReceiptIsLaidOutByTheSelectedRegistersLayout)
{
    ctx->Provide<ITicketReceipts>(std::make_shared<TicketReceipts>());
    const auto item = AddItem("70001", QStringLiteral("Thé vert"));
    Ticket([&](H& t) { Line(t, QStringLiteral("Item"), item, 1, 6, 20); });
    const auto lines = RunTask(CashRegisterReceiptHeader::CreateReceipt(QStringLiteral("T000042")));
    const auto expected = RcptLayoutTransform().Transform(
        *db->All<H>().Where(Store::Field(&H::No) == QStringLiteral("T000042")).First());
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i]->GetValueAsText(), expected[i].GetValueAsText());
    EXPECT_THROW(RunTask(CashRegisterReceiptHeader::CreateReceipt(QStringLiteral("T999999"))), std::exception);
}

// A till whose system gives only the C locale formats with fr-FR; the C locale itself also
// writes a layout's "dd/MM/yyyy" with slashes (its own dates have month names and no separator).
TEST_F(RcptLayoutTest, PostingDateUnderTheCLocaleAndItsFallback)
{
    auto ticket = Ticket([](H&) {});
    const RcptLayoutTransform transform(
        QString::fromStdString(Group(R"("placeholders":[{"value":"postingDate","format":"dd/MM/yyyy"},)"
                                     R"({"value":"postingTime"}],)",
                                     R"({"value":"Le {0        }à {1  }"})")),
        QStringLiteral("C1"));
    struct RestoreLocale {
        QLocale saved;
        ~RestoreLocale() { QLocale::setDefault(saved); }
    } restore{QLocale()};
    for (const QLocale& locale : {QLocale::c(), Fmt::TillLocale(QStringLiteral("C"))}) {
        QLocale::setDefault(locale);
        const auto lines = transform.Transform(*ticket);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].GetValueAsText(), QStringLiteral("Le 10/03/2026 à 17:30")) << locale.name().toStdString();
    }
}
