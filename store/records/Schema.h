#pragma once
// The persisted classes of each group of records and their $batch reply handlers. Each group
// keeps its list in a file of its own.

#include "BatchDispatch.h"
#include "Record.h"

#include <vector>

// The register configuration: registers, comments, entry categories, salespeople and their
// rights, payment methods, reason codes, dimensions.
std::vector<const Store::ClassInfo*> RegisterDataClasses();
void AddRegisterDataHandlers(BatchHandlers& handlers);

// The contacts and their reference tables: contacts, notes, salutations, countries, post codes,
// customer price and discount groups.
std::vector<const Store::ClassInfo*> ContactClasses();
void AddContactHandlers(BatchHandlers& handlers);

// Items, their references and the item search.
std::vector<const Store::ClassInfo*> ItemClasses();
void AddItemHandlers(BatchHandlers& handlers);

// Price-list lines, VAT and general posting setups.
std::vector<const Store::ClassInfo*> PriceClasses();
void AddPriceHandlers(BatchHandlers& handlers);

// The table of every record type's reply handlers, handed to the $batch engine's runs.
BatchHandlers RecordHandlers();
