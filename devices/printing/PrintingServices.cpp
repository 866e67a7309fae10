/*
 * Registers the system print dialog and the receipt service in the context.
 */
#include "PrintingServices.h"

#include "DialogPrinting.h"
#include "TicketReceipts.h"

void ProvidePrintingServices(Context& context)
{
    context.Provide(DialogPrinting::SystemPrintDialog());
    context.Provide<ITicketReceipts>(std::make_shared<TicketReceipts>());
}
