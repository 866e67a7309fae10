/*
 * Turns a receipt into styled print lines by filling in a JSON layout. GetContent walks the
 * layout's sections in order: placeholder keys are looked up as raw values, formatted to text, and
 * set into the numbered tokens of copied template lines. ToPrintTicketLines then gives those lines
 * their style and decodes pictures; Transform runs the two in that order. The layout text and the
 * register code are fixed when the transform is built, and each of the two steps parses the text
 * again. A fault found in the layout goes through Fail, which throws, so the caller gets no
 * partial receipt.
 */
#include "RcptLayoutTransform.h"

#include "AmountEngine.h"
#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "Clock.h"
#include "Config.h"
#include "Contact.h"
#include "Formatting.h"
#include "Item.h"
#include "JsonWalk.h"
#include "ORCRealmConfig.h"
#include "PaymentMethod.h"

#include <QByteArray>
#include <QLocale>
#include <QRegularExpression>

#include <climits>
#include <cmath>
#include <cstdint>
#include <map>

using json = nlohmann::ordered_json;

namespace {

// Throws, so callers need no value to return after it: CustomFieldValue simply ends on this call.
[[noreturn]] void Fail(const QString& message)
{
    throw RcptLayoutError(message.toStdString());
}

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// ---- the layout text ----

json ParseLayout(const QString& layoutText)
{
    json layout;
    try {
        layout = json::parse(layoutText.toStdString());
    } catch (const json::parse_error& e) {
        // parse_error derives from json::exception and carries the byte position, so it must be
        // caught first; in the other order the general handler would take it and the position
        // would be lost.
        Fail(QStringLiteral("La mise en page d'impression n'est pas un texte JSON valide (erreur à l'octet %1).")
                 .arg(e.byte));
    } catch (const json::exception&) {
        Fail(QStringLiteral("La mise en page d'impression n'est pas un texte JSON valide."));
    }
    if (!layout.is_object()) Fail(QStringLiteral("La mise en page d'impression n'est pas un objet JSON."));
    // Template lines are copied as they stand, and copies recurse: refuse what is nested deeper
    // than any layout needs.
    if (JsonWalk::Depth(layout) > JsonWalk::kMaxDepth)
        Fail(QStringLiteral("La mise en page d'impression est imbriquée trop profondément."));
    return layout;
}

// A missing key and a null both count as not given and yield a null QString. Another type is
// refused, not converted: a number under a text key is an error.
QString OptionalText(const json& object, const char* key, const QString& what)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) Fail(QStringLiteral("%1 : \"%2\" n'est pas un texte.").arg(what, QString::fromUtf8(key)));
    return Text(it->get<std::string>());
}

int OptionalInt(const json& object, const char* key, const QString& what)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 0;
    // Unsigned values are tested first because is_number_integer is true for them too, and reading
    // a huge one as signed would wrap: 18446744073709551615 would become -1 and pass the range
    // check. A number written with a decimal point, such as 42.0, is a float and is refused.
    const bool fits = it->is_number_unsigned() ? it->template get<std::uint64_t>() <= std::uint64_t(INT32_MAX)
        : it->is_number_integer()
        ? it->template get<std::int64_t>() >= INT32_MIN && it->template get<std::int64_t>() <= INT32_MAX
        : false;
    if (!fits)
        Fail(QStringLiteral("%1 : \"%2\" n'est pas un nombre entier sur 32 bits.").arg(what, QString::fromUtf8(key)));
    return it->template get<int>();
}

// ---- values ----

// A raw value before formatting: none, a number, a text or a date-time.
using Raw = std::variant<std::monostate, double, qint64, QString, QDateTime>;

// Two parallel lists: entry i of both belongs to the section's placeholder i, which is also the
// number a token uses. They must grow together.
struct Values {
    std::vector<QString> texts;
    std::vector<QString> types; // "number", "date" or "string"
};

