#include "Schema.h"

std::vector<const Store::ClassInfo*> ItemClasses()
{
    return {};
}

void RegisterItemHandlers()
{
}
