#pragma once
// The register's key layouts as they are downloaded: a JSON text per kind of document (open
// ticket, validated ticket, quote) holding the grid size, a tree of keys and categories, and the
// trigger nodes of the receipt panes.
//
// The text is read leniently, as the layouts' editor writes it: member names match without
// regard to case, members the till does not know are ignored, a missing member leaves its
// default. A member of the wrong type (an object where a text is expected, a text that is no
// number where an integer is) also keeps its default and is listed in the problems of the
// reading, so that one bad key does not take the whole grid away. Text that is not JSON, or is
// nested deeper than kMaxDepth, is refused with KeyLayoutError.

#include "SharedRecords.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

// The settings of an action node; texts and lists that the layout leaves out are none.
struct Parameters {
    std::optional<QString> itemNo;
    std::optional<QString> quantity;
    std::optional<QString> unitOfMeasure;
    std::optional<QString> comment;
    std::optional<QString> postingGroup;
    std::optional<QString> code;
    std::optional<QString> discount;
    std::optional<QString> unitPrice;
    std::optional<QString> dimensionCode;
    std::optional<QString> dimensionValue;
    std::optional<std::vector<CodeDesc>> dimensionValues;
    bool reasonMandatory = false;
    std::optional<QString> defaultReasonCode;
    std::optional<QStringList> itemNos;
    int lineNumber = 0;
    std::optional<QString> content;
    std::optional<QString> type;
    int duration = 0;
    // The action kind of a command that the server answers with.
    std::optional<QString> command;
};

// One node: a key, a category ("nop") or a trigger.
struct Root {
    std::optional<QString> type;
    std::optional<QString> description;
    std::optional<QString> image;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::optional<QString> fontColor;
    int fontSize = 0;
    std::optional<QString> backgroundColor;
    std::optional<::Parameters> parameters;
    std::optional<std::vector<Root>> children;
};

// The event nodes of a layout.
struct Triggers {
    std::optional<Root> onItemLineDoubleClicked;
    std::optional<Root> onCommentLineDoubleClicked;
    std::optional<Root> onSubtotalLineDoubleClicked;
    std::optional<Root> onContactChanged;
    std::optional<Root> onAfterPostReceipt;
};

struct KeyLayout {
    QString code;
    int columns = 0;
    int rows = 0;
    std::optional<::Triggers> triggers;
    std::optional<std::vector<::Root>> root;
};

// A layout text that cannot be read: not JSON, not an object, nested too deep.
class KeyLayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A layout as read, with what had to be left at its default (French texts, one per member).
struct KeyLayoutReading {
    KeyLayout layout;
    QStringList problems;
};

namespace KeyLayouts {

// Deep enough for any real tree of categories (each level of keys is two levels of JSON).
inline constexpr int kMaxDepth = 64;

// The layout of `text`; none for an empty text (or only blanks, or JSON null): no layout.
// Throws KeyLayoutError for a text that cannot be read.
std::optional<KeyLayoutReading> Read(const QString& text);

// One node of a JSON text given on its own. Throws KeyLayoutError like Read.
Root ReadNode(const QString& text, QStringList* problems = nullptr);
// A node, or the settings of one, from a JSON value already parsed (an object; anything else
// gives the defaults and a problem). The walk stops at kMaxDepth levels of categories.
Root NodeFromJson(const nlohmann::json& value, QStringList& problems);
Parameters ParametersFromJson(const nlohmann::json& value, QStringList& problems);

} // namespace KeyLayouts
