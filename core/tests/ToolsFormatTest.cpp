/*
 * Checks the Tools helpers for money, weights, dates, e-mail addresses, colours, accents, images
 * and PDF files against exact expected results, mostly French text. The money tests feed the
 * formatter a currency symbol through a source provided in the test context, and a later
 * registration takes over from the earlier one. The PDF tests point the data folder at a temporary
 * folder and replace the launcher with a recording one. They can then compare the files on disk,
 * the path returned and the path opened after a single call.
 */
#include "ToolsFormat.h"
#include "TestContext.h"

#include "Platform.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

static const QString G = QStringLiteral("\u202F"); // Qt's French group separator

// ---- money, weights and dates ---------------------------------------------------------------

class MoneyFormatTest : public ::testing::Test {
protected:
    // The optional separates two situations that the formatter treats differently: a symbol that
    // is present but may be blank, and no symbol at all. The lambda captures the value by copy, so
    // the source stays usable after this method returns.
    void Register(std::optional<QString> symbol)
    {
        ctx->Provide(std::make_shared<Tools::CurrencySymbolSource>([symbol] { return symbol; }));
    }
    TestContext ctx;
};

TEST_F(MoneyFormatTest, CurrencySuffixFollowsTheSelectedRegister)
{
    Register(QString());
    EXPECT_EQ(Tools::FormatToMonetary(1234.5), "1" + G + "234,50 €");
    // A symbol made only of spaces is treated as not filled in, so the amount falls back to the
    // euro sign instead of ending in blanks.
    Register(QStringLiteral("  "));
    EXPECT_EQ(Tools::FormatToMonetary(1234.5), "1" + G + "234,50 €");
    Register(QStringLiteral("CHF"));
    EXPECT_EQ(Tools::FormatToMonetary(1234.5), "1" + G + "234,50 CHF");
    // Without a symbol, the space that separates it from the amount stays: 1234.5 ends in "234,50
    // " and 3 gives "3,00 ". Code that compares or trims these texts has to expect that last
    // space.
    Register(std::nullopt);
    EXPECT_EQ(Tools::FormatToMonetary(1234.5), "1" + G + "234,50 ");
    EXPECT_EQ(Tools::FormatToMonetary(3), QStringLiteral("3,00 "));
}

TEST_F(MoneyFormatTest, OtherFormats)
{
    Register(QString());
    // The cents are rounded, not cut: 1234.56 becomes 1 235.
    EXPECT_EQ(Tools::FormatToMonetaryNoCents(1234.56), "1" + G + "235 €");
    // A discount is shown with its sign reversed, so 5 gives -5,00 and -2.5 gives 2,50. Zero is
    // the edge case, as reversing it must not produce "-0,00".
    EXPECT_EQ(Tools::FormatToDiscountMonetary(5), QStringLiteral("-5,00 €"));
    EXPECT_EQ(Tools::FormatToDiscountMonetary(-2.5), QStringLiteral("2,50 €"));
    EXPECT_EQ(Tools::FormatToDiscountMonetary(0), QStringLiteral("0,00 €"));
    EXPECT_EQ(Tools::FormatToDiscountPercentage(10), QStringLiteral("-10,00 %"));
    // 1.25 lies exactly halfway between two tenths and the expected text takes the even digit,
    // 1,2. 0.375 is past the halfway point between 0,3 and 0,4, so it goes up.
    EXPECT_EQ(Tools::FormatToWeight(1.25), QStringLiteral("1,2 kg"));
    EXPECT_EQ(Tools::FormatToWeight(0.375), QStringLiteral("0,4 kg"));
}

