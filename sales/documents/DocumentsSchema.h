#pragma once
// The persisted classes of the sales documents. They join the store's schema while the program is
// loaded (DocumentsSchema.cpp adds them with ORCRealmConfig::AddPersistedClasses), in this
// order, after the store's own groups.

#include "Record.h"

#include <vector>

// The sales documents: tickets and quotes with their lines, the quotes' prints, the tickets'
// invoices.
std::vector<const Store::ClassInfo*> DocumentClasses();

// What the till records about its sales beside the documents: the tickets' activity log and
// the local sales statistics.
std::vector<const Store::ClassInfo*> ActivityAndStatisticsClasses();

// Defined beside the addition; every program that links the documents asks the linker for it
// (the library's link options), so that the addition is never left out of a program.
extern "C" void till_sales_documents_schema();
