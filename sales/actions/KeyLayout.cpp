/*
 * Turns layout JSON into node structures in two stages: Parse builds the JSON value under a
 * nesting limit, then Node and Nodes walk it recursively. Members are looked up through Member and
 * converted by a small reader per type, which gives a default when the member is missing and also
 * adds to the problems list when its type does not fit. That list is passed by reference down the
 * whole walk, so problems stand in reading order. KeyLayoutError comes from Parse, or from Read
 * when the top value is no object; after that a bad member does not stop the walk.
 */
#include "KeyLayout.h"

#include "LayoutNumbers.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace KeyLayouts {

namespace {

using json = nlohmann::json;

// Only A to Z are folded, byte by byte and whatever the locale; other bytes of the UTF-8 names
// must be equal. "FontSize" matches "fontSize", but "É" does not match "é".
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The member `name` of `object`: the exact name first, else the first whose name differs only
// in case; nullptr when missing or null (null leaves the default too).
const json* Member(const json& object, std::string_view name)
{
    // An exact name holding null settles the search too: with "code": null and "Code": "A", asking
    // for code gives nullptr. Callers must check that they pass an object, because it.key() throws
    // on array elements.
    const json* found = nullptr;
    if (const auto exact = object.find(name); exact != object.end()) found = &*exact;
    else
        for (auto it = object.begin(); it != object.end(); ++it)
            if (SameName(it.key(), name)) {
                found = &it.value();
                break;
            }
    return found && !found->is_null() ? found : nullptr;
}

// Lists the name the code asked for, not the layout's spelling: a bad "FONTSIZE" is reported as
// fontSize.
void Mistyped(QStringList& problems, std::string_view name, const char* expected)
{
    problems << QStringLiteral("Le membre « %1 » n'est pas %2 : il garde sa valeur par défaut.")
                    .arg(QString::fromUtf8(name.data(), qsizetype(name.size())), QString::fromUtf8(expected));
}

// None and an empty text differ: a missing or null member gives none, "" gives an empty QString. A
// list or an object gives none and a problem.
std::optional<QString> Text(const json& object, std::string_view name, QStringList& problems)
{
    const json* value = Member(object, name);
    if (!value) return std::nullopt;
    if (value->is_string()) return QString::fromStdString(value->get_ref<const std::string&>());
    // Numbers and truth values written without quotes read as their text.
    if (value->is_number_integer() || value->is_number_unsigned() || value->is_boolean())
        return QString::fromStdString(value->dump());
    if (value->is_number_float()) return QString::fromStdString(value->dump()); // shortest form, "10.5"
    Mistyped(problems, name, "un texte");
    return std::nullopt;
}

// 0 stands both for a missing member and for one that does not read; only the second adds a
// problem.
int Integer(const json& object, std::string_view name, QStringList& problems)
{
    const json* value = Member(object, name);
    if (!value) return 0;
    constexpr auto lowest = double(std::numeric_limits<int>::min());
    constexpr auto highest = double(std::numeric_limits<int>::max());
    if (value->is_number()) {
        const double number = value->get<double>();
        // The range is tested before the cast because casting a double outside the int range is
        // undefined. 12.0 gives 12; 2.5 and 3000000000 fall through to the problem below and give
        // 0.
        if (std::isfinite(number) && number == std::floor(number) && number >= lowest && number <= highest)
            return static_cast<int>(number);
    } else if (value->is_string()) {
        if (const auto number = LayoutNumbers::ReadWholeNumber(QString::fromStdString(value->get<std::string>())))
            return *number;
    } else if (value->is_boolean()) {
        return value->get<bool>() ? 1 : 0;
    }
    Mistyped(problems, name, "un nombre entier");
    return 0;
}

bool Boolean(const json& object, std::string_view name, QStringList& problems)
{
    const json* value = Member(object, name);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    // A number other than 0 is true, but a quoted number is not read: 1 gives true, "1" gives
    // false and a problem.
    if (value->is_number()) return value->get<double>() != 0;
    if (value->is_string()) {
        const auto text = QString::fromStdString(value->get<std::string>()).trimmed();
        if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
        if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
    }
    Mistyped(problems, name, "vrai ou faux");
    return false;
}

// The array member `name`, or nullptr (with a problem when it is there but no array).
const json* Array(const json& object, std::string_view name, QStringList& problems)
{
    const json* value = Member(object, name);
    if (!value) return nullptr;
    if (!value->is_array()) {
        Mistyped(problems, name, "une liste");
        return nullptr;
    }
    return value;
}

// A bad entry, null included, is left out and the others are kept, so the result can be shorter
// than the array: ["A", 5, {}] gives "A" and "5" with one problem.
std::optional<QStringList> TextList(const json& object, std::string_view name, QStringList& problems)
{
    const json* array = Array(object, name, problems);
    if (!array) return std::nullopt;
    QStringList texts;
    for (const auto& entry : *array) {
        if (entry.is_string()) texts << QString::fromStdString(entry.get<std::string>());
        else if (entry.is_number() || entry.is_boolean()) texts << QString::fromStdString(entry.dump());
        else Mistyped(problems, name, "une liste de textes");
    }
    return texts;
}

std::optional<std::vector<CodeDesc>> CodeDescList(const json& object, std::string_view name, QStringList& problems)
{
    const json* array = Array(object, name, problems);
    if (!array) return std::nullopt;
    std::vector<CodeDesc> list;
    for (const auto& entry : *array) {
        if (!entry.is_object()) {
            Mistyped(problems, name, "une liste de codes");
            continue;
        }
        // An object is kept even without a code or description; the gap becomes an empty text.
        list.push_back({Text(entry, "code", problems).value_or(QString()),
                        Text(entry, "description", problems).value_or(QString())});
    }
    return list;
}

// Declared ahead because Nodes and Node call each other.
Root Node(const json& value, QStringList& problems, int depth);

std::optional<std::vector<Root>> Nodes(const json& object, std::string_view name, QStringList& problems, int depth)
{
    const json* array = Array(object, name, problems);
    if (!array) return std::nullopt;
    std::vector<Root> nodes;
    // Node passes its own depth and the entries get depth + 1, so keys at levels 1 to 64 are read,
    // and the children of a level 64 key come back as an empty list rather than none. This also
    // bounds the recursion for values that did not go through Parse.
    if (depth >= kMaxDepth) {
        problems << QStringLiteral("Les catégories sont imbriquées sur plus de %1 niveaux : les plus profondes "
                                   "restent vides.")
                        .arg(kMaxDepth);
        return nodes;
    }
    nodes.reserve(array->size());
    for (const auto& entry : *array) nodes.push_back(Node(entry, problems, depth + 1));
    return nodes;
}

// A trigger that is present but no object still gives a node, with defaults and no type; only a
// missing or null one gives none.
std::optional<Root> OptionalNode(const json& object, std::string_view name, QStringList& problems)
{
    const json* value = Member(object, name);
    if (!value) return std::nullopt;
    return Node(*value, problems, 1);
}

Parameters ParametersOf(const json& value, QStringList& problems)
{
    Parameters p;
    // The caller still receives a Parameters, so a node with mistyped settings has default
    // settings rather than none.
    if (!value.is_object()) {
        Mistyped(problems, "parameters", "un objet");
        return p;
    }
    p.itemNo = Text(value, "itemNo", problems);
    p.quantity = Text(value, "quantity", problems);
    p.unitOfMeasure = Text(value, "unitOfMeasure", problems);
    p.comment = Text(value, "comment", problems);
    p.postingGroup = Text(value, "postingGroup", problems);
    p.code = Text(value, "code", problems);
    p.discount = Text(value, "discount", problems);
    p.unitPrice = Text(value, "unitPrice", problems);
    p.dimensionCode = Text(value, "dimensionCode", problems);
    p.dimensionValue = Text(value, "dimensionValue", problems);
    p.dimensionValues = CodeDescList(value, "dimensionValues", problems);
    // Booleans and integers cannot tell a missing member from false or 0, whereas texts and lists
    // stay none.
    p.reasonMandatory = Boolean(value, "reasonMandatory", problems);
    p.defaultReasonCode = Text(value, "defaultReasonCode", problems);
    p.itemNos = TextList(value, "itemNos", problems);
    p.lineNumber = Integer(value, "lineNumber", problems);
    p.content = Text(value, "content", problems);
    p.type = Text(value, "type", problems);
    p.duration = Integer(value, "duration", problems);
    p.command = Text(value, "command", problems);
    return p;
}

Root Node(const json& value, QStringList& problems, int depth)
{
    Root node;
    // The default node is returned rather than dropped, so a list of nodes keeps the length and
    // order of its array.
    if (!value.is_object()) {
        problems << QStringLiteral("Une touche n'est pas un objet : elle est ignorée.");
        return node;
    }
    node.type = Text(value, "type", problems);
    node.description = Text(value, "description", problems);
    node.image = Text(value, "image", problems);
    node.left = Integer(value, "left", problems);
    node.top = Integer(value, "top", problems);
    node.width = Integer(value, "width", problems);
    node.height = Integer(value, "height", problems);
    node.fontColor = Text(value, "fontColor", problems);
    node.fontSize = Integer(value, "fontSize", problems);
    node.backgroundColor = Text(value, "backgroundColor", problems);
    // An empty object gives a Parameters holding defaults; a missing or null member leaves none.
    if (const json* parameters = Member(value, "parameters")) node.parameters = ParametersOf(*parameters, problems);
    node.children = Nodes(value, "children", problems, depth);
    return node;
}

// Parses `text`, refusing anything nested deeper than kMaxDepth before it is built.
json Parse(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const json::parser_callback_t limit = [](int depth, json::parse_event_t event, json&) {
        // The limit is 64 * 2 + 4 = 132, which fits the deepest tree the walk reads. The layout
        // object and root array come first, then each level adds an object and a children array,
        // so a level 64 key is container 129; its parameters, dimensionValues and an entry of that
        // list reach 132.
        if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            if (depth > kMaxDepth * 2 + 4)
                throw KeyLayoutError(QStringLiteral("La disposition des touches est imbriquée sur plus de %1 niveaux.")
                                         .arg(kMaxDepth * 2 + 4)
                                         .toStdString());
        // True keeps the value; false would make the parser discard it.
        return true;
    };
    try {
        return json::parse(utf8.begin(), utf8.end(), limit);
    } catch (const json::exception& e) {
        // Gives callers one exception type for unreadable text. The KeyLayoutError thrown by limit
        // is no json::exception, so it passes this handler unchanged.
        throw KeyLayoutError(e.what());
    }
}

} // namespace

