#pragma once
// The customers' services: the questionnaire answers that travel with the contacts.

#include "Context.h"

void ProvideCustomerServices(Context& context);
