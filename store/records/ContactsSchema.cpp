#include "Schema.h"

std::vector<const Store::ClassInfo*> ContactClasses()
{
    return {};
}

void RegisterContactHandlers()
{
}