const QString kNumber = QStringLiteral("number");
const QString kDate = QStringLiteral("date");
const QString kString = QStringLiteral("string");

struct Placeholder {
    QString key;
    QString format;
};

// The order of the entries matters: the first one is what the token {0} prints, the second {1}.
// Without a list the section has no values, so a token in its template then fails in
// SubstitutePlaceholders.
std::vector<Placeholder> ReadPlaceholders(const json& section)
{
    std::vector<Placeholder> placeholders;
    const auto it = section.find("placeholders");
    if (it == section.end() || it->is_null()) return placeholders;
    if (!it->is_array()) Fail(QStringLiteral("Une section : \"placeholders\" n'est pas un tableau."));
    for (const auto& entry : *it) {
        if (!entry.is_object()) Fail(QStringLiteral("Un champ de section n'est pas un objet."));
        const auto value = entry.find("value");
        if (value == entry.end() || !value->is_string())
            Fail(QStringLiteral("Un champ de section n'a pas de clé \"value\"."));
        placeholders.push_back(
            {Text(value->get<std::string>()), OptionalText(entry, "format", QStringLiteral("Un champ de section"))});
    }
    return placeholders;
}

// Adds exactly one text and one type, whatever the raw value is. A value of none leaves `arg`
// unset: it becomes an empty text of type string, and its format is not even tried.
void Append(Values& values, const Raw& raw, const QString& format)
{
    QString type = kString;
    std::optional<Fmt::Arg> arg;
    if (const auto* d = std::get_if<double>(&raw)) {
        type = kNumber;
        arg.emplace(*d);
    } else if (const auto* i = std::get_if<qint64>(&raw)) {
        type = kNumber;
        arg.emplace(*i);
    } else if (const auto* t = std::get_if<QDateTime>(&raw)) {
        type = kDate;
        arg.emplace(*t);
    } else if (const auto* s = std::get_if<QString>(&raw)) {
        arg.emplace(*s);
    }
    QString text;
    if (arg) {
        try {
            text = arg->ToString(format, QLocale());
        } catch (const Fmt::FormatError&) {
            Fail(QStringLiteral("Le format \"%1\" ne s'applique pas à cette valeur.").arg(format));
        }
    }
    values.texts.push_back(text);
    values.types.push_back(type);
}

// The value of a custom-field key among `fields`: none without fields or for a key that names
// no field; an error when the list lacks the field it names.
Raw CustomFieldValue(const QString& key, const std::optional<std::vector<CustomFields>>& fields)
{
    // The field's name stands between the first two double quotes: customField["Size"] splits into
    // three parts, and the middle one, Size, is the name. Fewer than three parts means that the
    // key names no field.
    const auto parts = key.split(QLatin1Char('"'));
    if (!fields || key.isEmpty() || parts.size() < 3) return {};
    const QString& name = parts[1];
    for (const auto& field : *fields)
        if (field.Name == name) return field.Value;
    Fail(QStringLiteral("Le champ personnalisé \"%1\" ne fait pas partie des champs personnalisés de l'enregistrement.")
             .arg(name));
}

bool IsCustomFieldKey(const QString& key)
{
    return key.contains(QStringLiteral("customField"));
}

