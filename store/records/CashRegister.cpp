/*
 * Maps the register record to its store and JSON names and serves the one register flagged
 * IsSelect. The flag is the link between the methods: Select and Unselect move it, and the lookups
 * search for it afresh instead of keeping a pointer. The open state and the cash-fund check
 * combine the flagged register with the cash journal of CashRegisterEntries, which finds its
 * entries by the register's Code. Changes to a record run inside Write on the shared handle, and
 * reads that must be current refresh that handle first.
 */
#include "CashRegister.h"

#include "CashRegisterEntries.h"
#include "Config.h"
#include "Context.h"
#include "Formatting.h"
#include "ORCRealmConfig.h"
#include "RecordSupport.h"
#include "Rounding.h"

#include <QUuid>

#include <set>

namespace {

// The handle is asked for on each call and not kept in a static, so this code holds no database
// open by itself.
std::shared_ptr<Store::Database> Db()
{
    return ORCRealmConfig::realm();
}

} // namespace

// Built once, on the first call, and shared afterwards. Each Field gives the member, its store
// name and its JSON name; Local members have no JSON name, so the selection flag, the last receipt
// number and lastsync belong to the till alone. The two names are not always alike:
// draftReceiptKeyLayout is read from "quoteKeyLayout" and defaultVatBusinessPostingGroup from
// "defaultVatBusPostingGroup", so a rename on one side must leave the other as it is.
const Store::ClassInfo& CashRegister::Class()
{
    using C = CashRegister;
    // clang-format off
    static const Store::ClassInfo info = Store::ClassBuilder<C>("CashRegister")
        .Key(&C::Id, "Id", "id")
        .Field(&C::Code, "Code", "code")
        .Field(&C::Name, "Name", "name")
        .Field(&C::LocationCode, "LocationCode", "locationCode")
        .Field(&C::defaultContactNo, "defaultContactNo", "defaultContactNo")
        .Field(&C::closingPostingGroup, "closingPostingGroup", "closingPostingGroup")
        .Field(&C::openingPostingGroup, "openingPostingGroup", "openingPostingGroup")
        .Field(&C::CashPaymentMethodCode, "CashPaymentMethodCode", "cashPaymentMethodCode")
        .Field(&C::profileQuestionnaireCode, "profileQuestionnaireCode", "profileQuestionnaireCode")
        .Field(&C::priceList, "priceList", "priceList")
        .Field(&C::contactCardUrl, "contactCardUrl", "contactCardUrl")
        .Field(&C::customerCardUrl, "customerCardUrl", "customerCardUrl")
        .Field(&C::itemCardUrl, "itemCardUrl", "itemCardUrl")
        .Field(&C::customerPostedSalesInvoicesUrl, "customerPostedSalesInvoicesUrl", "customerPostedSalesInvoicesUrl")
        .Field(&C::receiptKeyLayout, "receiptKeyLayout", "receiptKeyLayout")
        .Field(&C::postedReceiptKeyLayout, "postedReceiptKeyLayout", "postedReceiptKeyLayout")
        .Field(&C::printReceiptLayout, "printReceiptLayout", "printReceiptLayout")
        .Field(&C::draftReceiptKeyLayout, "draftReceiptKeyLayout", "quoteKeyLayout")
        .Field(&C::receiptNoPrefix, "receiptNoPrefix", "receiptNoPrefix")
        .Field(&C::defaultPriceSource, "defaultPriceSource", "defaultPriceSource")
        .Field(&C::customerPriceGroups, "customerPriceGroups", "customerPriceGroups")
        .Field(&C::defaultPrintReceipt, "defaultPrintReceipt", "defaultPrintReceipt")
        .Field(&C::defaultPrintInvoice, "defaultPrintInvoice", "defaultPrintInvoice")
        .Field(&C::defaultSendReceiptByEMail, "defaultSendReceiptByEMail", "defaultSendReceiptByEMail")
        .Field(&C::defaultBusinessPostingGroupSource, "defaultBusinessPostingGroupSource", "defaultBusinessPostingGroupSource")
        .Field(&C::generalBusinessPostingGroups, "generalBusinessPostingGroups", "generalBusinessPostingGroups")
        .Field(&C::defaultVatBusinessPostingGroupSource, "defaultVatBusinessPostingGroupSource", "defaultVatBusinessPostingGroupSource")
        .Field(&C::vatBusinessPostingGroups, "vatBusinessPostingGroups", "vatBusinessPostingGroups")
        .Field(&C::defaultDiscountSource, "defaultDiscountSource", "defaultDiscountSource")
        .Field(&C::customerDiscountGroups, "customerDiscountGroups", "customerDiscountGroups")
        .Field(&C::cashRegisterComments, "cashRegisterComments", "cashRegisterComments")
        .Field(&C::cashRegisterPaymentMethods, "cashRegisterPaymentMethods", "cashRegisterPaymentMethods")
        .Field(&C::cashRegisterSalespeople, "cashRegisterSalespeople", "cashRegisterSalespeople")
        .Field(&C::cashRegisterSalespersonPermissions, "cashRegisterSalespersonPermissions", "cashRegisterSalespersonPermissions")
        .Field(&C::defaultVatBusinessPostingGroup, "defaultVatBusinessPostingGroup", "defaultVatBusPostingGroup")
        .Field(&C::serverAppVersion, "serverAppVersion", "serverAppVersion")
        .Field(&C::deviceId, "deviceId", "deviceId")
        .Field(&C::MinRecommendedCashFund, "MinRecommendedCashFund", "minRecommendedCashFund")
        .Field(&C::MaxRecommendedCashFund, "MaxRecommendedCashFund", "maxRecommendedCashFund")
        .Field(&C::InvoiceMandatoryFieldCompanyName, "InvoiceMandatoryFieldCompanyName", "invoiceMandatoryFieldCompanyName")
        .Field(&C::InvoiceMandatoryFieldCompanyAddress, "InvoiceMandatoryFieldCompanyAddress", "invoiceMandatoryFieldCompanyAddress")
        .Field(&C::InvoiceMandatoryFieldCompanyPostCode, "InvoiceMandatoryFieldCompanyPostCode", "invoiceMandatoryFieldCompanyPostCode")
        .Field(&C::InvoiceMandatoryFieldCompanyCity, "InvoiceMandatoryFieldCompanyCity", "invoiceMandatoryFieldCompanyCity")
        .Field(&C::InvoiceMandatoryFieldCompanyCountry, "InvoiceMandatoryFieldCompanyCountry", "invoiceMandatoryFieldCompanyCountry")
        .Field(&C::InvoiceMandatoryFieldCompanyRegistrationNumber, "InvoiceMandatoryFieldCompanyRegistrationNumber", "invoiceMandatoryFieldCompanyRegistrationNumber")
        .Field(&C::InvoiceMandatoryFieldPersonName, "InvoiceMandatoryFieldPersonName", "invoiceMandatoryFieldPersonName")
        .Field(&C::InvoiceMandatoryFieldPersonAddress, "InvoiceMandatoryFieldPersonAddress", "invoiceMandatoryFieldPersonAddress")
        .Field(&C::InvoiceMandatoryFieldPersonPostCode, "InvoiceMandatoryFieldPersonPostCode", "invoiceMandatoryFieldPersonPostCode")
        .Field(&C::InvoiceMandatoryFieldPersonCity, "InvoiceMandatoryFieldPersonCity", "invoiceMandatoryFieldPersonCity")
        .Field(&C::InvoiceMandatoryFieldPersonCountry, "InvoiceMandatoryFieldPersonCountry", "invoiceMandatoryFieldPersonCountry")
        .Field(&C::_currencySymbol, "_currencySymbol", "currencySymbol")
        .Field(&C::logoutAfterTransaction, "logoutAfterTransaction", "logoutAfterTransaction")
        .Field(&C::autoLogoutDelay, "autoLogoutDelay", "autoLogoutDelay")
        .Field(&C::realTimeSynchronization, "realTimeSynchronization", "realTimeSynchronization")
        .Field(&C::lineDiscWarningThreshold, "lineDiscWarningThreshold", "lineDiscWarningThreshold")
        .Field(&C::invDiscWarningThreshold, "invDiscWarningThreshold", "invDiscWarningThreshold")
        .Local(&C::IsSelect, "IsSelect")
        .Local(&C::LastReceiptNo, "LastReceiptNo")
        .Local(&C::lastsync, "lastsync")
        .Build();
    // clang-format on
    return info;
}

