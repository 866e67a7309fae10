#include "Schema.h"

std::vector<const Store::ClassInfo*> RegisterDataClasses()
{
    return {};
}

void RegisterRegisterDataHandlers()
{
}