// A header key's raw value; nullopt for a key that is not one.
std::optional<Raw> HeaderValue(const QString& key, const IReceipt& receipt, const QString& cashRegisterCode)
{
    // May be null: the keys read from the contact itself then give no value, which prints as an
    // empty text instead of failing.
    const auto contact = receipt.Contact();
    if (IsCustomFieldKey(key)) return CustomFieldValue(key, contact ? contact->CustomFields() : std::nullopt);
    // Both keys give the same local date-time; what tells them apart is the default format that
    // Evaluate chooses from the key.
    if (key == u"postingTime" || key == u"postingDate") return receipt.PostingDateTime().toLocalTime();
    if (key == u"bottleCount") return receipt.TotalDRMItems();
    if (key == u"salespersonCode") return receipt.SalespersonCode(); // the ticket's, also at a reprint
    if (key == u"remainingAmount") return receipt.LeftToPay();
    if (key == u"softwareVersion") return Config::GetAppVersion();
    if (key == u"invoiceDiscount") return receipt.InvoiceDiscountAmount();
    if (key == u"sellToContactNo") return contact ? Raw(contact->No) : Raw();
    if (key == u"vatAmount") return receipt.TotalVATAmount();
    if (key == u"itemCount") return receipt.TotalQuantity();
    if (key == u"ticketNumber") return receipt.No();
    if (key == u"cashRegisterCode") return cashRegisterCode;
    if (key == u"sellToContactName") return receipt.ContactNameString();
    if (key == u"amount") return receipt.TotalAmount();
    if (key == u"amountIncludingVat") return receipt.TotalAmountInclVAT();
    if (key == u"printTimestamp") return Fmt::DateTime(Time::Clock().Now().toLocalTime(), "dd/MM/yyyy HH:mm:ss");
    if (key == u"selltoVatRegistrationNumber") return contact ? Raw(contact->SelltoVatRegistrationNumber) : Raw();
    if (key == u"invoiceDiscountIncludingVat") return receipt.InvoiceDiscountAmountIncludingVat();
    if (key == u"invoiceDiscountPercentage") {
        // A ticket of zero value has no discount share: 0, never a division by zero.
        const double before = receipt.InvoiceDiscountAmount() + receipt.TotalAmount();
        return before == 0 ? 0.0 : receipt.InvoiceDiscountAmount() / before * 100;
    }
    return std::nullopt;
}

// The counterpart of HeaderValue for one sales line. A line may have no item: the item's number
// and custom fields are then empty texts, while the line's own amounts still print.
std::optional<Raw> LineValue(const QString& key, const IReceiptLine& line)
{
    const auto item = line.Item();
    if (IsCustomFieldKey(key)) return item ? CustomFieldValue(key, item->CustomFields()) : Raw();
    if (key == u"description")
        return line.Type() == ReceiptLineTypeTexts::Item && item ? item->Description : line.Description();
    if (key == u"lineDiscountPercentage") {
        const auto discount = line.Discount();
        if (discount.IsPercent()) return discount.DiscountValue;
        // A discount given as an amount is turned into a share of the price before it: 2 off a
        // line now at 18 including VAT gives 2 / 20 * 100 = 10. A line that was worth nothing
        // gives 0 instead of a division by zero.
        const double before = line.AmountInclVAT() + discount.DiscountValue;
        return before == 0 ? 0.0 : discount.DiscountValue / before * 100;
    }
    if (key == u"lineAmountIncludingVat") return line.AmountInclVAT();
    if (key == u"itemNo") return item ? Raw(item->No) : Raw();
    if (key == u"quantity") return line.Quantity();
    if (key == u"unitOfMeasure") return line.Unit_of_Measure_Code();
    if (key == u"unitPrice") return line.UnitPrice();
    if (key == u"unitPriceIncludingVat") return line.UnitPriceInclVAT();
    // The line's DiscountAmount is the discount including VAT.
    if (key == u"lineDiscountAmount" || key == u"lineDiscountAmountIncludingVat") return line.DiscountAmount();
    if (key == u"lineAmount") return line.Amount();
    return std::nullopt;
}

// The rate is a percentage (20, not 0.2), and the base is the amount without VAT, after the line's
// share of the document discount.
struct VatGroup {
    double rate = 0;
    double base = 0;
};

std::optional<Raw> VatValue(const QString& key, const VatGroup& group)
{
    if (key == u"vatBaseAmount") return group.base;
    if (key == u"vatPercentage") return group.rate;
    // Computed once from the group's whole base, not added up from the lines: a base of 90 at 20
    // gives 18.
    if (key == u"vatAmount") return group.rate > 0 ? group.base * group.rate / 100 : 0.0;
    return std::nullopt;
}