QString CashRegister::currencySymbol() const
{
    // isEmpty is true for a null QString too, so one test covers both cases.
    return _currencySymbol.isEmpty() ? QStringLiteral("€") : _currencySymbol;
}

std::shared_ptr<CashRegister> CashRegister::GetCashRegisterSelected(const std::shared_ptr<Store::Database>& db)
{
    // The refresh is left out while a write transaction is open on this handle; a caller inside
    // Write therefore reads the handle as it stands.
    if (!db->IsInTransaction()) db->Refresh();
    return GetCashRegisterSelectedNoRefresh(*db);
}

std::shared_ptr<CashRegister> CashRegister::GetCashRegisterSelectedNoRefresh(Store::Database& db)
{
    return db.All<CashRegister>().Where(Store::Field(&CashRegister::IsSelect) == true).First();
}

// Reads the raw field and not currencySymbol(), so "€" is not filled in here: the caller can tell
// a missing register (nullopt) from a register without a symbol and picks its own fallback.
std::optional<QString> CashRegister::GetSelectedCurrencySymbol()
{
    const auto selected = Db()->All<CashRegister>().Where(Store::Field(&CashRegister::IsSelect) == true).First();
    if (!selected) return std::nullopt;
    return selected->_currencySymbol;
}

bool CashRegister::IsSelected(const std::shared_ptr<Store::Database>& db)
{
    return db->All<CashRegister>().Where(Store::Field(&CashRegister::IsSelect) == true).Count() > 0;
}