std::optional<KeyLayoutReading> Read(const QString& text)
{
    // Tested before Parse, which would throw on an empty text: having no layout is not an error.
    if (text.trimmed().isEmpty()) return std::nullopt;
    const json value = Parse(text);
    if (value.is_null()) return std::nullopt;
    if (!value.is_object()) throw KeyLayoutError("La disposition des touches n'est pas un objet JSON.");
    KeyLayoutReading reading;
    auto& problems = reading.problems;
    auto& layout = reading.layout;
    layout.code = Text(value, "code", problems).value_or(QString());
    layout.columns = Integer(value, "columns", problems);
    layout.rows = Integer(value, "rows", problems);
    if (const json* triggers = Member(value, "triggers")) {
        if (triggers->is_object()) {
            // An empty triggers object still sets layout.triggers, with each node none; a wrong
            // type leaves it none.
            Triggers t;
            t.onItemLineDoubleClicked = OptionalNode(*triggers, "onItemLineDoubleClicked", problems);
            t.onCommentLineDoubleClicked = OptionalNode(*triggers, "onCommentLineDoubleClicked", problems);
            t.onSubtotalLineDoubleClicked = OptionalNode(*triggers, "onSubtotalLineDoubleClicked", problems);
            t.onContactChanged = OptionalNode(*triggers, "onContactChanged", problems);
            t.onAfterPostReceipt = OptionalNode(*triggers, "onAfterPostReceipt", problems);
            layout.triggers = std::move(t);
        } else {
            Mistyped(problems, "triggers", "un objet");
        }
    }
    // Depth 0 is the layout itself, so its keys are level 1, the level at which trigger nodes
    // start too.
    layout.root = Nodes(value, "root", problems, 0);
    return reading;
}

// Unlike Read, this throws on an empty text, and JSON that is no object gives a default node and a
// problem. Without a list from the caller, problems go to a local one and are lost, but the node
// is the same.
Root ReadNode(const QString& text, QStringList* problems)
{
    QStringList ignored;
    return Node(Parse(text), problems ? *problems : ignored, 1);
}

Root NodeFromJson(const nlohmann::json& value, QStringList& problems)
{
    return Node(value, problems, 1);
}

// Needs no depth, since the settings hold no child nodes.
Parameters ParametersFromJson(const nlohmann::json& value, QStringList& problems)
{
    return ParametersOf(value, problems);
}

} // namespace KeyLayouts