struct Payment {
    QString code;
    QString description;
    double amount = 0;
};

// Keys are resolved by section: "amount" is this payment's amount here, but the receipt's total in
// HeaderValue.
std::optional<Raw> PaymentValue(const QString& key, const Payment& payment)
{
    if (key == u"paymentMethodCode") return payment.code;
    if (key == u"paymentMethodDescription") return payment.description;
    if (key == u"amount") return payment.amount;
    return std::nullopt;
}

// The values of `placeholders` for one record, `lookup` giving each key's raw value. A key that
// is not one of the section's gives an empty text, so that the later values keep their places.
template <typename Lookup>
Values Evaluate(const std::vector<Placeholder>& placeholders, Lookup lookup)
{
    Values values;
    for (const auto& placeholder : placeholders) {
        const std::optional<Raw> raw = lookup(placeholder.key);
        QString format = placeholder.format;
        // Only a blank format gets a default. Without one, the time and the date would print
        // alike, since both keys carry the same date-time.
        if (format.trimmed().isEmpty()) {
            if (placeholder.key == u"postingTime") format = QStringLiteral("HH:mm");
            else if (placeholder.key == u"postingDate") format = QStringLiteral("dd/MM/yyyy");
        }
        Append(values, raw.value_or(Raw()), format);
    }
    return values;
}

// ---- tokens ----

struct Substitution {
    json line;
    QString printedPart; // the part printed of the last value cut; null when none was cut
};

// A token is a brace, digits, optional spaces and a brace. The braces are part of the capture
// because the token's whole length sets the width of its column. The pattern is compiled once, at
// the first use.
const QRegularExpression& TokenPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(\\{[0-9]+ *\\})"));
    return pattern;
}

// Works on a copy of the template line, so its other keys, such as the style and the content type,
// reach the result unchanged. "value" is put back even when the template has none, as an empty
// text, because ToPrintTicketLines refuses a line without it.
Substitution SubstitutePlaceholders(const json& templateLine, const Values& values)
{
    if (!templateLine.is_object()) Fail(QStringLiteral("Une ligne de modèle n'est pas un objet."));
    Substitution result{templateLine, QString()};
    const QString original = OptionalText(templateLine, "value", QStringLiteral("Une ligne de modèle"));
    QString text = original;
    result.line.erase("value");

    std::vector<Fmt::Arg> args;
    auto matches = TokenPattern().globalMatch(text);
    std::vector<QString> tokens;
    while (matches.hasNext()) tokens.push_back(matches.next().captured(1));
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const QString& token = tokens[k];
        const int width = int(token.size());
        const auto index = std::size_t(token[1].digitValue());
        if (index >= values.texts.size())
            Fail(QStringLiteral("Le jeton %1 désigne la valeur %2, que la section n'a pas.").arg(token).arg(index));
        QString value = values.texts[index];
        // A value longer than its column is cut, so that it cannot push the columns after it out
        // of place. The part kept is handed back so that SubstituteWithContinuation can print the
        // rest.
        if (value.size() > width) {
            value.truncate(width);
            result.printedPart = value;
        }
        const bool right = values.types[index] == kNumber;
        // The token becomes a hole with its own length as width. A brace, a 1, five spaces and a
        // brace make 8 characters: as the first token of the line (k = 0) it turns into {0,-8} for
        // a text, aligned left, or {0,8} for a number, aligned right. The comma keeps a rewritten
        // hole from being taken for a later token.
        text.replace(token, QStringLiteral("{%1,%2}").arg(k).arg(right ? width : -width));
        args.emplace_back(value);
    }
    try {
        result.line["value"] = Fmt::FormatList(text, args).toStdString();
    } catch (const Fmt::FormatError&) {
        // Quotes the line as the layout has it, not the rewritten text, so that it can be found
        // there; at most 200 characters, since a value may be long.
        Fail(QStringLiteral("La ligne de modèle \"%1\" ne peut pas être mise en forme (une accolade qui n'est pas un "
                            "jeton doit être doublée).")
                 .arg(original.left(200)));
    }
    return result;
}

