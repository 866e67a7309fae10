#pragma once
// The till's register configuration as Business Central holds it, with its four lists (preset
// comments, payment methods, salespeople, rights), the selection of the till's own register,
// the binding to this device and the checks of the register operations.

#include "Context.h"
#include "Database.h"
#include "ORCRealmConfig.h"
#include "PaymentMethod.h"
#include "RegisterComments.h"
#include "SalesPerson.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

struct CashRegister : Store::Object {
    QString Id;
    QString Code;
    QString Name;
    QString LocationCode;
    QString defaultContactNo;
    QString closingPostingGroup;
    QString openingPostingGroup;
    QString CashPaymentMethodCode;
    QString profileQuestionnaireCode;
    QString priceList;
    QString contactCardUrl;
    QString customerCardUrl;
    QString itemCardUrl;
    QString customerPostedSalesInvoicesUrl;
    QString receiptKeyLayout;
    QString postedReceiptKeyLayout;
    QString printReceiptLayout;
    QString draftReceiptKeyLayout;
    QString receiptNoPrefix;
    QString defaultPriceSource;
    QString customerPriceGroups;
    bool defaultPrintReceipt = false;
    bool defaultPrintInvoice = false;
    QString defaultSendReceiptByEMail;
    QString defaultBusinessPostingGroupSource;
    QString generalBusinessPostingGroups;
    QString defaultVatBusinessPostingGroupSource;
    QString vatBusinessPostingGroups;
    QString defaultDiscountSource;
    QString customerDiscountGroups;
    Store::List<CashRegisterComment> cashRegisterComments;
    Store::List<PaymentMethod> cashRegisterPaymentMethods;
    Store::List<SalesPerson> cashRegisterSalespeople;
    Store::List<CashRegisterSalespersonPermission> cashRegisterSalespersonPermissions;
    QString defaultVatBusinessPostingGroup;
    QString serverAppVersion;
    QString deviceId;
    double MinRecommendedCashFund = 0;
    double MaxRecommendedCashFund = 0;
    bool InvoiceMandatoryFieldCompanyName = false;
    bool InvoiceMandatoryFieldCompanyAddress = false;
    bool InvoiceMandatoryFieldCompanyPostCode = false;
    bool InvoiceMandatoryFieldCompanyCity = false;
    bool InvoiceMandatoryFieldCompanyCountry = false;
    bool InvoiceMandatoryFieldCompanyRegistrationNumber = false;
    bool InvoiceMandatoryFieldPersonName = false;
    bool InvoiceMandatoryFieldPersonAddress = false;
    bool InvoiceMandatoryFieldPersonPostCode = false;
    bool InvoiceMandatoryFieldPersonCity = false;
    bool InvoiceMandatoryFieldPersonCountry = false;
    QString _currencySymbol;
    bool logoutAfterTransaction = false;
    int autoLogoutDelay = 0;
    bool realTimeSynchronization = false;
    double lineDiscWarningThreshold = 0;
    double invDiscWarningThreshold = 0;
    bool IsSelect = false;
    QString LastReceiptNo;
    QString lastsync;

    static const Store::ClassInfo& Class();

    // The symbol as downloaded, or "€" when it is null or empty.
    QString currencySymbol() const;
    void setCurrencySymbol(const QString& value) { _currencySymbol = value; }

    // Refreshes the shared handle, then the first register with IsSelect; none without one.
    static std::shared_ptr<CashRegister> GetCashRegisterSelected(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // The first register with IsSelect on `db` as it stands, without refreshing it (the price
    // and discount lookups run often, also inside write transactions); none without one.
    static std::shared_ptr<CashRegister> GetCashRegisterSelectedNoRefresh(Store::Database& db);
    // The selected register's currency symbol as stored (null or empty when it has none), none
    // without a selected register; no refresh, as every money format asks for it.
    static std::optional<QString> GetSelectedCurrencySymbol();
    // Whether a register is selected (no refresh).
    static bool IsSelected(const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // Unselect, then selects `cashRegister` (a stored record).
    static void Select(const std::shared_ptr<CashRegister>& cashRegister);
    static void Unselect();
    // The registers free or bound to this device, in store order.
    static std::vector<std::shared_ptr<CashRegister>> GetCashRegisterList(
        const std::shared_ptr<Store::Database>& db = ORCRealmConfig::realm());
    // Whether the selected register's newest opening or closing entry of the cash journal is an
    // opening; false without a selected register.
    static bool IsOpened();
    // The recommended-cash-fund message, or an empty text; shows it as a notification when asked.
    static QString CheckRecommendedCashFund(bool displayNotification = true,
                                            std::optional<double> userInput = std::nullopt);
    static void SetLastReceiptNo(const QString& lastno);
};

// What the recommended-cash-fund check needs of the notification banner: a service of the
// context (CashFundNotifier).
namespace CashRegisterHooks {

// An information notification that stays until closed, with the close button "Fermer" and,
// when primaryButtonTitle is not empty, a primary button whose argument text and value are
// that same title ("Faire un retrait" / "Faire un dépôt").
struct CashFundNotification {
    QString content;
    QString primaryButtonTitle;
};
// Shows the notification; the composition root provides it, and a check that has something to
// show requires it.
using CashFundNotifier = ServiceFunction<struct CashFundNotifierTag, void(const CashFundNotification&)>;

} // namespace CashRegisterHooks
