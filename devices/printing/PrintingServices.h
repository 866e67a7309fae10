#pragma once
// The printing's services: the system's print dialog, and the receipts of tickets laid out by
// the register's layout and printed where the preferences say.

#include "Context.h"

void ProvidePrintingServices(Context& context);