// Substitutes `templateLine` and, while a value is cut, the continuation lines that print the
// rest of the text: numbers and dates print once, texts go on after the part already printed.
void SubstituteWithContinuation(const json& templateLine, Values values, std::vector<json>& out)
{
    // `values` is a copy that the loop below eats up, so the caller can use the full texts again
    // for its next template line.
    auto substitution = SubstitutePlaceholders(templateLine, values);
    out.push_back(std::move(substitution.line));
    // With a column of 8, "Orange juice" prints "Orange j" and then "uice" on the next line. The
    // loop ends because each pass blanks a cut number or date, or takes from the cut text what was
    // printed, at least three characters, the length of the shortest token.
    while (!substitution.printedPart.isNull()) {
        const QString printed = substitution.printedPart;
        for (std::size_t i = 0; i < values.texts.size(); ++i) {
            if (values.types[i] != kString) {
                // Emptied, not removed: tokens find their values by position, so the place must
                // remain.
                values.texts[i].clear();
                continue;
            }
            const auto at = values.texts[i].indexOf(printed);
            if (at >= 0) values.texts[i].remove(at, printed.size());
        }
        substitution = SubstitutePlaceholders(templateLine, values);
        out.push_back(std::move(substitution.line));
    }
}

// Call it only for a section whose "type" is known to be a text: the message reads that key
// without a check. GetContent makes sure of this before it calls. The reference returned points
// into the section, which must outlive it.
const json& RequiredTemplate(const json& section, const char* key)
{
    const auto it = section.find(key);
    if (it == section.end() || !it->is_array())
        Fail(QStringLiteral("Une section \"%1\" n'a pas de tableau \"%2\".")
                 .arg(Text(section["type"].get<std::string>()), QString::fromUtf8(key)));
    return *it;
}

// For lines that print once: a value too long for its column loses its end here, as the cut part
// is not carried to another line.
void SubstituteEach(const json& lines, const Values& values, std::vector<json>& out)
{
    for (const auto& line : lines) out.push_back(SubstitutePlaceholders(line, values).line);
}

// ---- sections ----

std::vector<VatGroup> VatGroups(const IReceipt& receipt)
{
    std::vector<std::shared_ptr<IReceiptLine>> items;
    for (const auto& line : receipt.SalesLines())
        if (line->Type() == ReceiptLineTypeTexts::Item) items.push_back(line);

    double eligibleTotal = 0;
    // The discount is spread over the eligible lines only, so only they count in the total that
    // the shares are measured against.
    for (const auto& line : items)
        if (AmountEngine::IsEligible(*line)) eligibleTotal += line->Amount() + line->VATAmount();

    double discount = 0;
    const auto documentDiscount = receipt.Discount();
    // A percentage is taken of the eligible total including VAT; an amount is used as it is. With
    // 10 % on 200, the discount to spread is 20.
    if (documentDiscount.DiscountValue != 0 && eligibleTotal != 0)
        discount = documentDiscount.IsPercent() ? std::fabs(documentDiscount.DiscountValue / 100) * eligibleTotal
                                                : documentDiscount.DiscountValue;

    std::vector<VatGroup> groups;
    for (const auto& line : items) {
        const double rate = line->VATPourcentage();
        double base = line->Amount();
        if (AmountEngine::IsEligible(*line)) {
            // Each line bears the discount in proportion to its amount including VAT, and the VAT
            // is then taken out of what remains. Take 120 at 20 % and 80 at 0 % with 20 to spread:
            // the shares are 12 and 8, the bases 108 / 1.2 = 90 and 72. The total can be zero even
            // with eligible lines, when they cancel out; the test avoids 0 / 0.
            const double share = eligibleTotal == 0 ? 0.0 : line->AmountInclVAT() * discount / eligibleTotal;
            base = (line->AmountInclVAT() - share) / (rate / 100 + 1);
        }
        // Rates are compared exactly, and the groups keep the order in which the rates first
        // appear on the receipt, which is also the order they print in.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const VatGroup& g) { return g.rate == rate; });
        if (group == groups.end()) groups.push_back({rate, base});
        else group->base += base;
    }
    return groups;
}