TEST(ToolsDates, AroundMidnightUtc)
{
    // 23:30 UTC on 4 March is already 00:30 on 5 March in Paris.
    const QDateTime utc(QDate(2025, 3, 4), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(Tools::FormatDateDayMonthYear(utc), QStringLiteral("04/03/2025"));
    EXPECT_EQ(Tools::FormatDateSmall(utc), QStringLiteral("05/03"));
    EXPECT_EQ(Tools::FormatDateHour(utc), QStringLiteral("00:30"));

    // A value kept in another offset shows its own day; the local forms convert it.
    const QDateTime newYork(QDate(2025, 3, 4), QTime(20, 15), QTimeZone(-5 * 3600));
    EXPECT_EQ(Tools::FormatDateDayMonthYear(newYork), QStringLiteral("04/03/2025"));
    EXPECT_EQ(Tools::FormatDateSmall(newYork), QStringLiteral("05/03"));
    // 20:15 at five hours behind UTC is 01:15 UTC on 5 March, and Paris is one hour ahead in
    // winter, hence 02:15 on the next day.
    EXPECT_EQ(Tools::FormatDateHour(newYork), QStringLiteral("02:15"));
}

// ---- e-mail, colours, accents, images -------------------------------------------------------

TEST(ToolsEmail, BareAddressesOnly)
{
    struct Case {
        QString text;
        bool valid;
    };
    // Blank text counts as valid, so a caller that needs an address has to test for one
    // separately. Spaces around an address, a display name, angle brackets, a trailing comment and
    // a list of two addresses are all refused, while quoted local parts, address literals,
    // accented letters and a host without a dot pass.
    const Case cases[] = {
        {QString(), true},
        {QStringLiteral(""), true},
        {QStringLiteral("   "), true},
        {QStringLiteral("jean.dupont@example.fr"), true},
        {QStringLiteral("a+tag@sub.example.com"), true},
        {QStringLiteral("user@localhost"), true},
        {QStringLiteral("\"jean dupont\"@example.fr"), true},
        {QStringLiteral("x@[192.168.0.1]"), true},
        {QStringLiteral("élodie@exemple.fr"), true},
        {QStringLiteral(" jean.dupont@example.fr"), false},
        {QStringLiteral("jean.dupont@example.fr "), false},
        {QStringLiteral("Jean Dupont <jean.dupont@example.fr>"), false},
        {QStringLiteral("<jean.dupont@example.fr>"), false},
        {QStringLiteral("jean.dupont"), false},
        {QStringLiteral("jean@"), false},
        {QStringLiteral("@example.fr"), false},
        {QStringLiteral("jean..dupont@example.fr"), false},
        {QStringLiteral(".jean@example.fr"), false},
        {QStringLiteral("jean@example.fr."), false},
        {QStringLiteral("jean@@example.fr"), false},
        {QStringLiteral("jean dupont@example.fr"), false},
        {QStringLiteral("a@b.fr, c@d.fr"), false},
        {QStringLiteral("jean@example.fr (bureau)"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Tools::CheckEmail(c.text), c.valid) << c.text.toStdString();
}

TEST(ToolsColour, HexadecimalText)
{
    // Each pair of hexadecimal digits is one channel: CC is 12 * 16 + 12 = 204, 22 is 34 and 30 is
    // 48. The alpha comes from the second argument, not from the text.
    EXPECT_EQ(Tools::GetColorFromHexa(QStringLiteral("#CC2230"), 255), QColor(204, 34, 48, 255));
    EXPECT_EQ(Tools::GetColorFromHexa(QStringLiteral("#cc2230"), 128), QColor(204, 34, 48, 128));
    // The first character is not examined and what follows the seventh is ignored.
    EXPECT_EQ(Tools::GetColorFromHexa(QStringLiteral("X0A0B0CFF"), 10), QColor(10, 11, 12, 10));
    const QColor transparent(Qt::transparent);
    // Text that is too short or not hexadecimal gives the transparent colour instead of an error,
    // so a caller can't tell a bad text from a wanted transparent one.
    EXPECT_EQ(Tools::GetColorFromHexa(QStringLiteral("#CC"), 255), transparent);
    EXPECT_EQ(Tools::GetColorFromHexa(QString(), 255), transparent);
    EXPECT_EQ(Tools::GetColorFromHexa(QStringLiteral("#GG2230"), 255), transparent);
    // The length is right here and only the pair "+1" is wrong. A number parser that accepts a
    // sign would read it as 1, so this case requires that the characters themselves are checked.
    EXPECT_EQ(Tools::GetColorFromHexa(QStringLiteral("#+12230"), 255), transparent);
}

TEST(ToolsText, RemoveDiacritics)
{
    EXPECT_EQ(StringExtension::RemoveDiacritics(QStringLiteral("Hélène Müller-Çà")),
              QStringLiteral("Helene Muller-Ca"));
    EXPECT_EQ(StringExtension::RemoveDiacritics(QStringLiteral("Œuvre œ ß Ø")),
              QStringLiteral("Œuvre œ ß Ø")); // letters that do not decompose stay
    EXPECT_EQ(StringExtension::RemoveDiacritics(QString()), QString());
}

// Builds a real PNG in memory. Width and height differ, so a decoder that swapped them would fail
// the size check.
static QString PngBase64()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file extension from which Qt could
    // choose one. The buffer writes straight into png, which is therefore read only after the
    // save.
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

TEST(ToolsImage, FromBase64)
{
    const QImage image = Tools::ImageFromBase64(PngBase64());
    // An assertion that stops the test, since the size of a null image would say nothing useful.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_TRUE(Tools::ImageFromBase64(QStringLiteral("pas du base64 !")).isNull());
    EXPECT_TRUE(Tools::ImageFromBase64(QStringLiteral("aGVsbG8=")).isNull()); // not an image
    EXPECT_TRUE(Tools::ImageFromBase64(QString()).isNull());
}

// ---- PDF files -----------------------------------------------------------------------------

class PdfFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder is redirected before a test body runs, so CreateAndOpenPdfFile writes to
        // and clears the temporary folder only. The launcher is provided under its interface while
        // the fixture keeps the concrete object, which lets tests read the recorded files.
        ctx.UseDataFolder(folder.Path());
        ctx->Provide<ILauncher>(launcher);
    }
    void TearDown() override {}
    // A failed assertion in here leaves only this helper, not the calling test, which then goes on
    // without the file.
    void Touch(const QString& name, const QByteArray& content = "x")
    {
        QFile f(folder.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Lists plain files sorted by name, so the expected lists have to be written in that order.
    // Folders and hidden files are left out, and some tests below count on that.
    QStringList Files() const
    {
        QStringList names = QDir(folder.Path()).entryList(QDir::Files, QDir::Name);
        return names;
    }
    // Members are destroyed in reverse order of declaration: the context goes first and the folder
    // it points to goes last.
    TempFolder folder;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    TestContext ctx;
};

TEST_F(PdfFileTest, ReplacesEarlierFilesOfTheSameKindOnly)
{
    // Two of these names share both the "Devis" prefix and the .pdf extension of the new document,
    // and just those two must go. "Devis_old.pdf.bak" has the prefix but another ending, and
    // "Facture_F-1.pdf" has the ending but another prefix.
    for (const char* name : {"Devis_DV-0001.pdf", "Devis_DV-0002.pdf", "Facture_F-1.pdf", "Master.realm",
                             "Debug_05032025.txt", "ZiduvaZodadezi_05032025.txt", "Notes.pdf", "Devis_old.pdf.bak"})
        Touch(QString::fromLatin1(name));

    const QString path = Tools::CreateAndOpenPdfFile(QString::fromLatin1(QByteArray("%PDF-1.4 devis").toBase64()),
                                                     QStringLiteral("Devis_DV-0003"), QStringLiteral(".pdf"));

    EXPECT_EQ(path, QDir(folder.Path()).filePath(QStringLiteral("Devis_DV-0003.pdf")));
    EXPECT_EQ(Files(),
              QStringList({"Debug_05032025.txt", "Devis_DV-0003.pdf", "Devis_old.pdf.bak", "Facture_F-1.pdf",
                           "Master.realm", "Notes.pdf", "ZiduvaZodadezi_05032025.txt"}));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("%PDF-1.4 devis"));
    // The count is asserted first because the next line indexes the list.
    ASSERT_EQ(launcher->files.size(), 1u);
    EXPECT_EQ(launcher->files[0], path);
}

TEST_F(PdfFileTest, SameNameIsReplacedAndEmptyDocumentIsWritten)
{
    Touch(QStringLiteral("Facture_F-1.pdf"), "old");
    // An empty document is not an error: a file of zero bytes replaces the three bytes of "old".
    const QString path = Tools::CreateAndOpenPdfFile(QString(), QStringLiteral("Facture_F-1"), QStringLiteral(".pdf"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.size(), 0);
    EXPECT_EQ(Files(), QStringList({"Facture_F-1.pdf"}));
}

TEST_F(PdfFileTest, NameCannotLeaveTheFolder)
{
    // The parent folder is where "../x" would land if the name were used as a path.
    QDir parent(folder.Path());
    parent.cdUp();
    const QString path = Tools::CreateAndOpenPdfFile(QString::fromLatin1(QByteArray("pdf").toBase64()),
                                                     QStringLiteral("../x"), QStringLiteral(".pdf"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder.Path()).absoluteFilePath());
    // Two dots and a slash each become an underscore, so "../x" turns into "___x", while the dot
    // of the extension stays. In the same way the space and both slashes of "Z 05/03/2025" are
    // replaced further down.
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("___x.pdf"));
    EXPECT_FALSE(QFile::exists(parent.filePath(QStringLiteral("x.pdf"))));
    const QString other = Tools::CreateAndOpenPdfFile(QString::fromLatin1(QByteArray("pdf").toBase64()),
                                                      QStringLiteral("Z 05/03/2025"), QStringLiteral(".pdf"));
    EXPECT_EQ(QFileInfo(other).fileName(), QStringLiteral("Z_05_03_2025.pdf"));
}

TEST_F(PdfFileTest, LinkUnderTheNameIsReplacedNotWrittenThrough)
{
    TempFolder outside;
    const QString target = outside.File(QStringLiteral("elsewhere.pdf"));
    {
        // The block closes the file, so its content is on disk before the link is made and the
        // target is read back.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("outside");
    }
    ASSERT_TRUE(QFile::link(target, folder.File(QStringLiteral("Facture_F-2.pdf"))));

    const QString path = Tools::CreateAndOpenPdfFile(QString::fromLatin1(QByteArray("%PDF-1.4 facture").toBase64()),
                                                     QStringLiteral("Facture_F-2"), QStringLiteral(".pdf"));

    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Writing through the link would have changed this content. The folder listing that follows
    // also shows that no additional file was left beside the target.
    EXPECT_EQ(kept.readAll(), QByteArray("outside"));
    EXPECT_EQ(QDir(outside.Path()).entryList(QDir::Files), QStringList({"elsewhere.pdf"}));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("%PDF-1.4 facture"));
    EXPECT_EQ(Files(), QStringList({"Facture_F-2.pdf"}));
}

TEST_F(PdfFileTest, FailedWriteLeavesTheEarlierFiles)
{
    struct Case {
        const char* what;
        QString name;
        const char* message; // a part of the error's text
    };
    // Each case makes the write fail in another way: a name of over 5000 characters, and a name
    // already taken by a folder, which the test creates below as "Devis_DV-3.pdf".
    const Case cases[] = {
        {"name longer than the file system takes", QStringLiteral("Devis_") + QString(5000, u'A'), "trop long"},
        {"a folder under the name", QStringLiteral("Devis_DV-3"), "n'a pas pu être écrit"},
    };
    Touch(QStringLiteral("Devis_DV-0001.pdf"));
    Touch(QStringLiteral("Devis_DV-0002.pdf"));
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("Devis_DV-3.pdf")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Tools::CreateAndOpenPdfFile(QString::fromLatin1(QByteArray("%PDF").toBase64()), c.name,
                                        QStringLiteral(".pdf"));
            // Reaching this line means nothing was thrown. The failure is recorded without leaving
            // the loop, so the checks on the files still run.
            ADD_FAILURE() << "no error";
        } catch (const Tools::PdfFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(Files(), QStringList({"Devis_DV-0001.pdf", "Devis_DV-0002.pdf"}));
        // Files() leaves hidden files out, so the two lists are equal only if no hidden file
        // remains either.
        EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden), Files()) << "no temporary file left";
    }
    EXPECT_TRUE(launcher->files.empty());
}

