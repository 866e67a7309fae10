#include "DocumentsSchema.h"

#include "ORCRealmConfig.h"

#include <gtest/gtest.h>

#include <algorithm>

// The documents' classes are in both files' schema without anyone adding them by hand, each
// once, even when a group is added again.
TEST(DocumentsSchemaTest, TheDocumentsJoinTheStoresSchemaOnce)
{
    const auto classes = ORCRealmConfig::PersistedClasses();
    auto documents = DocumentClasses();
    const auto activity = ActivityAndStatisticsClasses();
    documents.insert(documents.end(), activity.begin(), activity.end());
    for (const Store::ClassInfo* c : documents)
        EXPECT_EQ(std::count(classes.begin(), classes.end(), c), 1) << c->Name().toStdString();

    ORCRealmConfig::AddPersistedClasses(DocumentClasses);
    EXPECT_EQ(ORCRealmConfig::PersistedClasses(), classes);
}