std::vector<Payment> Payments(const IReceipt& receipt)
{
    std::vector<Payment> payments;
    const auto entries = CashRegisterEntries::TicketPaymentEntries(receipt.No(), receipt.Id());
    // Returns before the database is opened: without entries there is nothing to describe, and the
    // section prints no line.
    if (entries.empty()) return payments;
    auto db = ORCRealmConfig::realm();
    std::map<QString, QString> descriptions;
    // try_emplace keeps the first description if a code occurs twice.
    for (const auto& method : db->All<PaymentMethod>().ToList())
        descriptions.try_emplace(method->Code, method->Libelle);
    for (const auto& entry : entries) {
        // A method removed by a later download prints its code: an old ticket stays printable.
        const auto known = descriptions.find(entry->Payment_Method_Code);
        // One payment for each entry, without merging: two entries with the same method print as
        // two.
        payments.push_back({entry->Payment_Method_Code,
                            known != descriptions.end() ? known->second : entry->Payment_Method_Code, entry->Amount});
    }
    return payments;
}

void ExpandLines(const json& section, const std::vector<Placeholder>& placeholders, const IReceipt& receipt,
                 std::vector<json>& out)
{
    // All four templates are required at once, even if the receipt has no line of that type, so an
    // incomplete layout fails on the first receipt and not on the first one with, say, a comment.
    const auto& itemTemplate = RequiredTemplate(section, "itemLineTemplate");
    const auto& discountTemplate = RequiredTemplate(section, "itemDiscountLineTemplate");
    const auto& commentTemplate = RequiredTemplate(section, "itemCommentLineTemplate");
    const auto& subTotalTemplate = RequiredTemplate(section, "subTotalTemplate");
    for (const auto& line : receipt.SalesLines()) {
        const auto values = Evaluate(placeholders, [&](const QString& key) { return LineValue(key, *line); });
        const QString type = line->Type();
        if (type == ReceiptLineTypeTexts::Item) {
            // A template line prints all its continuation lines before the next template line
            // starts. The discount lines follow the item they belong to, and only when there is a
            // discount. A line of a type not listed here prints nothing.
            for (const auto& templateLine : itemTemplate) SubstituteWithContinuation(templateLine, values, out);
            if (line->DiscountAmount() != 0) SubstituteEach(discountTemplate, values, out);
        } else if (type == ReceiptLineTypeTexts::Comment) {
            for (const auto& templateLine : commentTemplate) SubstituteWithContinuation(templateLine, values, out);
        } else if (type == ReceiptLineTypeTexts::Subtotal) {
            SubstituteEach(subTotalTemplate, values, out);
        }
    }
}

} // namespace

// ---- typed layout ----

