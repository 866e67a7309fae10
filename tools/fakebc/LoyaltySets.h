#pragma once
// The loyalty sets of the stand-in server (API group "varnelreward"), as the loyalty extension of
// a Business Central company holds them: the set-up ("setup"), the customers' points accounts
// ("customers", keyed by the customer number "no") and the items that earn points or may be
// paid with them ("items", keyed by the item's id). A till only reads them.

#include "FakeBc.h"

#include <nlohmann/json.hpp>

namespace fakebc {

// Refuses every write of the three loyalty sets (405 with an error body): the till reads them.
void RegisterLoyaltySets(FakeBc& server);

// Fills the empty loyalty sets of every company of a fixture that declares the loyalty group: a
// set-up whose points method is "FIDELITE" (added to the registers' payment methods where it is
// missing), an account for each contact that is a customer (points and the amount they may pay)
// and a loyalty item for every item, every third one payable in points; the same at every call.
// Call it after AddSampleContacts and AddSampleItems.
void AddSampleLoyalty(nlohmann::json& fixture);

} // namespace fakebc
