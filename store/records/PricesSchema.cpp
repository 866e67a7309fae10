/*
 * Lists the class descriptions of price lines and both posting setups.
 */
#include "Schema.h"

#include "PostingSetup.h"
#include "PriceListLine.h"

std::vector<const Store::ClassInfo*> PriceClasses()
{
    return {&PriceListLine::Class(), &VATPostingSetup::Class(), &GeneralPostingSetup::Class()};
}
