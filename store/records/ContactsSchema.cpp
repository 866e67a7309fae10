/*
 * Lists the class descriptions of contacts, their notes and five reference tables; the pointers
 * stay usable only while those descriptions live.
 */
#include "Schema.h"

#include "Contact.h"
#include "ContactNotes.h"
#include "ORCRealmConfig.h"
#include "Query.h"
#include "ReferenceTables.h"

std::vector<const Store::ClassInfo*> ContactClasses()
{
    return {&Contact::Class(),  &ContactNotes::Class(),       &Salutation::Class(),           &CountryRegion::Class(),
            &PostCode::Class(), &CustomerPriceGroup::Class(), &CustomerDiscountGroup::Class()};
}
