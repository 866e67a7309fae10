#pragma once
// Names and description texts of enumeration members. Many enumerations attach a text to each
// member that is shown, stored or exchanged; an enumeration declares its members once with
// TILL_ENUM_MEMBERS and GetDescription / GetEnumName / ParseEnum read that table.
//
//   enum class UpdateChannelCodes { Stable, Beta, Canary };
//   TILL_ENUM_MEMBERS(UpdateChannelCodes,
//       {UpdateChannelCodes::Stable, "Stable"},
//       {UpdateChannelCodes::Beta, "Beta", "Bêta"},
//       {UpdateChannelCodes::Canary, "Canary"})
//
// A member without a description gives its name; an empty description is a description.

#include <QString>

#include <optional>
#include <span>
#include <type_traits>

template <typename E>
struct EnumMember {
    E value;
    const char* name;                  // the member name as the enumeration writes it
    const char* description = nullptr; // UTF-8; nullptr when the member has none
};

// Specialised for each described enumeration by TILL_ENUM_MEMBERS.
template <typename E>
struct EnumTable;

#define TILL_ENUM_MEMBERS(Enum, ...)                                                                                   \
    template <>                                                                                                        \
    struct EnumTable<Enum> {                                                                                           \
        static std::span<const EnumMember<Enum>> Members()                                                             \
        {                                                                                                              \
            static const EnumMember<Enum> members[] = {__VA_ARGS__};                                                   \
            return members;                                                                                            \
        }                                                                                                              \
    }

// The member name; for a value that is no declared member, the number as text.
template <typename E>
QString GetEnumName(E value)
{
    static_assert(std::is_enum_v<E>, "EnumerationValue must be of Enum type");
    for (const auto& m : EnumTable<E>::Members())
        if (m.value == value) return QString::fromUtf8(m.name);
    return QString::number(static_cast<long long>(value));
}

// The description text of the member, or its name when it has none.
template <typename E>
QString GetDescription(E value)
{
    static_assert(std::is_enum_v<E>, "EnumerationValue must be of Enum type");
    for (const auto& m : EnumTable<E>::Members())
        if (m.value == value) return QString::fromUtf8(m.description ? m.description : m.name);
    return QString::number(static_cast<long long>(value));
}

// The member whose name is `name` (exact, case-sensitive).
template <typename E>
std::optional<E> ParseEnumName(const QString& name)
{
    for (const auto& m : EnumTable<E>::Members())
        if (name == QString::fromUtf8(m.name)) return m.value;
    return std::nullopt;
}

// The member whose description (or name, when it has none) is `text` (exact, case-sensitive).
template <typename E>
std::optional<E> ParseEnumDescription(const QString& text)
{
    for (const auto& m : EnumTable<E>::Members())
        if (text == QString::fromUtf8(m.description ? m.description : m.name)) return m.value;
    return std::nullopt;
}
