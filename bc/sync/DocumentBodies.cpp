// The ticket and quote bodies and their builders.

#include "DocumentBodies.h"

#include "ActivityLog.h"
#include "CashEntrySync.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Clock.h"
#include "Config.h"
#include "Contact.h"
#include "Dimension.h"
#include "DocumentSupport.h"
#include "Item.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "Rounding.h"

namespace {

using Store::Field;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

double R2(double value)
{
    return RoundHalfAwayFromZero(value, 2);
}

std::optional<QString> Opt(const QString& text)
{
    if (text.isNull()) return std::nullopt;
    return text;
}

// A group is sent only when it names one.
std::optional<QString> Group(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    return text;
}

void Put(OrderedJson& j, const char* name, const std::optional<QString>& value)
{
    if (value) j[name] = value->toStdString();
}

std::optional<QString> ReadText(const Json& j, const char* name)
{
    const auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

double ReadNumber(const Json& j, const char* name)
{
    const auto it = j.find(name);
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

template <class Line>
std::vector<Line> ReadLines(const Json& j, const char* name)
{
    std::vector<Line> lines;
    const auto it = j.find(name);
    if (it == j.end() || !it->is_array()) return lines;
    for (const auto& element : *it)
        if (element.is_object()) lines.push_back(Line::FromJson(element));
    return lines;
}

std::optional<QString> LocalText(const QDateTime& instant, const char* format)
{
    if (!instant.isValid()) return std::nullopt;
    return instant.toLocalTime().toString(QString::fromLatin1(format));
}

// The members that ticket and quote lines compute alike.
template <class L>
void FillCommonLine(BCReceiptLine& body, const L& line)
{
    const bool itemLine = line.Type == ReceiptLineTypeTexts::Item;
    const double vatAmount = line.VATAmount();
    body.type = Opt(line.Type);
    body.quantity = line.Quantity;
    body.unitOfMeasureCode = Opt(line.Unit_of_Measure_Code);
    body.vatPercent = line.VATPourcentage;
    body.amount = R2(line.Amount);
    body.vatAmount = R2(vatAmount);
    body.amountIncludingVAT = line.Type == ReceiptLineTypeTexts::Subtotal ? R2(line.AmountInclVAT())
                                                                          : R2(line.Amount + vatAmount);
    body.invoiceDiscountAmount = R2(line.InvoiceDiscount);
    body.invoiceDiscountAmountIncludingVat = R2(line.InvoiceDiscountInclVat);

    body.discountPercent = 0;
    if (itemLine && line.DiscountValue != 0) {
        if (line.DiscountType == int(DiscountTypes::percent)) {
            body.discountPercent = line.DiscountValue;
        } else {
            // The share of the price before the discount; 0 when that price is 0.
            const double before = line.Amount + vatAmount + line.DiscountValue;
            body.discountPercent = before == 0 ? 0.0 : line.DiscountValue / before * 100;
        }
    }

    body.grossUnitPriceIncludingVat = 0;
    if (itemLine && line.Item.get() && line.UnitPrice != 0)
        body.grossUnitPriceIncludingVat = R2(line.UnitPrice * (1 + line.VATPourcentage / 100));
}

template <class D>
void FillCommonAmounts(BCReceipt& body, const D& document)
{
    body.amount = R2(document.TotalAmount);
    body.vatAmount = R2(document.TotalVATAmount);
    body.amountIncludingVat = R2(document.TotalAmountInclVAT);
    body.invoiceDiscountAmount = R2(document.InvoiceDiscountAmount);
    body.invoiceDiscountAmountIncludingVat = R2(document.InvoiceDiscountAmountIncludingVat);
    body.vatBusinessPostingGroup = Group(document.VatBusinessPostingGroup);
    body.genBusinessPostingGroup = Group(document.GenBusinessPostingGroup);
    body.customerDiscountGroup = Group(document.CustomerDiscountGroup);
    body.customerPriceGroup = Group(document.CustomerPriceGroup);
    body.dimensionsPayload = Dimension::ReadDimensionsPayload(document.Id);
    body.clientAppVersion = Config::GetAppVersion();
    body.deviceId = Opt(Config::UniqueDeviceId);
}

// Lines still linked by the document's key take its number (after the server numbered it).
template <class D>
void RelinkLinesUnderKey(D& document)
{
    if (document.Id == document.No) return;
    for (const auto& line : document.OrderedLines(false)) {
        if (line->ReceiptNo == document.Id) {
            document.RelinkLines();
            return;
        }
    }
}

} // namespace

// ---- the common members ----

void BCReceipt::WriteMembers(OrderedJson& j) const
{
    Put(j, "id", id);
    Put(j, "no", no);
    Put(j, "cashRegisterCode", cashRegisterCode);
    Put(j, "salespersonCode", salespersonCode);
    Put(j, "sellToContactNo", sellToContactNo);
    Put(j, "sellToContactPayload", sellToContactPayload);
    Put(j, "dimensionsPayload", dimensionsPayload);
    j["amount"] = amount;
    j["vatAmount"] = vatAmount;
    j["amountIncludingVat"] = amountIncludingVat;
    j["invoiceDiscountAmount"] = invoiceDiscountAmount;
    j["invoiceDiscountAmountIncludingVat"] = invoiceDiscountAmountIncludingVat;
    Put(j, "sendByEmail", sendByEmail);
    Put(j, "vatBusinessPostingGroup", vatBusinessPostingGroup);
    Put(j, "genBusinessPostingGroup", genBusinessPostingGroup);
    Put(j, "customerDiscountGroup", customerDiscountGroup);
    Put(j, "customerPriceGroup", customerPriceGroup);
    Put(j, "clientAppVersion", clientAppVersion);
    Put(j, "deviceId", deviceId);
}

void BCReceipt::ReadMembers(const Json& j)
{
    id = ReadText(j, "id");
    no = ReadText(j, "no");
    cashRegisterCode = ReadText(j, "cashRegisterCode");
    salespersonCode = ReadText(j, "salespersonCode");
    sellToContactNo = ReadText(j, "sellToContactNo");
    sellToContactPayload = ReadText(j, "sellToContactPayload");
    dimensionsPayload = ReadText(j, "dimensionsPayload");
    amount = ReadNumber(j, "amount");
    vatAmount = ReadNumber(j, "vatAmount");
    amountIncludingVat = ReadNumber(j, "amountIncludingVat");
    invoiceDiscountAmount = ReadNumber(j, "invoiceDiscountAmount");
    invoiceDiscountAmountIncludingVat = ReadNumber(j, "invoiceDiscountAmountIncludingVat");
    sendByEmail = ReadText(j, "sendByEmail");
    vatBusinessPostingGroup = ReadText(j, "vatBusinessPostingGroup");
    genBusinessPostingGroup = ReadText(j, "genBusinessPostingGroup");
    customerDiscountGroup = ReadText(j, "customerDiscountGroup");
    customerPriceGroup = ReadText(j, "customerPriceGroup");
    clientAppVersion = ReadText(j, "clientAppVersion");
    deviceId = ReadText(j, "deviceId");
}

void BCReceiptLine::WriteMembers(OrderedJson& j) const
{
    Put(j, "type", type);
    Put(j, "no", no);
    j["quantity"] = quantity;
    Put(j, "description", description);
    j["vatPercent"] = vatPercent;
    j["amount"] = amount;
    j["vatAmount"] = vatAmount;
    j["discountPercent"] = discountPercent;
    j["amountIncludingVAT"] = amountIncludingVAT;
    Put(j, "unitOfMeasureCode", unitOfMeasureCode);
    Put(j, "reasonCode", reasonCode);
    j["invoiceDiscountAmount"] = invoiceDiscountAmount;
    j["invoiceDiscountAmountIncludingVat"] = invoiceDiscountAmountIncludingVat;
    j["grossUnitPriceIncludingVat"] = grossUnitPriceIncludingVat;
}

void BCReceiptLine::ReadMembers(const Json& j)
{
    type = ReadText(j, "type");
    no = ReadText(j, "no");
    quantity = ReadNumber(j, "quantity");
    description = ReadText(j, "description");
    vatPercent = ReadNumber(j, "vatPercent");
    amount = ReadNumber(j, "amount");
    vatAmount = ReadNumber(j, "vatAmount");
    discountPercent = ReadNumber(j, "discountPercent");
    amountIncludingVAT = ReadNumber(j, "amountIncludingVAT");
    unitOfMeasureCode = ReadText(j, "unitOfMeasureCode");
    reasonCode = ReadText(j, "reasonCode");
    invoiceDiscountAmount = ReadNumber(j, "invoiceDiscountAmount");
    invoiceDiscountAmountIncludingVat = ReadNumber(j, "invoiceDiscountAmountIncludingVat");
    grossUnitPriceIncludingVat = ReadNumber(j, "grossUnitPriceIncludingVat");
}

// ---- tickets ----

OrderedJson BCCashRegisterReceiptLine::ToJson() const
{
    OrderedJson j = OrderedJson::object();
    WriteMembers(j);
    return j;
}

BCCashRegisterReceiptLine BCCashRegisterReceiptLine::FromJson(const Json& j)
{
    BCCashRegisterReceiptLine line;
    line.ReadMembers(j);
    return line;
}

std::vector<BCCashRegisterReceiptLine> BCCashRegisterReceiptLine::GetBCCashRegisterReceiptLines(
    const std::shared_ptr<CashRegisterReceiptHeader>& tickettopost)
{
    std::vector<BCCashRegisterReceiptLine> bodies;
    if (!tickettopost) return bodies;
    DocumentSupport::RequireOutsideTransaction(*ORCRealmConfig::realm(), "GetBCCashRegisterReceiptLines");
    RelinkLinesUnderKey(*tickettopost);
    const auto lines = tickettopost->OrderedLines(true);
    bodies.reserve(lines.size());
    for (const auto& line : lines) {
        BCCashRegisterReceiptLine body;
        FillCommonLine(body, *line);
        const auto* item = line->Item.get();
        body.no = item && !item->No.isNull() ? item->No : QStringLiteral("");
        if (!line->Description.isEmpty()) body.description = line->Description;
        else if (line->Type == ReceiptLineTypeTexts::Item && item) body.description = item->Description;
        else body.description = QStringLiteral("");
        if (body.description->isNull()) body.description = QStringLiteral("");
        body.reasonCode = line->ReasonCode.isNull() ? QStringLiteral("") : line->ReasonCode;
        bodies.push_back(std::move(body));
    }
    return bodies;
}

OrderedJson BCCashRegisterReceiptHeader::ToJson() const
{
    OrderedJson j = OrderedJson::object();
    WriteMembers(j);
    Put(j, "postingDate", postingDate);
    Put(j, "postingTime", postingTime);
    Put(j, "relatedEntriesPayload", relatedEntriesPayload);
    Put(j, "activityLogPayload", activityLogPayload);
    OrderedJson lines = OrderedJson::array();
    for (const auto& line : receiptLines) lines.push_back(line.ToJson());
    j["receiptLines"] = std::move(lines);
    return j;
}

BCCashRegisterReceiptHeader BCCashRegisterReceiptHeader::FromJson(const Json& j)
{
    BCCashRegisterReceiptHeader body;
    body.ReadMembers(j);
    body.postingDate = ReadText(j, "postingDate");
    body.postingTime = ReadText(j, "postingTime");
    body.relatedEntriesPayload = ReadText(j, "relatedEntriesPayload");
    body.activityLogPayload = ReadText(j, "activityLogPayload");
    body.receiptLines = ReadLines<BCCashRegisterReceiptLine>(j, "receiptLines");
    return body;
}

std::optional<BCCashRegisterReceiptHeader> BCCashRegisterReceiptHeader::GetBCReceiptFromReceipt(
    const std::shared_ptr<CashRegisterReceiptHeader>& crrh)
{
    if (!crrh) return std::nullopt;
    DocumentSupport::RequireOutsideTransaction(*ORCRealmConfig::realm(), "GetBCReceiptFromReceipt");
    BCCashRegisterReceiptHeader body;
    body.relatedEntriesPayload = CashRegisterEntriesSync::GetTicketEntriesToPost(*crrh);
    body.no = Opt(crrh->No);
    body.cashRegisterCode = Opt(crrh->CashRegisterCode);
    body.postingDate = LocalText(crrh->PostingDateTime, "yyyy-MM-dd");
    body.postingTime = LocalText(crrh->PostingDateTime, "HH:mm:ss");
    body.salespersonCode = Opt(crrh->SalespersonCode);
    const auto contact = crrh->Contact.Shared();
    body.sellToContactPayload = Contact::GetSellToContactPayload(contact);
    body.sellToContactNo = contact && !contact->No.isEmpty() && !contact->toPost ? contact->No : QStringLiteral("");
    FillCommonAmounts(body, *crrh);
    body.receiptLines = BCCashRegisterReceiptLine::GetBCCashRegisterReceiptLines(crrh);
    body.activityLogPayload = ActivityLog::GetActivityLogPayload(crrh->No);
    body.sendByEmail = Opt(crrh->SendByEmail);
    return body;
}

// ---- quotes ----

OrderedJson BCDraftReceiptLine::ToJson() const
{
    OrderedJson j = OrderedJson::object();
    Put(j, "id", id);
    WriteMembers(j);
    Put(j, "receiptNo", receiptNo);
    j["lineNo"] = lineNo;
    return j;
}

BCDraftReceiptLine BCDraftReceiptLine::FromJson(const Json& j)
{
    BCDraftReceiptLine line;
    line.ReadMembers(j);
    line.id = ReadText(j, "id");
    line.receiptNo = ReadText(j, "receiptNo");
    const auto it = j.find("lineNo");
    line.lineNo = it != j.end() && it->is_number_integer() ? it->get<int>() : 0;
    return line;
}

std::optional<BCDraftReceiptLine> BCDraftReceiptLine::GetBCDraftReceiptLine(
    const std::shared_ptr<DraftReceiptLine>& line, std::shared_ptr<DraftReceipt> ticket, bool withoutLineReceiptNo)
{
    if (!line) return std::nullopt;
    if (!ticket) {
        ticket = ORCRealmConfig::realm()
                     ->All<DraftReceipt>()
                     .Where(Field(&DraftReceipt::No) == line->ReceiptNo)
                     .First();
        if (!ticket) return std::nullopt;
    }
    if (line->ReceiptNo == ticket->Id && ticket->Id != ticket->No) ticket->RelinkLines();

    BCDraftReceiptLine body;
    FillCommonLine(body, *line);
    const auto* item = line->Item.get();
    if (item) body.no = Opt(item->No);
    if (!line->Description.isEmpty()) body.description = line->Description;
    else if (line->Type == ReceiptLineTypeTexts::Item)
        body.description = item && !item->Description.isNull() ? item->Description : QStringLiteral("");
    body.reasonCode = Opt(line->ReasonCode);
    if (!withoutLineReceiptNo) body.receiptNo = Opt(line->ReceiptNo);
    body.lineNo = line->LineNo;
    return body;
}

std::vector<BCDraftReceiptLine> BCDraftReceiptLine::GetBCDraftReceiptLines(
    const std::shared_ptr<DraftReceipt>& tickettopost, bool withoutLineReceiptNo)
{
    std::vector<BCDraftReceiptLine> bodies;
    if (!tickettopost) return bodies;
    const auto lines = tickettopost->OrderedLines(false);
    bodies.reserve(lines.size());
    for (const auto& line : lines)
        if (auto body = GetBCDraftReceiptLine(line, tickettopost, withoutLineReceiptNo)) bodies.push_back(*body);
    return bodies;
}

OrderedJson BCDraftReceipt::ToJson() const
{
    OrderedJson j = OrderedJson::object();
    WriteMembers(j);
    Put(j, "documentDate", documentDate);
    Put(j, "receiptType", receiptType);
    OrderedJson lines = OrderedJson::array();
    for (const auto& line : draftReceiptLines) lines.push_back(line.ToJson());
    j["draftReceiptLines"] = std::move(lines);
    return j;
}

BCDraftReceipt BCDraftReceipt::FromJson(const Json& j)
{
    BCDraftReceipt body;
    body.ReadMembers(j);
    body.documentDate = ReadText(j, "documentDate");
    body.receiptType = ReadText(j, "receiptType");
    body.draftReceiptLines = ReadLines<BCDraftReceiptLine>(j, "draftReceiptLines");
    return body;
}

std::optional<BCDraftReceipt> BCDraftReceipt::GetBCDraftReceiptFromDraftReceipt(
    const std::shared_ptr<DraftReceipt>& crrh, bool withoutLineReceiptNo)
{
    if (!crrh) return std::nullopt;
    BCDraftReceipt body;
    if (crrh->No != crrh->Id) body.no = Opt(crrh->No);
    body.receiptType = Opt(crrh->ReceiptType);
    if (const auto selected = CashRegister::GetCashRegisterSelected()) body.cashRegisterCode = Opt(selected->Code);
    const auto signedIn = Services::Get<SignedInSalesperson>()();
    body.salespersonCode = signedIn && !signedIn->isNull() ? *signedIn : Opt(crrh->SalespersonCode);
    const auto contact = crrh->Contact.Shared();
    if (contact && !contact->No.isEmpty()) body.sellToContactNo = contact->No;
    body.sellToContactPayload = Contact::GetSellToContactPayload(contact);
    FillCommonAmounts(body, *crrh);
    body.documentDate = LocalText(crrh->DocumentDateTime, "yyyy-MM-dd");
    body.sendByEmail = Opt(crrh->SendByEmail);
    body.draftReceiptLines = BCDraftReceiptLine::GetBCDraftReceiptLines(crrh, withoutLineReceiptNo);
    return body;
}

// ---- a ticket from its body ----

TicketFromBody TicketFromBody::Build(Store::Database& db, const BCCashRegisterReceiptHeader& body, const QString& id,
                                     const QString& no)
{
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
    TicketFromBody built;
    auto& ticket = built.ticket;
    ticket = std::make_shared<CashRegisterReceiptHeader>();
    ticket->Id = id;
    ticket->No = no;
    ticket->TotalAmount = body.amount;
    ticket->TotalAmountInclVAT = body.amountIncludingVat;
    ticket->TotalVATAmount = body.vatAmount;
    ticket->CashRegisterCode = text(body.cashRegisterCode);
    ticket->SalespersonCode = text(body.salespersonCode);
    ticket->CustomerDiscountGroup = text(body.customerDiscountGroup);
    ticket->CustomerPriceGroup = text(body.customerPriceGroup);
    ticket->VatBusinessPostingGroup = text(body.vatBusinessPostingGroup);
    ticket->GenBusinessPostingGroup = text(body.genBusinessPostingGroup);
    ticket->InvoiceDiscountAmount = body.invoiceDiscountAmount;
    ticket->InvoiceDiscountAmountIncludingVat = body.invoiceDiscountAmountIncludingVat;
    ticket->toPost = false;

    const QString bottled = DRMItemFamilyCodeText(DRMItemFamilyCodes::Bottled);
    double quantity = 0;
    double bottles = 0;
    int lineNo = 0;
    for (const auto& received : body.receiptLines) {
        auto line = std::make_shared<CashRegisterReceiptLine>();
        line->LineNo = lineNo += 10000;
        line->ReceiptNo = no;
        line->Type = text(received.type);
        const QString itemNo = text(received.no);
        if (line->Type == ReceiptLineTypeTexts::Item && !itemNo.isEmpty())
            line->Item = db.All<Item>().Where(Field(&Item::No) == itemNo).First();
        line->Description = text(received.description);
        line->Quantity = received.quantity;
        line->Unit_of_Measure_Code = text(received.unitOfMeasureCode);
        line->VATPourcentage = received.vatPercent;
        line->UnitPrice = received.grossUnitPriceIncludingVat;
        line->Amount = received.amount;
        line->SetDiscount(::Discount{int(DiscountTypes::percent), received.discountPercent});
        line->InvoiceDiscount = received.invoiceDiscountAmount;
        line->InvoiceDiscountInclVat = received.invoiceDiscountAmountIncludingVat;
        line->IsDeleted = false;
        if (line->Type == ReceiptLineTypeTexts::Item) {
            quantity += received.quantity;
            const auto* item = line->Item.get();
            if (item && item->DRMItemFamily == bottled) bottles += received.quantity;
        }
        // The server sends prices including VAT: the line takes its price without VAT, and its
        // amount again (plain values: computed at once).
        line->UpdateAmountHistory();
        built.lines.push_back(std::move(line));
    }
    ticket->TotalQuantity = quantity;
    ticket->TotalDRMItems = bottles;
    return built;
}

// ---- the register entries of a ticket ----
