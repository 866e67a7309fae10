#pragma once
// Leaves chosen members out of the JSON that is sent to Business Central, by JSON name (exact,
// case-sensitive). Only writing is affected: reading the same JSON still fills every field.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

class IgnorePropertiesResolver {
public:
    IgnorePropertiesResolver() = default;
    explicit IgnorePropertiesResolver(const QStringList& propNamesToIgnore)
    {
        for (const auto& name : propNamesToIgnore) ignoreProps.insert(name.toStdString());
    }
    IgnorePropertiesResolver(std::initializer_list<const char*> propNamesToIgnore)
    {
        for (const char* name : propNamesToIgnore) ignoreProps.insert(name);
    }

    // Whether a member of this JSON name is written.
    bool ShouldWrite(const std::string& jsonName) const { return !ignoreProps.count(jsonName); }

    // Removes the ignored members of an object that a record wrote.
    template <typename Json>
    void Apply(Json& object) const
    {
        if (!object.is_object()) return;
        for (const auto& name : ignoreProps) object.erase(name);
    }

    std::set<std::string> ignoreProps;
};
