#include "ToolsFormat.h"

#include "Formatting.h"
#include "Platform.h"
#include "PrivateFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

QString CurrencySuffix()
{
    const auto source = Services::Find<Tools::CurrencySymbolSource>();
    const std::optional<QString> symbol = source ? (*source)() : std::nullopt;
    if (!symbol) return {};
    if (symbol->trimmed().isEmpty()) return QStringLiteral("€");
    return *symbol;
}

// ---- e-mail address: RFC 5322 addr-spec -------------------------------------------------------

bool IsAtext(QChar c)
{
    if (c.unicode() >= 0x80) return !c.isSpace() && c.category() != QChar::Other_Control;
    if (c.isLetterOrNumber()) return true;
    return QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

// dot-atom: atext+ ("." atext+)*, starting at `i`; advances `i` past it.
bool ReadDotAtom(QStringView s, qsizetype& i)
{
    bool expectAtext = true;
    bool any = false;
    while (i < s.size()) {
        const QChar c = s[i];
        if (IsAtext(c)) {
            expectAtext = false;
            any = true;
        } else if (c == u'.' && !expectAtext) {
            expectAtext = true;
        } else {
            break;
        }
        ++i;
    }
    return any && !expectAtext;
}

// quoted-string: '"' (qtext | space | '\' any printable)* '"'.
bool ReadQuoted(QStringView s, qsizetype& i)
{
    if (i >= s.size() || s[i] != u'"') return false;
    ++i;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'"') {
            ++i;
            return true;
        }
        if (c == u'\\') {
            if (i + 1 >= s.size()) return false;
            i += 2;
            continue;
        }
        if (c.category() == QChar::Other_Control || c == u'\r' || c == u'\n') return false;
        ++i;
    }
    return false;
}

// domain-literal: '[' dtext* ']' where dtext is printable except '[', ']' and '\'.
bool ReadDomainLiteral(QStringView s, qsizetype& i)
{
    if (i >= s.size() || s[i] != u'[') return false;
    ++i;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u']') {
            ++i;
            return true;
        }
        if (c == u'[' || c == u'\\' || c.isSpace() || c.category() == QChar::Other_Control) return false;
        ++i;
    }
    return false;
}

bool IsAddrSpec(QStringView s)
{
    qsizetype i = 0;
    const bool local = s.startsWith(u'"') ? ReadQuoted(s, i) : ReadDotAtom(s, i);
    if (!local || i >= s.size() || s[i] != u'@') return false;
    ++i;
    const bool domain = s.mid(i).startsWith(u'[') ? ReadDomainLiteral(s, i) : ReadDotAtom(s, i);
    return domain && i == s.size();
}

// ---- PDF files ------------------------------------------------------------------------------

QString SafeFileName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (QChar c : name) {
        const bool keep = (c.isLetter() && !c.isSurrogate()) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        safe += keep ? c : QChar(u'_');
    }
    return safe;
}

bool IsSafeExtension(const QString& extension)
{
    if (extension.size() < 2 || extension.size() > 11 || extension[0] != u'.') return false;
    for (qsizetype i = 1; i < extension.size(); ++i) {
        const QChar c = extension[i];
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    }
    return true;
}

// The part of a safe name that files of its kind share: up to and including the first '_'
// ("Devis_", "Facture_"); empty when the name has no such prefix.
QString KindPrefix(const QString& safeName)
{
    const qsizetype underscore = safeName.indexOf(u'_');
    return underscore > 0 ? safeName.left(underscore + 1) : QString();
}

// A file of that kind that this function wrote earlier: prefix, then only name characters,
// then the extension.
bool IsEarlierFileOfKind(const QString& fileName, const QString& prefix, const QString& extension)
{
    if (prefix.isEmpty() || !fileName.startsWith(prefix) || !fileName.endsWith(extension)) return false;
    const QString stem = fileName.left(fileName.size() - extension.size());
    return stem.size() >= prefix.size() && SafeFileName(stem) == stem;
}

QByteArray DecodeBase64(const QString& text, bool& ok)
{
    QByteArray data = text.toLatin1();
    data.removeIf([](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; });
    auto result = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    ok = bool(result);
    for (QChar c : text)
        if (c.unicode() > 0x7F) ok = false;
    return ok ? *result : QByteArray();
}

} // namespace

