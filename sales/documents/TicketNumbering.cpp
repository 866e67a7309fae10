// Receipt numbers, validation, copies of validated tickets (credit notes, returns, corrections)
// and the fully-paid flags.

#include "TicketNumbering.h"

#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Clock.h"
#include "Config.h"
#include "RecordSupport.h"
#include "SalesStatistics.h"

#include <limits>
#include <map>

namespace TicketNumbering {

qint64 NumberValue(const QString& number, const QString& literal)
{
    QString text = number;
    if (!literal.isEmpty()) text.remove(literal);
    text = text.trimmed();
    qsizetype digits = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) digits = 1;
    if (digits == text.size()) return 0;
    for (qsizetype i = digits; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return 0;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        throw TicketError("The receipt number " + number.toStdString() + " is past the range of receipt numbers");
    return value;
}

QString Format(const QString& pattern, qint64 max)
{
    if (max >= std::numeric_limits<qint32>::max())
        throw TicketError("No receipt number is left after " + QString::number(max).toStdString() + " for the pattern "
                          + pattern.toStdString());
    QString literal = pattern;
    literal.remove(QLatin1Char('#'));
    const qsizetype digits = pattern.count(QLatin1Char('#'));
    const QString next = QString::number(max + 1);
    return literal + next.rightJustified(digits > 0 ? digits : Config::padreceiptno.size(), QLatin1Char('0'));
}

double StoredAmount(const Store::Value& value)
{
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* n = std::get_if<std::int64_t>(&value)) return double(*n);
    return 0;
}

} // namespace TicketNumbering

namespace {

using H = CashRegisterReceiptHeader;
using E = CashRegisterEntries;
using Store::Field;

std::shared_ptr<CashRegister> RequireSelected(Store::Database& db)
{
    auto selected = CashRegister::GetCashRegisterSelectedNoRefresh(db);
    if (!selected) throw TicketError("Tickets are numbered and copied only with a selected register");
    return selected;
}

QDateTime LocalNow()
{
    const QDateTime now = Time::Clock().Now();
    return now.toOffsetFromUtc(now.toLocalTime().offsetFromUtc());
}

// The entry kind of a reversed copy: payments and refunds, sales and returns exchange places;
// another kind is not carried over.
QString ReversedEntryType(const QString& type)
{
    if (type == QStringLiteral("Payment")) return QStringLiteral("Refund");
    if (type == QStringLiteral("Refund")) return QStringLiteral("Payment");
    if (type == QStringLiteral("Sales")) return QStringLiteral("Return");
    if (type == QStringLiteral("Return")) return QStringLiteral("Sales");
    return QString();
}

} // namespace

QString CashRegisterReceiptHeader::GetNewTicketNo()
{
    auto db = ORCRealmConfig::realm();
    if (!db->IsInTransaction())
        throw TransactionStateError(
            "GetNewTicketNo runs inside the write transaction that stores the number: none is open");
    const auto selected = RequireSelected(*db);
    QString literal = selected->receiptNoPrefix;
    literal.remove(QLatin1Char('#'));
    qint64 max = 0;
    if (!selected->LastReceiptNo.isEmpty()) max = TicketNumbering::NumberValue(selected->LastReceiptNo, literal);
    // Only this register's tickets: the customer history also brings other registers' tickets.
    const auto numbers = db->All<H>().Where(Field(&H::CashRegisterCode) == selected->Code).Rows(&H::No);
    for (std::size_t i = 0; i < numbers.Size(); ++i)
        max = std::max(max, TicketNumbering::NumberValue(numbers.TextAt(i, 0), literal));
    return TicketNumbering::Format(selected->receiptNoPrefix, max);
}

void CashRegisterReceiptHeader::Validate(const QString& salespersonCode)
{
    if (!IsManaged()) throw TicketError("Only a stored ticket is validated");
    if (Validated) throw TicketError("The ticket is already validated");
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        CashRegisterCode = RequireSelected(*db)->Code;
        SalespersonCode = salespersonCode;
        Validated = true;
        toPost = true;
        if (No == Id) {
            No = GetNewTicketNo();
            RelinkLines();
        }
        PostingDateTime = LocalNow();
    });
}

