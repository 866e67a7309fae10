#pragma once
// The register's services: the till actions' keypad dialog, the automatic sign-out over the main
// page's signed-in salesperson, the sign-in, opening and closing and home pages in the content
// frame (the shell's, provided before), the session events that reach the main page, and the
// settings page's choice of the register.

#include "Context.h"

void ProvideRegisterServices(Context& context);
