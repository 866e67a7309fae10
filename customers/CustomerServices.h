#pragma once
// The customers' services: the questionnaire answers that travel with the contacts, and the
// customer pages of the main content frame (the directory and the customer card).

#include "Context.h"

void ProvideCustomerServices(Context& context);
