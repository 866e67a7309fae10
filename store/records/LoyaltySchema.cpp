/*
 * Gives the store the class descriptions of the loyalty records.
 */
#include "Schema.h"

#include "Loyalty.h"

std::vector<const Store::ClassInfo*> LoyaltyClasses()
{
    return Store::Classes<LoyaltyCustomer, LoyaltyItem, LoyaltySetup>();
}