namespace Tools {

QString FormatToMonetary(double amount)
{
    return Fmt::Format(u"{0:N2} ", {amount}) + CurrencySuffix();
}

QString FormatToMonetaryNoCents(double amount)
{
    return Fmt::Format(u"{0:N0} ", {amount}) + CurrencySuffix();
}

QString FormatToDiscountMonetary(double amount)
{
    return Fmt::Format(u"{0:N2} ", {amount * -1}) + CurrencySuffix();
}

QString FormatToDiscountPercentage(double percentage)
{
    return Fmt::Format(u"{0:N2} %", {percentage * -1});
}

QString FormatToWeight(double kilograms)
{
    return Fmt::Format(u"{0:N1} kg", {kilograms});
}

QString FormatDateHour(const QDateTime& value)
{
    return Fmt::DateTime(value.toLocalTime(), u"HH:mm");
}

QString FormatDateSmall(const QDateTime& value)
{
    return Fmt::DateTime(value.toLocalTime(), u"dd/MM");
}

QString FormatDateDayMonthYear(const QDateTime& value)
{
    return Fmt::DateTime(value, u"dd/MM/yyyy");
}

bool CheckEmail(const QString& emailtext)
{
    if (emailtext.trimmed().isEmpty()) return true;
    return IsAddrSpec(emailtext);
}

QColor GetColorFromHexa(const QString& hexaColor, quint8 alpha)
{
    if (hexaColor.size() < 7) return QColor(Qt::transparent);
    int channels[3];
    for (int k = 0; k < 3; ++k) {
        const QString pair = hexaColor.mid(1 + 2 * k, 2);
        bool ok = false;
        const uint byte = pair.toUInt(&ok, 16);
        // toUInt accepts a sign or spaces; only two hexadecimal digits are a byte here.
        const bool hexDigits = std::all_of(pair.begin(), pair.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
        if (!ok || !hexDigits) return QColor(Qt::transparent);
        channels[k] = int(byte);
    }
    return QColor(channels[0], channels[1], channels[2], alpha);
}

QImage ImageFromBase64(const QString& base64)
{
    bool ok = false;
    const QByteArray data = DecodeBase64(base64, ok);
    if (!ok || data.isEmpty()) return {};
    QImage image;
    if (!image.loadFromData(data)) return {};
    return image;
}

QString CreateAndOpenPdfFile(const QString& base64file, const QString& name, const QString& extension)
{
    bool ok = false;
    const QByteArray bytes = DecodeBase64(base64file, ok);
    if (!ok) throw PdfFileError("Le document reçu n'est pas un contenu Base64 valide.");
    const QString safeName = SafeFileName(name);
    if (safeName.isEmpty()) throw PdfFileError("Le nom du fichier est vide.");
    if (!IsSafeExtension(extension))
        throw PdfFileError("L'extension du fichier n'est pas valide : " + extension.toStdString());

    const QDir folder(Platform::LocalDataFolder());
    const QString prefix = KindPrefix(safeName);
    const QString fileName = safeName + extension;
    const qsizetype nameBytes = QFile::encodeName(fileName).size();
    const qsizetype maxBytes = PrivateFiles::MaxNameBytes(folder.path());
    if (nameBytes > maxBytes)
        throw PdfFileError("Le nom du fichier est trop long : " + std::to_string(nameBytes) + " octets, au plus "
                           + std::to_string(maxBytes) + ".");

    // The new file first, so that a failure leaves the earlier ones in place.
    const QString path = folder.filePath(fileName);
    QString error;
    if (!PrivateFiles::Replace(path, bytes, error))
        throw PdfFileError("Le fichier " + path.toStdString() + " n'a pas pu être écrit : " + error.toStdString());

    if (!Platform::Launcher().OpenFile(path))
        throw PdfFileError("Le fichier " + path.toStdString() + " n'a pas pu être ouvert.");

    // The new file replaces the earlier ones only once it is written and opened.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot
                                                       | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == fileName || entry.isSymLink()) continue;
        if (IsEarlierFileOfKind(entry.fileName(), prefix, extension)) QFile::remove(entry.absoluteFilePath());
    }
    return path;
}

} // namespace Tools

namespace StringExtension {

QString RemoveDiacritics(const QString& Text)
{
    const QString decomposed = Text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t code = decomposed[i].unicode();
        qsizetype units = 1;
        if (decomposed[i].isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(decomposed[i], decomposed[i + 1]);
            units = 2;
        }
        if (QChar::category(code) != QChar::Mark_NonSpacing) out += decomposed.mid(i, units);
        i += units - 1;
    }
    return out;
}

} // namespace StringExtension