PrintReceiptLayout PrintReceiptLayout::Parse(const QString& layoutText)
{
    // Reads only the general settings and the styles; the sections are left to GetContent. Missing
    // numbers become 0 and missing texts empty, so whoever uses them must choose the fallback, as
    // ToPrintTicketLines does for the font size.
    const json layout = ParseLayout(layoutText);
    PrintReceiptLayout typed;
    typed.columns = OptionalInt(layout, "columns", QStringLiteral("La mise en page d'impression"));
    typed.defaultStyle = OptionalText(layout, "defaultStyle", QStringLiteral("La mise en page d'impression"));
    typed.paperWidth = OptionalInt(layout, "paperWidth", QStringLiteral("La mise en page d'impression"));
    if (const auto styles = layout.find("styles"); styles != layout.end() && !styles->is_null()) {
        if (!styles->is_array())
            Fail(QStringLiteral("La mise en page d'impression : \"styles\" n'est pas un tableau."));
        for (const auto& style : *styles) {
            if (!style.is_object())
                Fail(QStringLiteral("Un style de la mise en page d'impression n'est pas un objet."));
            PrintStyle s;
            s.id = OptionalText(style, "id", QStringLiteral("Un style"));
            s.fontSize = OptionalInt(style, "fontSize", QStringLiteral("Un style"));
            // Read by hand so that an absent or null key leaves the default of PrintStyle
            // untouched.
            if (const auto bold = style.find("bold"); bold != style.end() && !bold->is_null()) {
                if (!bold->is_boolean())
                    Fail(QStringLiteral("Un style : \"bold\" n'est pas un booléen (true ou false)."));
                s.bold = bold->get<bool>();
            }
            typed.styles.push_back(s);
        }
    }
    return typed;
}

namespace {
// Never returns null, so callers may use the result directly; without a selected register it
// throws.
std::shared_ptr<CashRegister> RequireSelectedRegister()
{
    auto selected = CashRegister::GetCashRegisterSelected();
    if (!selected)
        Fail(QStringLiteral("Aucune caisse n'est sélectionnée : il n'y a pas de mise en page d'impression."));
    return selected;
}
} // namespace

PrintReceiptLayout PrintReceiptLayout::GetPrintReceiptLayout()
{
    return Parse(RequireSelectedRegister()->printReceiptLayout);
}

// A line that holds a picture gives a null text here instead of throwing; GetValueAsImage does the
// reverse.
QString ReceiptPrintLine::GetValueAsText() const
{
    const auto* text = std::get_if<QString>(&Value);
    return text ? *text : QString();
}

QImage ReceiptPrintLine::GetValueAsImage() const
{
    const auto* image = std::get_if<QImage>(&Value);
    return image ? *image : QImage();
}

QImage ConfigPrinting::GetBitmapFrameFromBase64(const QString& text)
{
    // No text is no picture, not an error: the caller gets a null image.
    if (text.isEmpty()) return {};
    // Without the abort option Qt would skip invalid characters and decode the rest into damaged
    // data. With it, even a stray space or line break is refused.
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) Fail(QStringLiteral("Une image de la mise en page d'impression n'est pas un texte Base64 valide."));
    QImage image;
    if (!image.loadFromData(*decoded))
        Fail(QStringLiteral("Une image de la mise en page d'impression ne peut pas être décodée."));
    return image;
}

// ---- the transform ----

RcptLayoutTransform::RcptLayoutTransform()
{
    // The layout and the code are copied here, so selecting another register later does not change
    // a transform already built.
    const auto selected = RequireSelectedRegister();
    layoutText_ = selected->printReceiptLayout;
    cashRegisterCode_ = selected->Code;
}

RcptLayoutTransform::RcptLayoutTransform(QString layoutText, QString cashRegisterCode)
    : layoutText_(std::move(layoutText)), cashRegisterCode_(std::move(cashRegisterCode))
{
}

