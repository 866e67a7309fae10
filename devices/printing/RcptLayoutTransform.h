#pragma once
// The receipt layout: a register's downloaded print layout (the JSON text printReceiptLayout)
// applied to a ticket, giving the printable lines that a receipt printer prints.
//
// Two stages:
//  1. GetContent expands the layout's sections for the ticket into template lines (JSON objects)
//     whose "value" holds the final text: "group" (the ticket's header values, once), "lines"
//     (one pass per ticket line, with continuation lines for values cut to their column),
//     "vatLines" (one per VAT rate, the document discount spread over the bases) and
//     "payments" (one per payment or refund of the ticket). Other section types print nothing.
//  2. ToPrintTicketLines gives each template line its style and decodes the image lines.
//
// A section names its values in "placeholders" (a key and an optional format); a template
// text refers to them by tokens "{d}" padded with spaces up to the closing brace: the digit is
// the value's index, the token's length its column width (cut when longer, numbers aligned
// right, other values left).
//
// The layout comes from outside: any fault in it (not a JSON object, nested too deep, a missing
// template, a token without value, a broken image...) fails the whole layout with an
// RcptLayoutError naming it; nothing is printed partly.

#include "EnumDescription.h"
#include "IReceipt.h"

#include <QImage>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

class RcptLayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kinds of printed lines, with the content types a layout writes.
enum class PrintTicketLineContentTypes { Image = 0, Text = 1 };
TILL_ENUM_MEMBERS(PrintTicketLineContentTypes, {PrintTicketLineContentTypes::Image, "Image", "image/*"},
                  {PrintTicketLineContentTypes::Text, "Text", "text/plain"});

// A named style of the layout (font size and weight on the print-dialog path).
struct PrintStyle {
    QString id;
    int fontSize = 0;
    bool bold = false;

    friend bool operator==(const PrintStyle&, const PrintStyle&) = default;
};

// The typed layout: what the second stage and the printers read of it.
struct PrintReceiptLayout {
    int columns = 0;
    QString defaultStyle;
    std::vector<PrintStyle> styles;
    int paperWidth = 0; // millimetres

    // The layout text read as typed records (RcptLayoutError when it is not a layout object).
    static PrintReceiptLayout Parse(const QString& layoutText);
    // The layout of the selected register (RcptLayoutError without a selected register).
    static PrintReceiptLayout GetPrintReceiptLayout();
};

// One printed line: a text or a decoded image, with its style (none when the layout names a
// style it does not define).
struct ReceiptPrintLine {
    PrintTicketLineContentTypes Type = PrintTicketLineContentTypes::Text;
    std::variant<QString, QImage> Value;
    std::optional<PrintStyle> Style;

    QString GetValueAsText() const;
    QImage GetValueAsImage() const;
};
using PrintTicketLine = ReceiptPrintLine;

namespace ConfigPrinting {
// The first frame of the image in Base64 `text`; a null image for an empty text;
// RcptLayoutError when the text is not Base64 or not a decodable image.
QImage GetBitmapFrameFromBase64(const QString& text);
} // namespace ConfigPrinting

class RcptLayoutTransform {
public:
    using TemplateLine = nlohmann::ordered_json;

    // The layout and code of the selected register (RcptLayoutError without one).
    RcptLayoutTransform();
    // A given layout text, for the register `cashRegisterCode`.
    RcptLayoutTransform(QString layoutText, QString cashRegisterCode);

    // Stage 1: the template lines of `receipt`, each "value" holding its final text.
    std::vector<TemplateLine> GetContent(const IReceipt& receipt) const;
    // Stage 2: the styled lines, images decoded.
    std::vector<PrintTicketLine> ToPrintTicketLines(const std::vector<TemplateLine>& templateLines) const;
    // Both stages.
    std::vector<PrintTicketLine> Transform(const IReceipt& receipt) const;

private:
    QString layoutText_;
    QString cashRegisterCode_;
};