TEST_F(PdfFileTest, FailuresThrowAndDeleteNothing)
{
    Touch(QStringLiteral("Devis_DV-0001.pdf"));
    // Three inputs are refused before anything is deleted or opened: content that is not base64,
    // an empty name, and an extension that contains path separators.
    EXPECT_THROW(
        Tools::CreateAndOpenPdfFile(QStringLiteral("***"), QStringLiteral("Devis_DV-2"), QStringLiteral(".pdf")),
        Tools::PdfFileError);
    EXPECT_THROW(Tools::CreateAndOpenPdfFile(QString(), QString(), QStringLiteral(".pdf")), Tools::PdfFileError);
    EXPECT_THROW(Tools::CreateAndOpenPdfFile(QString(), QStringLiteral("Devis_DV-2"), QStringLiteral("/../.pdf")),
                 Tools::PdfFileError);
    EXPECT_EQ(Files(), QStringList({"Devis_DV-0001.pdf"}));
    EXPECT_TRUE(launcher->files.empty());

    class RefusingLauncher : public RecordingLauncher {
    public:
        bool OpenFile(const QString&) override { return false; }
    };
    // Takes the place of the launcher from SetUp, so the write can succeed and only the opening
    // fails.
    ctx->Provide<ILauncher>(std::make_shared<RefusingLauncher>());
    EXPECT_THROW(Tools::CreateAndOpenPdfFile(QString(), QStringLiteral("Devis_DV-2"), QStringLiteral(".pdf")),
                 Tools::PdfFileError);
    // A file that could not be opened replaces nothing.
    EXPECT_TRUE(Files().contains(QStringLiteral("Devis_DV-0001.pdf")));
}
