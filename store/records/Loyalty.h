#pragma once
// The till's read-only copy of the loyalty data of Business Central: the customers' points
// accounts, the items that earn points or may be paid with them, and the set-up that names the
// payment method of points payments. Loyalty is enabled exactly when a set-up record is stored.
// The till computes no points and sends nothing of these: a points payment is an ordinary
// payment in the points method. The downloads are the synchronisation's (LoyaltySync).

#include "Database.h"
#include "RecordSupport.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

struct CashRegisterReceiptHeader;

// A customer's points account, keyed by the customer number.
struct LoyaltyCustomer : Store::Object {
    QString no;
    double loyaltyPoints = 0;
    double loyaltyMaxPayableAmount = 0; // the most the customer may pay with points
    QString membershipDate;
    QString membershipExpirationDate;
    QString membershipLevelCode;
    QString membershipProgramCode;
    QString membershipSalespersonCode;
    QString lastsync; // the download run that stored it; null after a single read

    static const Store::ClassInfo& Class();

    // The stored account of `customerNo`; none for an empty number and when none is stored.
    static std::shared_ptr<LoyaltyCustomer> GetLoyaltyCustomer(const QString& customerNo);
};

// Whether an item (the same id as the Item record) earns points and may be paid with them.
struct LoyaltyItem : Store::Object {
    QString id;
    bool calculatePoints = false;
    bool payableInPoints = false;
    QString lastsync;

    static const Store::ClassInfo& Class();

    // Copies each loyalty item's payableInPoints onto the item with its id, in one write on a
    // worker thread; items without a loyalty item keep their flag. None (nothing changed) when
    // loyalty is not enabled; a failure is reported by its telemetry event and the result.
    static QCoro::Task<std::optional<BaseResult>> UpdateItemsPayableInPoints();
};

struct LoyaltySetup : Store::Object {
    QString id;
    QString loyaltyPaymentMethodCode;
    QString lastsync;

    static const Store::ClassInfo& Class();

    static QCoro::Task<void> DeleteAll();
    static bool IsLoyaltyEnabled();
    // The payment method of points payments, from the first set-up record; none without one.
    static std::optional<QString> GetPaymentMethodCodePoints();
};

// What a ticket may still be paid with points.
struct LoyaltyLimits {
    QString pointsMethodCode;        // empty when loyalty is not enabled
    double payableAmountInclVAT = 0; // the item lines payable in points, minus the points already paid
    double customerMaxAmount = 0;    // the customer's payable maximum, minus the points already paid
    double pointsPaid = 0;           // the ticket's points payments

    // The most a points payment may take now: the smaller of the two amounts above.
    double MaxAmount() const;
    // Whether the points method is offered for a ticket of total `totalAmountInclVAT`.
    bool MayPayInPoints(double totalAmountInclVAT) const;
    // The limits of `ticket`: its item lines whose item is payable in points (every stored line),
    // its "Payment" entries in the points method (linked by its number or its key), the account
    // of its contact's customer when its maximum is positive. All zero without loyalty.
    static LoyaltyLimits Of(const CashRegisterReceiptHeader& ticket);
    // A points payment of the typed amount `typed`: the smallest of the customer's available
    // amount, the typed amount and the payable amount; refused when the customer has nothing
    // available or when no line may be paid with points (the caller says which to the user).
    enum class Refusal { None, InsufficientPoints, NothingPayable };
    struct Payment {
        Refusal refusal = Refusal::None;
        double amount = 0;
    };
    Payment PointsPayment(double typed) const;
};
