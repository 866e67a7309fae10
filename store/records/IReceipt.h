#pragma once
// The view of a sales document (ticket or quote) that the price, discount and VAT lookups
// read, and the discount of a document or line. The documents implement the view.

#include "Context.h"
#include "Record.h"

#include <QString>

#include <memory>

struct Contact;

// Kinds of a discount, stored as the number in Discount::DiscountType.
enum class DiscountTypes { amount = 0, percent = 1 };

// The discount of one document or one line: an amount including VAT or a percentage. A new
// one (type 0, value 0) means no discount.
struct Discount : Store::Object {
    int DiscountType = 0;
    double DiscountValue = 0;

    static const Store::ClassInfo& Class();
};

class IReceipt {
public:
    virtual ~IReceipt() = default;

    virtual QString Id() const = 0;
    virtual QString No() const = 0;
    virtual bool Validated() const = 0;
    // The customer of the document; none without one.
    virtual std::shared_ptr<Contact> GetContact() const = 0;
    virtual QString VatBusinessPostingGroup() const = 0;
    virtual QString GenBusinessPostingGroup() const = 0;
    virtual QString CustomerDiscountGroup() const = 0;
    virtual QString CustomerPriceGroup() const = 0;
};

// The ticket open at the till, which the lookups consult whatever document they price: a
// service that the ticket screens provide. Optional: without it no ticket is open.
using CurrentTicketSource = ServiceFunction<struct CurrentTicketSourceTag, std::shared_ptr<IReceipt>()>;

namespace CurrentReceipts {
// The context's current ticket; none without a CurrentTicketSource.
std::shared_ptr<IReceipt> CurrentTicket();
} // namespace CurrentReceipts
