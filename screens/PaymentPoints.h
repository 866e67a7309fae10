#pragma once
// Loyalty points at the payment screen: the ticket's limits (lines taken off the ticket are not
// sold, so points never pay for them), whether the points method has a button and its label (the
// most it can pay), and what a points payment of a typed amount takes or why it is refused.

#include <QString>

#include <optional>

struct CashRegisterReceiptHeader;
struct PaymentMethod;

// The selected register's currency symbol, "€" without one.
QString SelectedCurrencySymbol();

class PaymentPoints {
public:
    // Reads the limits of `ticket` again.
    void Check(const CashRegisterReceiptHeader& ticket);

    QString MethodCode() const { return methodCode_; }
    double PayableAmountInclVAT() const { return payable_; }
    double CustomerMaxAmount() const { return customerMax_; }
    bool IsPointsMethod(const PaymentMethod& method) const;
    // Whether the points method has a button for a ticket of total `totalInclVAT`.
    bool Offered(double totalInclVAT) const;
    // The label of `method`'s button for a ticket of total `totalInclVAT`.
    QString Label(const PaymentMethod& method, double totalInclVAT) const;

    // A points payment of `typed` on `ticket` (the limits read again): the amount it takes, or
    // the message that refuses it.
    struct Outcome {
        std::optional<double> amount;
        QString refusal;
    };
    Outcome Pay(const CashRegisterReceiptHeader& ticket, double typed);

private:
    QString methodCode_;
    double payable_ = 0;
    double customerMax_ = 0;
};
