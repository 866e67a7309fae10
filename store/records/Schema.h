#pragma once
// The persisted classes of each group of records and the registration of their $batch reply
// handlers. Each group keeps its list in a file of its own.

#include "Record.h"

#include <vector>

// The register configuration: registers, comments, entry categories, salespeople and their
// rights, payment methods, reason codes, dimensions.
std::vector<const Store::ClassInfo*> RegisterDataClasses();
void RegisterRegisterDataHandlers();

// The contacts and their reference tables: contacts, notes, salutations, countries, post codes,
// customer price and discount groups.
std::vector<const Store::ClassInfo*> ContactClasses();
void RegisterContactHandlers();

// Items, their references and the item search.
std::vector<const Store::ClassInfo*> ItemClasses();
void RegisterItemHandlers();

// Price-list lines, VAT and general posting setups.
std::vector<const Store::ClassInfo*> PriceClasses();
void RegisterPriceHandlers();

// Every reply handler of the records with the $batch engine (called once at start).
void RegisterRecordHandlers();