std::vector<RcptLayoutTransform::TemplateLine> RcptLayoutTransform::GetContent(const IReceipt& receipt) const
{
    const json layout = ParseLayout(layoutText_);
    const auto sections = layout.find("sections");
    if (sections == layout.end() || !sections->is_array())
        Fail(QStringLiteral("La mise en page d'impression n'a pas de tableau \"sections\"."));

    std::vector<json> out;
    for (const auto& section : *sections) {
        if (!section.is_object())
            Fail(QStringLiteral("Une section de la mise en page d'impression n'est pas un objet."));
        const QString type = OptionalText(section, "type", QStringLiteral("Une section"));
        // Sections of another type, or of none, are skipped before their content is checked. The
        // last branch below relies on this test and takes whatever is left as payments, so a new
        // type must be added in both places.
        if (type != u"group" && type != u"lines" && type != u"vatLines" && type != u"payments") continue;
        const auto placeholders = ReadPlaceholders(section);
        if (type == u"group") {
            const auto& lines = RequiredTemplate(section, "template");
            const auto values = Evaluate(
                placeholders, [&](const QString& key) { return HeaderValue(key, receipt, cashRegisterCode_); });
            SubstituteEach(lines, values, out);
        } else if (type == u"lines") {
            ExpandLines(section, placeholders, receipt, out);
        } else if (type == u"vatLines") {
            const auto& lines = RequiredTemplate(section, "template");
            // The template lines are repeated as a block for each rate; a receipt without item
            // lines prints none of them.
            for (const auto& group : VatGroups(receipt))
                SubstituteEach(lines, Evaluate(placeholders, [&](const QString& key) { return VatValue(key, group); }),
                               out);
        } else {
            const auto& lines = RequiredTemplate(section, "template");
            for (const auto& payment : Payments(receipt))
                SubstituteEach(
                    lines, Evaluate(placeholders, [&](const QString& key) { return PaymentValue(key, payment); }), out);
        }
    }
    return out;
}

std::vector<PrintTicketLine> RcptLayoutTransform::ToPrintTicketLines(
    const std::vector<TemplateLine>& templateLines) const
{
    const auto layout = PrintReceiptLayout::Parse(layoutText_);
    // Returns a copy of the first style with that name, so the font size set below changes neither
    // the layout nor other lines.
    const auto findStyle = [&](const QString& name) -> std::optional<PrintStyle> {
        for (const auto& style : layout.styles)
            if (style.id == name) return style;
        return std::nullopt;
    };
    const auto defaultStyle = findStyle(layout.defaultStyle);
    // The size for styles that give none: a default style of 12 makes it 12; with no default
    // style, or one without a usable size, it is 10.
    const int defaultSize = defaultStyle && defaultStyle->fontSize > 0 ? defaultStyle->fontSize : 10;

    std::vector<PrintTicketLine> out;
    for (const auto& templateLine : templateLines) {
        if (!templateLine.is_object()) Fail(QStringLiteral("Une ligne de modèle n'est pas un objet."));
        const auto value = templateLine.find("value");
        if (value == templateLine.end() || !value->is_string())
            Fail(QStringLiteral("Une ligne de modèle n'a pas de clé \"value\"."));
        const QString text = Text(value->get<std::string>());
        QString styleName = OptionalText(templateLine, "style", QStringLiteral("Une ligne de modèle"));
        if (styleName.isEmpty()) styleName = layout.defaultStyle;
        // A line that names no style gets the default one, but a name the layout does not define
        // leaves the line without style: it does not fall back.
        auto style = findStyle(styleName);
        if (style && style->fontSize <= 0) style->fontSize = defaultSize;

        PrintTicketLine line;
        line.Style = style;
        const QString contentType = OptionalText(templateLine, "contentType", QStringLiteral("Une ligne de modèle"));
        // A picture travels through GetContent as Base64 text, which has no braces and so passes
        // the substitution unchanged. A picture line with an empty value becomes an empty text
        // line, so there is nothing to decode and no error.
        if (contentType == GetDescription(PrintTicketLineContentTypes::Image) && !text.isEmpty()) {
            line.Type = PrintTicketLineContentTypes::Image;
            line.Value = ConfigPrinting::GetBitmapFrameFromBase64(text);
        } else {
            line.Type = PrintTicketLineContentTypes::Text;
            line.Value = text;
        }
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<PrintTicketLine> RcptLayoutTransform::Transform(const IReceipt& receipt) const
{
    return ToPrintTicketLines(GetContent(receipt));
}