// The order matters: with the new flag set first, Unselect could find the new register and clear
// it again. The two steps are separate writes, so between them no register is selected. Selecting
// the register that is already selected clears its flag and sets it again. The pointer is
// dereferenced without a test and must not be null.
void CashRegister::Select(const std::shared_ptr<CashRegister>& cashRegister)
{
    Unselect();
    auto db = Db();
    db->Write([&] { cashRegister->IsSelect = true; });
}

void CashRegister::Unselect()
{
    auto db = Db();
    // The search runs inside the write, so finding the record and clearing its flag belong to one
    // transaction. One record is cleared, which is enough while at most one carries the flag; with
    // none selected nothing changes.
    db->Write([&] {
        if (auto selected = db->All<CashRegister>().Where(Store::Field(&CashRegister::IsSelect) == true).First())
            selected->IsSelect = false;
    });
}

std::vector<std::shared_ptr<CashRegister>> CashRegister::GetCashRegisterList(const std::shared_ptr<Store::Database>& db)
{
    using Store::Field;
    // Null and "" are tested apart because a null column does not equal an empty text in the
    // store. A register bound to device "A" is thus hidden on device "B", while an unbound one is
    // listed on both.
    return db->All<CashRegister>()
        .Where(Field(&CashRegister::deviceId).IsNull() || Field(&CashRegister::deviceId) == QStringLiteral("")
               || Field(&CashRegister::deviceId) == Config::UniqueDeviceId)
        .ToList();
}

bool CashRegister::IsOpened()
{
    const auto selected = GetCashRegisterSelected();
    if (!selected) return false;
    // Deposits, withdrawals and payments made since do not count here, as the lookup sees opening
    // and closing entries alone. A register that was never opened has no such entry and gives
    // false.
    const auto newest = CashRegisterEntries::NewestSessionEntry(selected->Code);
    return newest && newest->EntryType == GetEnumName(EntryTypeCodes::Opening);
}

// A limit of 0 means that this limit is not set. The message is returned whether or not it is
// shown, so a screen can pass false and place the text itself. Without a selected register the
// result is a null text, which callers see as empty.
QString CashRegister::CheckRecommendedCashFund(bool displayNotification, std::optional<double> userInput)
{
    const auto selected = GetCashRegisterSelected();
    if (!selected) return QString();
    // The journal sum comes back unrounded, and adding doubles can leave a tiny remainder.
    // Rounding it to the cent keeps the exact comparison with max below from reporting a
    // difference that is not there. An amount passed in userInput is compared as given.
    const double amount = userInput
        ? *userInput
        : RoundHalfAwayFromZero(CashRegisterEntries::TotalAmountOfCashRegister(*selected), 2);
    const double min = selected->MinRecommendedCashFund;
    const double max = selected->MaxRecommendedCashFund;
    const bool opened = IsOpened();
    // Withdrawing is offered only above a set maximum; the other messages lead to a deposit.
    const QString buttonText = max != 0 && amount > max ? Config::GoToWithdraw : Config::GoToDeposit;
    QString message;
    const QString symbol = selected->currencySymbol();
    // With min 100 and max 0, an amount of 80 gives the minimum-only message. With min 100 and max
    // 300, both 80 and 350 give the message naming the two limits, and 200 gives none.
    if (min != 0 && amount < min && max == 0) {
        message = Fmt::Format(Config::MinRecommendedCashFundMsg, {min, symbol});
    } else if ((min != 0 && amount < min) || (max != 0 && amount > max)) {
        message = Fmt::Format(Config::MinMaxRecommendedCashFundMsg, {min, max, symbol});
    }
    // Must stay last, as it replaces the message chosen above: with min and max both 200, an
    // amount of 150 first gets the two-limit text and then this one, which names the single
    // target.
    if (max != 0 && min == max && amount != max) message = Fmt::Format(Config::RecommendedCashFundMsg, {max, symbol});

    if (displayNotification && !message.isEmpty()) {
        CashRegisterHooks::CashFundNotification notification;
        notification.content = message;
        // The button appears only while the register is open and its opening is of today; when a
        // closing is due first, the notification carries the text alone.
        if (opened && !CashRegisterEntries::ClosingRequired()) notification.primaryButtonTitle = buttonText;
        Services::Get<CashRegisterHooks::CashFundNotifier>()(notification);
    }
    return message;
}

void CashRegister::SetLastReceiptNo(const QString& lastno)
{
    auto db = Db();
    // Looked up before Write begins, so that the lookup can still refresh the handle. Without a
    // selected register the number is dropped silently.
    const auto selected = GetCashRegisterSelected();
    if (!selected) return;
    db->Write([&] { selected->LastReceiptNo = lastno; });
}
