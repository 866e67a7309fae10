/*
 * Gives the store the class descriptions of items and item references.
 */
#include "Schema.h"

#include "Item.h"

std::vector<const Store::ClassInfo*> ItemClasses()
{
    return {&Item::Class(), &ItemCrossReference::Class()};
}
