#include "Schema.h"

void RegisterRecordHandlers()
{
    RegisterRegisterDataHandlers();
    RegisterContactHandlers();
    RegisterItemHandlers();
    RegisterPriceHandlers();
}
