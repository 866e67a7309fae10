#pragma once
// The client's services: the interactive sign-in (OAuth in the system's browser).

#include "Context.h"

void ProvideClientServices(Context& context);
