#pragma once
// The till's shared display formats (money, discounts, weights, dates) and the small utilities
// many screens use: the e-mail check, colours from "#RRGGBB" text, images and PDF files from
// Base64 text, accent removal.

#include "Context.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace Tools {

// Where the money formats take their currency symbol from, as a service of the context: the
// selected cash register's symbol, or nullopt when no register is selected. Without the
// service, no register is selected.
using CurrencySymbolSource = ServiceFunction<struct CurrencySymbolSourceTag, std::optional<QString>()>;

// "{0:N2} " followed by the currency suffix: nothing when no register is selected, "€" when
// the register's symbol is blank, otherwise the symbol as stored.
QString FormatToMonetary(double amount);
// "{0:N0} " followed by the currency suffix.
QString FormatToMonetaryNoCents(double amount);
// A discount amount, shown negated: 5 gives "-5,00 €".
QString FormatToDiscountMonetary(double amount);
// A discount rate in percent, shown negated: 10 gives "-10,00 %".
QString FormatToDiscountPercentage(double percentage);
// "{0:N1} kg".
QString FormatToWeight(double kilograms);
// The local time of the value, "HH:mm".
QString FormatDateHour(const QDateTime& value);
// The local date of the value, "dd/MM".
QString FormatDateSmall(const QDateTime& value);
// The date of the value in its own offset, without conversion, "dd/MM/yyyy".
QString FormatDateDayMonthYear(const QDateTime& value);

// True for a blank text (the address is optional) and for a bare address "local@domain";
// false for anything else, such as a display name, angle brackets or surrounding spaces.
bool CheckEmail(const QString& emailtext);

// The colour of "#RRGGBB" (the first character is not examined, characters after the seventh
// are ignored) with the given alpha; transparent when the text cannot be read.
QColor GetColorFromHexa(const QString& hexaColor, quint8 alpha);

// The image encoded in Base64 text; a null image when the text or the image cannot be decoded.
QImage ImageFromBase64(const QString& base64);

// A PDF file that cannot be written or opened.
class PdfFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the Base64 document as name + extension in the local data folder and opens it with
// the desktop's application for it; returns the file's path. The name keeps only letters,
// digits, '_' and '-' (any other character becomes '_'), so the file stays in that folder.
// The file is readable by its owner only and replaces whatever is under its name, a link
// included, without writing through it. Once it is written and opened, earlier files of the
// same kind are removed: those with the same prefix (the name up to and including its first
// '_', such as "Devis_" or "Facture_") and the same extension, and no other file. Throws
// PdfFileError (a French text saying what failed) on undecodable Base64, a bad name or
// extension, a name too long for the file system, a write failure or when nothing could open
// the file; the earlier files are then left as they were.
QString CreateAndOpenPdfFile(const QString& base64file, const QString& name, const QString& extension);

} // namespace Tools

namespace StringExtension {
// The text decomposed (normalisation form D) without its nonspacing marks; not recomposed, so
// letters that do not decompose ("œ", "ß") stay as they are.
QString RemoveDiacritics(const QString& Text);
} // namespace StringExtension