std::shared_ptr<CashRegisterReceiptHeader> CashRegisterReceiptHeader::DupplicateTicket(
    const std::shared_ptr<CashRegisterReceiptHeader>& oldticket, bool duplicatepayments, bool reversequantity)
{
    if (!oldticket || !oldticket->Validated) return nullptr;
    const double sign = reversequantity ? -1 : 1;
    // A credit note takes the next number and counts in the statistics. The copy with the
    // payments not reversed is the one a correction reopens at once: a number given now would
    // be dropped by the reopening (a gap once another ticket is numbered) and it is counted
    // when it is validated again, so it keeps its key and is not counted here.
    const bool numbered = duplicatepayments && reversequantity;
    auto db = ORCRealmConfig::realm();

    auto copy = std::make_shared<H>();
    copy->Contact = oldticket->Contact;
    copy->Validated = duplicatepayments;
    copy->CreationDateTime = Time::Clock().Now();
    copy->PostingDateTime = copy->CreationDateTime;
    copy->DiscountType = oldticket->DiscountType;
    copy->DiscountValue = oldticket->DiscountValue * sign;
    copy->TotalAmount = oldticket->TotalAmount;
    copy->TotalAmountInclVAT = oldticket->TotalAmountInclVAT;
    copy->TotalQuantity = oldticket->TotalQuantity;
    copy->TotalVATAmount = oldticket->TotalVATAmount;
    copy->TotalWeight = oldticket->TotalWeight;
    copy->PriceBeforeInvoiceDiscount = oldticket->PriceBeforeInvoiceDiscount;
    copy->SalespersonCode = oldticket->SalespersonCode;
    copy->CustomerDiscountGroup = oldticket->CustomerDiscountGroup;
    copy->CustomerPriceGroup = oldticket->CustomerPriceGroup;
    copy->InvoiceDiscountAmount = oldticket->InvoiceDiscountAmount;
    copy->InvoiceDiscountAmountIncludingVat = oldticket->InvoiceDiscountAmountIncludingVat;
    copy->VatBusinessPostingGroup = oldticket->VatBusinessPostingGroup;
    copy->GenBusinessPostingGroup = oldticket->GenBusinessPostingGroup;
    copy->TotalDRMItems = oldticket->TotalDRMItems;
    copy->toPost = duplicatepayments;

    const auto sourceLines = oldticket->OrderedLines(false);
    std::vector<std::shared_ptr<CashRegisterReceiptLine>> inListOrder;
    db->Load(oldticket->Lines);
    for (const auto& link : oldticket->Lines)
        if (auto line = link.Shared()) inListOrder.push_back(std::move(line));

    // The number, the lines, the payments, the statistics and the copy: one write transaction,
    // so that a failure leaves none of them (and gives no number).
    db->Write([&] {
        copy->CashRegisterCode = RequireSelected(*db)->Code;
        if (numbered) {
            copy->No = GetNewTicketNo();
            copy->PostingDateTime = LocalNow();
        }
        for (const auto& source : inListOrder) {
            auto line = std::make_shared<CashRegisterReceiptLine>();
            line->Amount = source->Amount;
            line->Item = source->Item;
            line->Description = source->Description;
            line->IsDeleted = source->IsDeleted;
            line->LineNo = source->LineNo;
            line->SubTotalVATAmount = source->SubTotalVATAmount;
            line->Type = source->Type;
            line->UnitPrice = source->UnitPrice;
            line->Unit_of_Measure_Code = source->Unit_of_Measure_Code;
            line->VATPourcentage = source->VATPourcentage;
            line->Weight = source->Weight;
            // The price-list line decides whether the line takes a share of the document
            // discount: without it every line would, and a credit note would refund another
            // total than was paid.
            line->SalesPrice = source->SalesPrice;
            line->DiscountType = source->DiscountType;
            line->DiscountValue = source->DiscountValue * sign;
            line->Quantity = source->Quantity * sign;
            copy->AddReceiptLine(line);
        }
        if (duplicatepayments) {
            const auto entries = db->All<E>()
                                     .Where(Field(&E::receiptNo) == oldticket->No
                                            || Field(&E::receiptNo) == oldticket->Id)
                                     .ToList();
            for (const auto& source : entries) {
                auto entry = std::make_shared<E>();
                entry->Id = NewGuid();
                entry->receiptNo = copy->No;
                entry->Amount = source->Amount * sign;
                entry->Cash_Register_Code = source->Cash_Register_Code;
                entry->Description = source->Description;
                entry->Payment_Method_Code = source->Payment_Method_Code;
                entry->Posting_Date = source->Posting_Date;
                entry->Posting_Time = source->Posting_Time;
                entry->SalesPerson_Code = source->SalesPerson_Code;
                entry->Posting_DateDTO = source->Posting_DateDTO;
                entry->EntryType = reversequantity ? ReversedEntryType(source->EntryType) : source->EntryType;
                db->AddOrUpdate(entry);
            }
        }
        // The lines that were sold, as the validation counted them (deleted lines were not), with
        // one order less; in this transaction, so that a failure leaves no copy.
        if (numbered) SalesStatistics::CountTicket(*oldticket, -1, reversequantity);
        AmountEngine::UpdateAmountsTreatment(*copy);
        copy = db->Add(copy);
    });
    return copy;
}

void CashRegisterReceiptHeader::UpdateFullyPaidFields(const std::function<void(const QString&)>& showStatus)
{
    if (showStatus) showStatus(QStringLiteral("Mise à jour des tickets"));
    auto db = ORCRealmConfig::realm();
    db->Write([&] {
        std::map<QString, double> sums;
        const auto entries = db->All<E>().Where(Field(&E::receiptNo).IsNotNull()).Rows(&E::receiptNo, &E::Amount);
        for (std::size_t i = 0; i < entries.Size(); ++i) {
            const QString no = entries.TextAt(i, 0);
            if (!no.isEmpty()) sums[no] += TicketNumbering::StoredAmount(entries.ValueAt(i, 1));
        }
        const auto tickets = db->All<H>().Where(Field(&H::fullyPaid) == false).Rows(&H::No);
        for (std::size_t i = 0; i < tickets.Size(); ++i) {
            const auto sum = sums.find(tickets.TextAt(i, 0));
            if (sum != sums.end() && RoundHalfAwayFromZero(sum->second, 2) == 0)
                db->SetStored(tickets.LinkAt(i), &H::fullyPaid, true);
        }
    });
}
