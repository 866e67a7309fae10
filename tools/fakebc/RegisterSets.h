#pragma once
// Behaviour of the register entity sets of the stand-in server: the binding of a register to a
// till's device (PATCH of "cashRegisters", only "deviceId", refused while another device holds
// the register).

#include "FakeBc.h"

namespace fakebc {

// Registers the PATCH behaviour of "cashRegisters".
void RegisterCashRegisterSets(FakeBc& server);

} // namespace fakebc
