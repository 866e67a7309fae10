#pragma once
// The persisted classes of each group of records of the store. Each group keeps its list in a
// file of its own (their reply handlers are the synchronisation's, RecordHandlers.h). The sales
// documents add their groups from above (DocumentsSchema.h, ORCRealmConfig::AddPersistedClasses).

#include "Record.h"

#include <vector>

// The register configuration and its money journal: registers, cash-register entries, comments,
// entry categories, salespeople and their rights, payment methods, reason codes, dimensions.
std::vector<const Store::ClassInfo*> RegisterDataClasses();

// The contacts and their reference tables: contacts, notes, salutations, countries, post codes,
// customer price and discount groups.
std::vector<const Store::ClassInfo*> ContactClasses();

// Items, their references and the item search.
std::vector<const Store::ClassInfo*> ItemClasses();

// Price-list lines, VAT and general posting setups.
std::vector<const Store::ClassInfo*> PriceClasses();

// The read-only copy of the loyalty data: customers' accounts, loyalty items, the set-up.
std::vector<const Store::ClassInfo*> LoyaltyClasses();

// The customer profile questionnaires with their lines, and the contacts' answers.
std::vector<const Store::ClassInfo*> QuestionnaireClasses();

// The column layouts of the list screens.
std::vector<const Store::ClassInfo*> ColumnDisplayClasses();

// The till's own preferences: OtherSettings and SecondScreenSettings.
std::vector<const Store::ClassInfo*> PreferenceClasses();
