#include "Schema.h"

std::vector<const Store::ClassInfo*> PriceClasses()
{
    return {};
}

void RegisterPriceHandlers()
{
}
