#pragma once
// The synchronisation's services: the Business Central client's effective service and password
// (from the store's settings), the activity log sent at once, and the loyalty account read on a
// change of customer.

#include "Context.h"

void ProvideSyncServices(Context& context);
