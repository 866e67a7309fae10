/*
 * Gathers the reply handlers of four record groups into one BatchHandlers.
 */
#include "Schema.h"

BatchHandlers RecordHandlers()
{
    BatchHandlers handlers;
    AddRegisterDataHandlers(handlers);
    AddContactHandlers(handlers);
    AddItemHandlers(handlers);
    AddPriceHandlers(handlers);
    return handlers;
}
