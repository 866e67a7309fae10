#pragma once
// Behaviour of the contact entity sets of the stand-in server: contacts created and changed by
// the till get the numbers and stamps that Business Central gives, and each contact has one
// notes record (entity set "contactNotes", keyed by the contact's id) whose PATCH applies the
// notes' actions. Also the generated contacts of the sample company.

#include "FakeBc.h"

#include <nlohmann/json.hpp>

namespace fakebc {

// `count` realistic contacts (people and companies) with their notes records, the same at
// every call. The first one is the walk-in customer "CT000001" of the sample registers.
nlohmann::json SampleContacts(int count);
nlohmann::json SampleContactNotes(const nlohmann::json& contacts);

// Fills the "contacts" and "contactNotes" sets of every company of a fixture that has them,
// when they are empty, with `count` generated contacts.
void AddSampleContacts(nlohmann::json& fixture, int count = 300);

// Registers the POST and PATCH behaviour of "contacts" and the PATCH of "contactNotes".
void RegisterContactSets(FakeBc& server);

} // namespace fakebc
