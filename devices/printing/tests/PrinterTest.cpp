// The receipt printers against the stand-in printer (tools/printer-sim) on loopback TCP and on
// pseudo-terminals, and the print-dialog path rendered into PDF files, on a real store file.
#include "ConfigPrinting.h"
#include "DialogPrinting.h"
#include "EscPosPrintingProvider.h"
#include "PosPrinter.h"
#include "PrintReceiptFactory.h"
#include "PrinterSimulator.h"

#include "CashRegister.h"
#include "CashRegisterEntries.h"
#include "CashRegisterReceiptHeader.h"
#include "Contact.h"
#include "EscPos.h"
#include "Item.h"
#include "PaymentMethod.h"
#include "Preferences.h"
#include "RcptLayoutTransform.h"
#include "RecordSupport.h"
#include "StoreTestFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QPrinter>
#include <QTcpServer>
#include <QTimeZone>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <iostream>

using PrinterSim::PrinterSimulator;
using PrinterSim::PrinterState;
using PrinterSim::TranscriptEntry;
using Outcome = PrintFinishedEventArgs::Outcome;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The window's notifications and dialogs, scripted: the answers of the questions in order
// ("Non" when none is left).
class ScriptedPrintingUi : public IPrintingUi {
public:
    // Recorded instead of shown, so a test can compare the exact list of messages. An empty list
    // proves that no notification was raised.
    void ShowError(const QString& message) override { errors.push_back(message); }
    // The parameters are taken by value because this is a coroutine: copies live in its frame,
    // while references could dangle once the caller's strings are gone.
    QCoro::Task<bool> CheckYesNo(QString message, QString title) override
    {
        questions.push_back(message);
        titles.push_back(title);
        // The hook runs before the answer is taken from the queue, so a test can note the moment
        // of the question relative to other events.
        if (onQuestion) onQuestion();
        bool answer = false;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    std::vector<QString> errors, questions, titles;
    std::deque<bool> answers;
    std::function<void()> onQuestion;
};

// Throws instead of returning an empty string, so a missing file stops the test at its cause and
// not at a later comparison. The bytes are decoded as UTF-8.
QString ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

// Without a style the line keeps an empty optional, which leaves the choice of font to the
// printing path. The dialog path then uses size 10, not bold.
std::shared_ptr<const ReceiptPrintLine> Text(const QString& text, std::optional<PrintStyle> style = std::nullopt)
{
    auto line = std::make_shared<ReceiptPrintLine>();
    line->Type = PrintTicketLineContentTypes::Text;
    line->Value = text;
    line->Style = std::move(style);
    return line;
}

std::shared_ptr<const ReceiptPrintLine> Image(const QImage& image)
{
    auto line = std::make_shared<ReceiptPrintLine>();
    line->Type = PrintTicketLineContentTypes::Image;
    line->Value = image;
    return line;
}

// A shop's logo: a black frame with a bar, on a transparent ground.
QImage Logo(int width, int height)
{
    // An alpha channel is needed for the transparent ground. The fill also matters because a new
    // QImage holds uninitialised pixels.
    QImage logo(width, height, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    // The pen is 4 wide and centred on the rectangle's edge. With the rectangle inset by 2, the
    // stroke covers 0 to 4 on the left and top and ends at the image's border on the right and
    // bottom, so nothing is clipped.
    painter.setPen(QPen(Qt::black, 4));
    painter.drawRect(2, 2, width - 4, height - 4);
    painter.fillRect(width / 4, height / 2 - 3, width / 2, 6, Qt::black);
    return logo;
}

// Size 14 and bold are checked on the dialog path. The point-of-service path prints the same lines
// without using them.
const PrintStyle kTitle{QStringLiteral("title"), 14, true};

// A receipt with the French letters, "œ" and "€", and a logo.
ReceiptPrintLines FrenchReceipt()
{
    // The image comes first and the five texts follow in the order of kFrenchTexts. The two lists
    // must be changed together, because the first test compares them entry by entry.
    return {Image(Logo(120, 40)),
            Text(QStringLiteral("LA BOUTIQUE DU MARCHÉ"), kTitle),
            Text(QStringLiteral("Bûche de Noël      1   32,50 €")),
            Text(QStringLiteral("Œufs frais ×6      2    3,90 €")),
            Text(QStringLiteral("Crème brûlée, thé à l'orange, maïs")),
            Text(QStringLiteral("Total TTC             40,30 €"), kTitle)};
}

// What a real printer puts on paper for FrenchReceipt.
const std::vector<std::string> kFrenchTexts = {"LA BOUTIQUE DU MARCHÉ", "Bûche de Noël      1   32,50 €",
                                               "Œufs frais ×6      2    3,90 €", "Crème brûlée, thé à l'orange, maïs",
                                               "Total TTC             40,30 €"};

// Turns transcript entries into short strings such as "feed 5" or "cut full", so that a whole
// print can be compared as one list and a mismatch is readable.
std::vector<std::string> Described(const std::vector<TranscriptEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.Describe());
    return out;
}

// Keeps the text entries in transcript order and drops images, feeds and cuts, for tests that care
// about the words and not about the paper handling.
std::vector<std::string> Texts(const std::vector<TranscriptEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& entry : entries)
        if (entry.kind == TranscriptEntry::Kind::Text) out.push_back(entry.text);
    return out;
}

// The counterpart of Texts() on the input side: what a receipt asks to print, images left out.
// Comparing the two shows that no text was lost, changed or moved.
std::vector<std::string> ReceiptTexts(const ReceiptPrintLines& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line->Type == PrintTicketLineContentTypes::Text) out.push_back(line->GetValueAsText().toStdString());
    return out;
}

// The print dialog of the tests: the user picks a PDF file, or cancels.
QCoro::Task<bool> ChoosePdf(QPrinter* printer, QString path, bool accept)
{
    // The file is chosen even when the answer is a refusal, so a cancelled print that painted
    // anyway would leave a PDF behind, and the cancellation test would notice it.
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    co_return accept;
}

// Counts page objects by searching the raw file. The conversions through UTF-8 and Latin-1 spoil
// binary streams, but the ASCII marker that is searched for survives them.
int PdfPageCount(const QString& path)
{
    const QByteArray pdf = ReadFile(path).toLatin1();
    int pages = 0;
    // The marker is 11 characters long, so the character at offset 11 tells a page from the page
    // tree. "/Type /Pages" has an "s" there and is skipped, otherwise a one-page file would count
    // as two.
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        if (pdf.mid(at + 11, 1) != "s") ++pages;
    return pages;
}

// Joins a store with one selected register, the scripted questions and the scripted print dialog.
// A test stores a printer with UsePrinter(), prints with Print(), then looks at the simulator's
// transcript, the recorded dialogs and the end events.
class PrinterTest : public StoreTest {
public:
    void SetUp() override
    {
        // The same object stays reachable as the member ui, so a test can queue answers before a
        // print and read the messages afterwards.
        ctx->Provide<IPrintingUi>(ui);
        // The print dialog: the user picks a PDF file (or cancels).
        ctx->Provide(std::make_shared<DialogPrinting::PrintTargetDialog>([this](QPrinter* printer) {
            // The lambda reads pdfPath and cancelDialog when the dialog is opened, not here, so a
            // test may still set cancelDialog after SetUp.
            ++dialogsShown;
            return ChoosePdf(printer, pdfPath, !cancelDialog);
        }));
        // These timeouts are shared configuration and not a property of one printer, so they are
        // set before a test loads its printer.
        ConfigPrinting::Shared().timeouts = PosPrinterTimeouts{1000, 400, 5000};
        // The register is marked as selected and carries the receipt layout. Its default contact
        // number must match the No of the contact added below, not that contact's Id.
        db->Write([&] {
            auto reg = std::make_shared<CashRegister>();
            reg->Id = QStringLiteral("r1");
            reg->Code = QStringLiteral("C1");
            reg->IsSelect = true;
            reg->printReceiptLayout = SampleCompanyLayout();
            reg->defaultContactNo = QStringLiteral("COMPTOIR");
            db->Add(reg);
            auto walkIn = std::make_shared<Contact>();
            walkIn->Id = QStringLiteral("c0");
            walkIn->No = QStringLiteral("COMPTOIR");
            db->Add(walkIn);
        });
    }

    // The layout of the sample company's first register, with its logo in front.
    static QString SampleCompanyLayout()
    {
        // SAMPLE_COMPANY is a path defined by the build. The file is read at run time, so a change
        // of the sample layout also changes what these tests print.
        const auto company = nlohmann::json::parse(ReadFile(QStringLiteral(SAMPLE_COMPANY)).toStdString());
        for (const auto& [id, sets] : company.at("entitySets").items()) {
            (void)id;
            // The first entity set that holds this key wins. Its printReceiptLayout value is a
            // string which itself contains JSON, hence the second parse. The ordered variant keeps
            // the layout's keys in their original order when it is dumped again.
            if (!sets.contains("ziduvazodadezi")) continue;
            auto layout = nlohmann::ordered_json::parse(sets.at("ziduvazodadezi")
                                                            .at("cashRegisters")
                                                            .at("value")
                                                            .at(0)
                                                            .at("printReceiptLayout")
                                                            .get<std::string>());
            // The logo is encoded as PNG in memory and stored as base64, since JSON cannot carry
            // raw bytes.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            Logo(160, 48).save(&buffer, "PNG");
            nlohmann::ordered_json logo = nlohmann::ordered_json::object();
            logo["value"] = png.toBase64().toStdString();
            logo["contentType"] = "image/*";
            // This is a reference into the layout, so the insertion changes the document that is
            // dumped below. The logo goes to the front of the first section, which is why a
            // printed sample receipt starts with an image.
            auto& lines = layout["sections"][0]["template"];
            lines.insert(lines.begin(), logo);
            return QString::fromStdString(layout.dump());
        }
        throw std::runtime_error("the sample company has no register");
    }

    // Stores the printer's URI as the till's printer and brings it up.
    void UsePrinter(const QString& uri)
    {
        // The settings are changed inside a write and loaded afterwards. LoadPrintSettings works
        // from what is stored, so running it first would bring up the previous printer or none.
        auto settings = OtherSettings::GetOtherSettings();
        db->Write([&] {
            settings->POSTicketPrinterId = uri;
            settings->PrintOnPOS = QStringLiteral("ThermalPrinter");
        });
        RunTask(ConfigPrinting::LoadPrintSettings());
    }

    // Prints on a new provider of `type`; the end events it raised are kept in `ended`.
    PrintFinishedEventArgs Print(const ReceiptPrintLines& lines, PrinterTypes type = PrinterTypes::ThermalPrinter)
    {
        // The handler is connected before the print starts, so an end event raised early is not
        // missed. The events add up over several calls in a test, and a size of 1 therefore means
        // exactly one end for one print.
        auto provider = PrintReceiptFactory::Create(type);
        QObject::connect(provider.get(), &PrintingProvider::printEndedTask,
                         [this](const PrintFinishedEventArgs& args) { ended.push_back(args); });
        return RunTask(provider->PrintAsync(lines));
    }

    // Gives null when there is no fallback provider or when it is of another type, so callers
    // check the result before they use it.
    std::shared_ptr<DefaultPrintingProvider> Fallback() const
    {
        return std::dynamic_pointer_cast<DefaultPrintingProvider>(ConfigPrinting::Shared().FallbackProvider);
    }

    std::shared_ptr<ScriptedPrintingUi> ui = std::make_shared<ScriptedPrintingUi>();
    std::shared_ptr<Store::Database> db = ORCRealmConfig::realm();
    // The file lies in the fixture's folder and is not created here. It exists after a test when
    // something was really printed through the dialog.
    QString pdfPath = folder.File(QStringLiteral("receipt.pdf"));
    bool cancelDialog = false;
    int dialogsShown = 0;
    std::vector<PrintFinishedEventArgs> ended;
};

// ---- the point-of-service path ----

TEST_F(PrinterTest, PrintsAFrenchReceiptWithItsLogoTheFeedAndTheCut)
{
    // The simulator is started first because the URI needs the port it was given. The feed=5 in
    // the query reappears as "feed 5" in the expected transcript.
    auto sim = PrinterSimulator::StartTcp();
    UsePrinter(QStringLiteral("tcp://127.0.0.1:%1?feed=5").arg(sim->Port()));

    const auto result = Print(FrenchReceipt());

    EXPECT_TRUE(result.Printed());
    // The print can end before the simulator has read all the bytes from the socket, so the test
    // waits for the cut, the last thing sent, before it compares the transcript.
    ASSERT_TRUE(
        sim->WaitFor([](const auto& e) { return !e.empty() && e.back().kind == TranscriptEntry::Kind::Cut; }, 3000));
    std::vector<std::string> expected = {"image 120x40 centre"};
    for (const auto& text : kFrenchTexts) expected.push_back("text \"" + text + "\"");
    expected.push_back("feed 5");
    expected.push_back("cut full");
    EXPECT_THAT(Described(sim->Entries()), ElementsAreArray(expected));
    // Styles are the printer's own on this path; nothing else was shown.
    EXPECT_TRUE(ui->errors.empty());
    EXPECT_TRUE(ui->questions.empty());
    ASSERT_EQ(ended.size(), 1u);
    // The claim must be gone once the print has ended, or the next print would find the printer
    // held.
    EXPECT_EQ(ConfigPrinting::Shared().ClaimedPrinter, nullptr);
}

// One printer address and what it must do after the last text. The scheme is left empty for the
// TCP case, where it is not read.
struct SettingsCase {
    const char* name;
    bool tcp;
    const char* scheme; // for a pseudo-terminal: "usb" or "serial"
    const char* query;
    std::vector<std::string> tail; // what follows the last text line
};

// Runs the same one-line print against several addresses, so that a difference between the
// transcripts can come from the address alone.
class PrinterSettings : public PrinterTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(PrinterSettings, FeedAndCutFollowThePrinter)
{
    const auto& c = GetParam();
    auto sim = c.tcp ? PrinterSimulator::StartTcp() : PrinterSimulator::StartSerial();
    const QString uri = c.tcp
        ? QStringLiteral("tcp://127.0.0.1:%1").arg(sim->Port())
        : QStringLiteral("%1:%2").arg(QString::fromUtf8(c.scheme), QString::fromStdString(sim->DevicePath()));
    UsePrinter(uri + QString::fromUtf8(c.query));

    ASSERT_TRUE(Print({Text(QStringLiteral("Merci de votre visite"))}).Printed());

    // Waits for the exact number of entries: the one text line plus the tail, so 3 for the network
    // defaults and 2 for the other cases. A fixed final entry would not do, because the last entry
    // may be a feed or a cut.
    ASSERT_TRUE(sim->WaitFor([&](const auto& e) { return e.size() == 1 + c.tail.size(); }, 3000));
    std::vector<std::string> expected = {"text \"Merci de votre visite\""};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_THAT(Described(sim->Entries()), ElementsAreArray(expected));
}

// Without a query the printer feeds 4 lines and cuts. With cut=0 the feed stays and the cut goes;
// with feed=0 no feed entry appears at all, rather than a "feed 0".
INSTANTIATE_TEST_SUITE_P(
    Printers, PrinterSettings,
    ::testing::Values(SettingsCase{"NetworkDefaults", true, "", "", {"feed 4", "cut full"}},
                      SettingsCase{"SerialWithoutCutter", false, "serial", "?feed=2&cut=0", {"feed 2"}},
                      SettingsCase{"UsbCutterAtTheLine", false, "usb", "?feed=0", {"cut full"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A printer that cannot take the job, with the notifications expected before the question. The
// start function is called within the test, so a simulator is running only while its case runs.
struct RefusalCase {
    const char* name;
    std::function<std::unique_ptr<PrinterSimulator>()> start; // null: nothing listens
    std::vector<QString> errors;
    bool printsSomething = false;
};

// The cases differ in how the print fails. The question, the failed outcome, the single end event
// and the released claim must be the same for all of them.
class PrinterRefusals : public PrinterTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PrinterRefusals, ShowTheErrorThenAskAndNonEndsThePrint)
{
    auto sim = GetParam().start ? GetParam().start() : nullptr;
    QString uri;
    if (!sim) {
        // Listening without a port number lets the system pick a free one. The server is destroyed
        // at the end of this block, which closes the port, so the connection made later is
        // refused.
        QTcpServer closed; // a port on which nothing listens any more
        closed.listen(QHostAddress::LocalHost);
        uri = QStringLiteral("tcp://127.0.0.1:%1").arg(closed.serverPort());
    } else if (sim->Port()) {
        // A port of 0 marks a simulator on a pseudo-terminal, which is addressed by its device
        // path in the next branch.
        uri = QStringLiteral("tcp://127.0.0.1:%1").arg(sim->Port());
    } else {
        uri = QStringLiteral("serial:%1").arg(QString::fromStdString(sim->DevicePath()));
    }
    UsePrinter(uri);
    ui->answers = {false};

    const auto result = Print(FrenchReceipt());

    // The list covers start-up and print together, since UsePrinter already tried to bring the
    // printer up. One message in it means that start-up did not notify the user a second time.
    EXPECT_EQ(ui->errors, GetParam().errors);
    EXPECT_THAT(ui->questions, ElementsAre(PosFallbackQuestion));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_EQ(ConfigPrinting::Shared().ClaimedPrinter, nullptr);
    if (sim) {
        // Entries must be present exactly when the case expects them: a job that fails midway has
        // put something on paper, while a printer refused beforehand must have received nothing to
        // print.
        EXPECT_EQ(sim->Entries().empty(), !GetParam().printsSomething);
    }
}

// The failures fall into three groups. A printer that is reached but not ready gives the enable
// message, an address that does not answer gives the claim message, and a job that breaks off
// gives no message, just the question.
INSTANTIATE_TEST_SUITE_P(
    Printers, PrinterRefusals,
    ::testing::Values(
        RefusalCase{"SwitchedOffOnTheSerialLine",
                    [] { return PrinterSimulator::StartSerial(PrinterState{false, false, 0}); },
                    {PosEnableFailedMessage}},
        RefusalCase{"SwitchedOffBehindThePrintServer",
                    [] { return PrinterSimulator::StartTcp(PrinterState{false, false, 0}); }, {PosEnableFailedMessage}},
        RefusalCase{"OutOfPaper", [] { return PrinterSimulator::StartSerial(PrinterState{true, true, 0}); },
                    {PosEnableFailedMessage}},
        RefusalCase{"NothingListens", nullptr, {PosClaimFailedMessage}},
        // The job fails: no notification, the question.
        RefusalCase{"PaperRunsOutDuringTheJob",
                    [] { return PrinterSimulator::StartTcp(PrinterState{true, false, 0, 3}); }, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer "Oui" hands the same receipt to the fallback provider. The caller still sees one
// print: one end event and the outcome of the dialog path, not the earlier failure.
TEST_F(PrinterTest, SwitchedOffPrinterAndOuiPrintsTheSameLinesThroughTheDialog)
{
    auto sim = PrinterSimulator::StartSerial(PrinterState{false, false, 0});
    UsePrinter(QStringLiteral("serial:%1").arg(QString::fromStdString(sim->DevicePath())));
    ui->answers = {true};
    const auto receipt = FrenchReceipt();

    const auto result = Print(receipt);

    EXPECT_THAT(ui->errors, ElementsAre(PosEnableFailedMessage));
    EXPECT_THAT(ui->questions, ElementsAre(PosFallbackQuestion));
    EXPECT_TRUE(result.Printed());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(dialogsShown, 1);
    const auto fallback = Fallback();
    ASSERT_NE(fallback, nullptr);
    // The preview pages are walked in order and lines with an image are left out, which gives a
    // list comparable with ReceiptTexts(). For this receipt that is five texts out of six lines.
    std::vector<std::string> printed;
    for (const auto& page : fallback->printPreviewPages)
        for (const auto& line : page.lines)
            if (line.image.isNull()) printed.push_back(line.text.toStdString());
    EXPECT_EQ(printed, ReceiptTexts(receipt));
    EXPECT_EQ(PdfPageCount(pdfPath), 1);
    // The fallback's end detached its print plumbing; the printer is not held.
    EXPECT_FALSE(fallback->IsRegistered());
    EXPECT_EQ(ConfigPrinting::Shared().ClaimedPrinter, nullptr);
}

// Two providers compete for one claim. The second must not wait for the first or disturb it: it
// asks, ends as failed, and the first job still completes.
TEST_F(PrinterTest, SecondPrintWhileTheFirstHoldsThePrinterAsksAtOnce)
{
    // A printer slow to answer: the first job holds the claim for a while.
    auto sim = PrinterSimulator::StartTcp(PrinterState{true, false, 300});
    UsePrinter(QStringLiteral("tcp://127.0.0.1:%1").arg(sim->Port()));
    std::vector<std::string> order;
    auto first = PrintReceiptFactory::Create(PrinterTypes::ThermalPrinter);
    QObject::connect(first.get(), &PrintingProvider::printEndedTask, [&](const PrintFinishedEventArgs& args) {
        order.push_back(args.Printed() ? "first printed" : "first failed");
    });
    // Print starts the job without waiting for its end, unlike PrintAsync under RunTask. The wait
    // that follows makes sure the first job holds the claim; without it the second print could
    // take the printer first.
    first->Print({Text(QStringLiteral("Premier ticket"))});
    ASSERT_TRUE(WaitUntil([&] { return ConfigPrinting::Shared().ClaimedPrinter != nullptr; }, 3000));
    ui->onQuestion = [&] { order.push_back("question"); };

    // No answer is queued, so the question is answered with "Non" and the second print fails. Its
    // own end event goes to ended, not to order, so order gets three entries in all.
    const auto second = Print({Text(QStringLiteral("Second ticket"))});
    order.push_back("second ended");

    EXPECT_EQ(second.outcome, Outcome::Failed);
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 3; }, 5000));
    EXPECT_THAT(order, ElementsAre("question", "second ended", "first printed"));
    EXPECT_THAT(Texts(sim->Entries()), ElementsAre("Premier ticket"));
    // A printer held by another print of the same program is not reported as an error. The user
    // gets the question alone.
    EXPECT_TRUE(ui->errors.empty());
    EXPECT_EQ(ConfigPrinting::Shared().ClaimedPrinter, nullptr);
}

// The status query shows that start-up really talks to the printer, and the empty transcript shows
// that this check puts nothing on paper.
TEST_F(PrinterTest, StartUpChecksTheStoredPrinterOnceAndReleasesIt)
{
    auto sim = PrinterSimulator::StartTcp();
    UsePrinter(QStringLiteral("tcp://127.0.0.1:%1?feed=3").arg(sim->Port()));
    EXPECT_EQ(sim->StatusQueries(), 1);
    const auto& state = ConfigPrinting::Shared();
    ASSERT_NE(state.Printer, nullptr);
    EXPECT_EQ(state.Printer->Device().LinesToPaperCut, 3);
    EXPECT_EQ(state.ClaimedPrinter, nullptr);
    // Loading again with the same stored address must keep the printer already checked, so the
    // count of status queries stays at 1.
    RunTask(ConfigPrinting::LoadPrintSettings());
    EXPECT_EQ(sim->StatusQueries(), 1);
    EXPECT_TRUE(sim->Entries().empty());
}

// With no printer stored there is nothing to claim and nothing to report, so the print goes
// straight to the question. The empty answer queue makes the reply "Non".
TEST_F(PrinterTest, WithoutAStoredPrinterThePrintAsksAtOnce)
{
    RunTask(ConfigPrinting::LoadPrintSettings());
    EXPECT_EQ(ConfigPrinting::Shared().Printer, nullptr);
    const auto result = Print(FrenchReceipt());
    EXPECT_TRUE(ui->errors.empty());
    EXPECT_THAT(ui->questions, ElementsAre(PosFallbackQuestion));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(PrinterTest, APrinterStoredAfterTheStartIsUsedByTheNextPrint)
{
    RunTask(ConfigPrinting::LoadPrintSettings()); // the start, without a printer
    auto sim = PrinterSimulator::StartTcp();
    auto settings = OtherSettings::GetOtherSettings();
    // Written directly and not through UsePrinter(), because that would load the settings again.
    // Here the print itself has to notice the newly stored address.
    db->Write([&] {
        settings->POSTicketPrinterId = QStringLiteral("tcp://127.0.0.1:%1").arg(sim->Port());
        settings->PrintOnPOS = QStringLiteral("ThermalPrinter");
    });
    const auto result = Print(FrenchReceipt());
    EXPECT_EQ(result.outcome, Outcome::Printed);
    EXPECT_TRUE(ui->questions.empty());
    EXPECT_FALSE(sim->Entries().empty());
    EXPECT_EQ(ConfigPrinting::Shared().ClaimedPrinter, nullptr);
}

TEST(EscPosText, KeepsLayoutTextFromSendingCommandsAndReplacesWhatThePageLacks)
{
    // A layout text cannot reset the printer, open the drawer or cut: control bytes are dropped.
    const QString text = QStringLiteral("A\x1b@B\x1bp\x00\x19"
                                        "\xfa\x1dV\x00"
                                        "C\n");
    // Dropping a control byte leaves the printable characters that followed it, so "@", "p" and
    // "V" stay as plain letters. The byte 0xfa is the letter "ú" and is kept, as is the line feed.
    EXPECT_EQ(EscPos::EncodeText(text),
              QByteArray("A@Bp\xfa"
                         "VC\n"));
    // Code page 1252 has "€" at 0x80 and "œ" at 0x9c. It lacks "Ő", which falls back to its base
    // letter "O", and the arrow, which has no such letter and becomes "?".
    EXPECT_EQ(EscPos::EncodeText(QStringLiteral("Ő→€œ")), QByteArray("O?\x80\x9c"));
}

// An image whose rows, read as bytes, are printer commands: a drawer kick, a cut and a line of
// text, from its second row on.
QImage ImageOfCommands(int height)
{
    // With a width of 8 and one bit per pixel, a row is exactly one byte. Colour 1 is black, so a
    // set bit becomes a printed dot.
    QImage image(8, height, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    const QByteArray commands("\x1bp\x00\x19\xfa\x1dV\x00FORGED\n", 15);
    // Row 0 stays blank and row y takes byte y - 1, highest bit leftmost. The first byte, 0x1b or
    // binary 00011011, blackens columns 3, 4, 6 and 7 of row 1.
    for (int y = 1; y <= commands.size() && y < height; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, (static_cast<uint8_t>(commands[y - 1]) >> (7 - x)) & 1);
    return image;
}

// Covers three image rules in one job: an image too high is left out without failing the print,
// one wider than the paper is scaled down, and a high one is sent in bands of at most 256 rows.
TEST_F(PrinterTest, AnImageReachesThePrinterAsImageOnlyScaledAndInBands)
{
    // With cut=0 the job ends with the feed, which is therefore the entry to wait for.
    auto sim = PrinterSimulator::StartTcp();
    UsePrinter(QStringLiteral("tcp://127.0.0.1:%1?cut=0").arg(sim->Port()));
    // Its height does not fit the command's 16-bit field; a wide one is scaled to the paper.
    const auto result = Print({Image(ImageOfCommands(65537)), Image(Logo(1152, 700)), Image(ImageOfCommands(300)),
                               Text(QStringLiteral("FIN"))});
    EXPECT_TRUE(result.Printed());
    ASSERT_TRUE(sim->WaitFor(
        [](const auto& e) { return !e.empty() && e.back().kind == TranscriptEntry::Kind::Feed; }, 3000))
        << ::testing::PrintToString(Described(sim->Entries()));
    // The 65537-row image leaves no entry; cut to 16 bits its height would read as 1, and the
    // remaining rows would no longer count as image data. The logo of 1152x700 is halved to
    // 576x350 and sent as 256 + 94 rows. The 300 rows of the last image become 256 + 44.
    EXPECT_THAT(Described(sim->Entries()),
                ElementsAre("image 576x256 centre", "image 576x94 centre", "image 8x256 centre",
                            "image 8x44 centre", "text \"FIN\"", ::testing::StartsWith("feed")));
}

// A plain space is required and not "?", the replacement for characters the page lacks. Otherwise
// an amount such as 1 199,00 would print with a question mark inside it.
TEST(EscPosText, SpacesOfEveryKindPrintAsSpaces)
{
    // The French group separator of Qt's locale data is the narrow no-break space, which code
    // page 1252 lacks; the others are what typed or downloaded text may hold.
    for (const char16_t space : {u'\u00A0', u'\u202F', u'\u2009', u'\u2008', u'\u200A', u'\u2007', u'\u3000'})
        EXPECT_EQ(EscPos::EncodeText(QStringLiteral("1") + QChar(space) + QStringLiteral("199,00 €")),
                  QByteArray("1 199,00 \x80"))
            << std::hex << int(space);
}

// FromId either returns a complete device or throws PosPrinterUriError. The first part checks the
// fields and their defaults, the second the addresses that must be turned down.
TEST(PosPrinterDevice, ChecksTheAddressBeforeUse)
{
    const auto usb = PosPrinterDevice::FromId(QStringLiteral("usb:/dev/usb/lp0"));
    EXPECT_EQ(usb.kind, PosPrinterDevice::Kind::Usb);
    EXPECT_EQ(usb.path, QStringLiteral("/dev/usb/lp0"));
    const auto serial = PosPrinterDevice::FromId(QStringLiteral("serial:/dev/ttyUSB0?feed=3&cut=0"));
    EXPECT_EQ(serial.kind, PosPrinterDevice::Kind::Serial);
    EXPECT_EQ(serial.LinesToPaperCut, 3);
    EXPECT_FALSE(serial.CanCutPaper);
    const auto tcp = PosPrinterDevice::FromId(QStringLiteral("tcp://imprimante-caisse.local"));
    EXPECT_EQ(tcp.host, QStringLiteral("imprimante-caisse.local"));
    // No port was given, so this is the default. The bracketed IPv6 address below shows that an
    // explicit port is still found after a host that contains colons itself.
    EXPECT_EQ(tcp.port, 9100);
    EXPECT_TRUE(tcp.CanCutPaper);
    EXPECT_EQ(PosPrinterDevice::FromId(QStringLiteral("tcp://[::1]:9101")).port, 9101);
    for (const char* accepted : {"usb:/dev/lp1", "serial:/dev/ttyACM0", "serial:/dev/pts/4",
                                 "serial:/dev/serial/by-id/usb-Epson_TM-T20-if00-port0"})
        EXPECT_NO_THROW(PosPrinterDevice::FromId(QString::fromUtf8(accepted))) << accepted;

    // Besides malformed addresses, the list holds well-formed ones with a value out of range
    // (feed=99), an unknown option (color) or a value other than 0 or 1 (cut=yes). The last path
    // starts in an accepted folder but climbs out of it with "..".
    for (const char* refused : {"", "tcp://", "tcp://127.0.0.1:0", "tcp://mauvais_nom:9100", "tcp://user@10.0.0.5:9100",
                                "tcp://10.0.0.5/x", "usb:/dev/../etc/passwd", "usb:/etc/passwd", "usb:/dev/usb/lp0%00",
                                "serial:/dev/tty USB0", "usb://host/dev/usb/lp0", "lpt:/dev/lp0",
                                "tcp://10.0.0.5?feed=99", "tcp://10.0.0.5?color=1", "serial:/dev/ttyS0?cut=yes",
                                // device paths that are no printer: the till's own descriptors, a disk, memory
                                "usb:/dev/fd/7", "serial:/dev/stdout", "usb:/dev/sda", "serial:/dev/mem",
                                "usb:/dev/shm/x", "serial:/dev/serial/by-id/a/../../../fd/7"})
        EXPECT_THROW(PosPrinterDevice::FromId(QString::fromUtf8(refused)), PosPrinterUriError) << refused;
}

TEST_F(PrinterTest, AStoredIdThatIsNoPrinterAddressFailsTheStartUp)
{
    auto settings = OtherSettings::GetOtherSettings();
    // UsePrinter() is not used because it also loads the settings, and here the loading is the
    // call expected to throw. The address is stored unchecked, so the check has to happen on
    // loading.
    db->Write([&] { settings->POSTicketPrinterId = QStringLiteral("usb:/dev/../etc/shadow"); });
    EXPECT_THROW(RunTask(ConfigPrinting::LoadPrintSettings()), PosPrinterUriError);
    EXPECT_EQ(ConfigPrinting::Shared().Printer, nullptr);
}

// ---- the print-dialog path ----

TEST_F(PrinterTest, DialogPathLaysOutThePaperWidthTheFontAndPages)
{
    // Three lines are followed by 150 numbered ones, 153 in all. That is more than one page holds,
    // so the page breaks are exercised too.
    ReceiptPrintLines receipt = {Text(QStringLiteral("LA BOUTIQUE DU MARCHÉ"), kTitle), Image(Logo(300, 90)),
                                 Text(QStringLiteral("Sans style"))};
    for (int i = 0; i < 150; ++i) receipt.push_back(Text(QStringLiteral("Ligne %1      1,00 €").arg(i)));
    auto provider = std::make_shared<DefaultPrintingProvider>();
    QObject::connect(provider.get(), &PrintingProvider::printEndedTask,
                     [this](const PrintFinishedEventArgs& args) { ended.push_back(args); });

    const auto result = RunTask(provider->PrintAsync(receipt));

    ASSERT_TRUE(result.Printed());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(dialogsShown, 1);
    const auto& pages = provider->printPreviewPages;
    // An assertion that stops the test, because the checks below index into the first page. The
    // number of preview pages must also match the pages in the PDF.
    ASSERT_GT(pages.size(), 1u);
    EXPECT_EQ(PdfPageCount(pdfPath), int(pages.size()));
    // The sample layout's paper is 80 mm: a column 304 wide, 20 from the left and the top.
    const auto& title = pages[0].lines[0];
    EXPECT_DOUBLE_EQ(title.rect.left(), 20);
    EXPECT_DOUBLE_EQ(title.rect.top(), 20);
    EXPECT_DOUBLE_EQ(title.rect.width(), 304);
    EXPECT_TRUE(QFontInfo(title.font).fixedPitch());
    EXPECT_EQ(title.font.pixelSize(), 14);
    EXPECT_TRUE(title.font.bold());
    // 300 pixels wide: shown 100 wide, centred in the column.
    const auto& logo = pages[0].lines[1];
    EXPECT_DOUBLE_EQ(logo.rect.width(), 100);
    EXPECT_DOUBLE_EQ(logo.rect.height(), 30);
    // The column's left edge plus half of the free width: 20 + 204 / 2 = 122. The height follows
    // the same scale as the width, from 300x90 to 100x30.
    EXPECT_DOUBLE_EQ(logo.rect.left(), 20 + (304 - 100) / 2.0);
    EXPECT_EQ(pages[0].lines[2].font.pixelSize(), 10);
    EXPECT_FALSE(pages[0].lines[2].font.bold());
    // Each page starts at the top margin; every line is printed once, in order.
    int next = 0;
    // The line numbers run on across page breaks, from 0 up to 152. A line that was skipped,
    // repeated or moved at a break would upset the sequence, and the final count would show lines
    // missing at the end.
    for (const auto& page : pages) {
        EXPECT_DOUBLE_EQ(page.lines.front().rect.top(), 20);
        for (const auto& line : page.lines) EXPECT_EQ(line.line, next++);
    }
    EXPECT_EQ(next, int(receipt.size()));
}

TEST_F(PrinterTest, CancelledPrintDialogStillEndsThePrint)
{
    // The ink printer goes straight to the print dialog, with no printer stored and no question
    // asked. Cancelling is its own outcome, distinct from a failure, and must still raise the end
    // event once.
    cancelDialog = true;
    const auto result = Print(FrenchReceipt(), PrinterTypes::InkPrinter);
    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].outcome, Outcome::Cancelled);
    EXPECT_FALSE(QFile::exists(pdfPath));
}

// This provider has no device to hold, so claiming and releasing are programming errors, reported
// as std::logic_error. Availability does not depend on a device, hence true even for a null one.
TEST(DialogProvider, ClaimsNoPrinter)
{
    DefaultPrintingProvider provider;
    EXPECT_THROW(RunTask(provider.ClaimAndEnable()), std::logic_error);
    EXPECT_THROW(provider.ReleaseClaimedPrinter(), std::logic_error);
    EXPECT_TRUE(provider.IsPrinterAvailable(nullptr));
}

// ---- a receipt of the sample company on the stand-in printer ----

class SampleCompanyReceipt : public PrinterTest {
public:
    // Returns the object that the store gives back from Add, not the one built here, so that the
    // lines of a ticket refer to the stored item.
    std::shared_ptr<Item> AddItem(const char* no, const QString& description)
    {
        auto item = std::make_shared<Item>();
        item->Id = NewGuid();
        item->No = no;
        item->Description = description;
        item->AllowInvoiceDisc = true;
        db->Write([&] { item = db->Add(item); });
        return item;
    }
    // Adds a line to a ticket that is being edited. The callers run it inside a write, and they
    // call UpdateAmounts() after the last line so that the totals include them all.
    void Line(CashRegisterReceiptHeader& ticket, const std::shared_ptr<Item>& item, double quantity, double unitPrice,
              double vat)
    {
        auto line = std::dynamic_pointer_cast<CashRegisterReceiptLine>(ticket.CreateLine());
        // Numbers go up in steps of 10000 and are taken from the lines already on the ticket:
        // 10000 for the first, 20000 for the second. The number must be set before the line is
        // added, as the count changes then.
        line->LineNo = (int(ticket.Lines.size()) + 1) * 10000;
        line->Type = ReceiptLineTypeTexts::Item;
        line->Item = item;
        line->Quantity = quantity;
        line->UnitPrice = unitPrice;
        line->VATPourcentage = vat;
        ticket.AddReceiptLine(line);
    }
};

TEST_F(SampleCompanyReceipt, PrintsOnTheStandInAndKeepsThePictureOfTheRoll)
{
    // A fixed clock keeps the dates in the test independent of the day it runs.
    ctx.UseManualTime(QDateTime(QDate(2026, 12, 24), QTime(11, 42, 5)));
    ctx->Provide(std::make_shared<SignedInSalesperson>([] { return std::optional<QString>(QStringLiteral("S1")); }));
    db->Write([&] {
        auto cash = std::make_shared<PaymentMethod>();
        cash->Id = NewGuid();
        // The payment entry further down refers to this method by its code, and CashRegisterCode
        // must match the code of the register made in SetUp. A change in one place needs the
        // other.
        cash->Code = QStringLiteral("ESP");
        cash->Libelle = QStringLiteral("Espèces");
        cash->CashRegisterCode = QStringLiteral("C1");
        db->Add(cash);
    });
    auto buche = AddItem("1001", QStringLiteral("Bûche de Noël pralinée"));
    auto oeufs = AddItem("1002", QStringLiteral("Œufs frais de la ferme ×6"));
    auto the = AddItem("1003", QStringLiteral("Thé vert à la menthe"));
    auto ticket = CashRegisterReceiptHeader::Create(true);
    db->Write([&] {
        ticket->No = QStringLiteral("T2026-000187");
        ticket->SalespersonCode = QStringLiteral("S1");
        ticket->Validated = true;
        ticket->PostingDateTime = QDateTime(QDate(2026, 12, 24), QTime(10, 41), QTimeZone::utc());
        Line(*ticket, buche, 1, 27.08, 5.5);
        Line(*ticket, oeufs, 2, 3.25, 5.5);
        Line(*ticket, the, 1, 5.0, 20);
    });
    ticket->UpdateAmounts();
    db->Write([&] {
        auto entry = std::make_shared<CashRegisterEntries>();
        entry->Id = NewGuid();
        // The ticket's number links the payment to the ticket, so the number has to be set before
        // this entry is made.
        entry->receiptNo = ticket->No;
        entry->Amount = 40;
        entry->EntryType = QStringLiteral("Payment");
        entry->Payment_Method_Code = QStringLiteral("ESP");
        db->Add(entry);
    });
    ReceiptPrintLines receipt;
    // The transform returns lines by value, while providers take shared pointers to constant
    // lines. Each line is moved into its own pointer, which leaves the transform's result empty of
    // content but also unused.
    for (auto& line : RcptLayoutTransform().Transform(*ticket))
        receipt.push_back(std::make_shared<ReceiptPrintLine>(std::move(line)));

    auto sim = PrinterSimulator::StartTcp();
    UsePrinter(QStringLiteral("tcp://127.0.0.1:%1").arg(sim->Port()));
    ASSERT_TRUE(Print(receipt).Printed());
    ASSERT_TRUE(
        sim->WaitFor([](const auto& e) { return !e.empty() && e.back().kind == TranscriptEntry::Kind::Cut; }, 3000));

    const auto entries = sim->Entries();
    // This is the logo that SampleCompanyLayout() puts in front, unscaled because 160 is narrower
    // than the paper. It shows that the image survived the way through the layout's base64 text.
    EXPECT_EQ(entries.front().Describe(), "image 160x48 centre");
    EXPECT_EQ(Texts(entries), ReceiptTexts(receipt));
    EXPECT_THAT(Texts(entries), ::testing::Contains(::testing::HasSubstr("Bûche de Noël")));
    // The folder may not exist on a first run, and mkpath succeeds when it already does. The
    // picture is kept after the test, and its path is printed so that it can be looked at.
    QDir().mkpath(QStringLiteral(PRINTER_TEST_OUTPUT));
    const QString roll = QStringLiteral(PRINTER_TEST_OUTPUT) + QStringLiteral("/sample-company-receipt.png");
    ASSERT_TRUE(sim->SaveRoll(roll));
    std::cout << "paper roll: " << roll.toStdString() << "\n" << sim->Transcript();
}

// A receipt of more than a thousand euros, on a register and by a salesperson of the sample
// company: the amounts print with plain spaces between their thousands, the codes in full and
// the date with its slashes.
TEST_F(SampleCompanyReceipt, AThousandEurosTheCodesAndTheDatePrintInFull)
{
    ctx.UseManualTime(QDateTime(QDate(2026, 12, 28), QTime(14, 6, 0)));
    ctx->Provide(std::make_shared<SignedInSalesperson>([] { return std::optional<QString>(QStringLiteral("ADM")); }));
    // Changes the register made in SetUp from "C1" to a code of eight characters, long enough to
    // show whether the layout cuts it.
    db->Write([&] { CashRegister::GetCashRegisterSelected()->Code = QStringLiteral("CAISSE01"); });
    auto velo = AddItem("1004", QStringLiteral("Vélo de ville"));
    auto ticket = CashRegisterReceiptHeader::Create(true);
    db->Write([&] {
        ticket->No = QStringLiteral("C01-000042");
        ticket->SalespersonCode = QStringLiteral("ADM");
        ticket->Validated = true;
        // The ticket is posted at 14:05 while the clock stands at 14:06. The expected "14:05" thus
        // proves that the posting time is printed, not the current time.
        ticket->PostingDateTime = QDateTime(QDate(2026, 12, 28), QTime(14, 5), QTimeZone("Europe/Paris"));
        Line(*ticket, velo, 1, 1199, 0);
    });
    ticket->UpdateAmounts();
    ReceiptPrintLines receipt;
    for (auto& line : RcptLayoutTransform().Transform(*ticket))
        receipt.push_back(std::make_shared<ReceiptPrintLine>(std::move(line)));

    auto sim = PrinterSimulator::StartTcp();
    UsePrinter(QStringLiteral("tcp://127.0.0.1:%1").arg(sim->Port()));
    ASSERT_TRUE(Print(receipt).Printed());
    ASSERT_TRUE(
        sim->WaitFor([](const auto& e) { return !e.empty() && e.back().kind == TranscriptEntry::Kind::Cut; }, 3000));

    std::vector<std::string> texts; // as printed, without the spaces that end a padded column
    // For a line made of spaces alone the search gives npos, and npos + 1 wraps to 0, so the whole
    // text is erased and an empty string is kept. Otherwise the erase starts just after the last
    // visible character.
    for (auto text : Texts(sim->Entries())) texts.push_back(text.erase(text.find_last_not_of(' ') + 1));
    using ::testing::Contains;
    EXPECT_THAT(texts, Contains("Caisse CAISSE01   Vendeur ADM"));
    EXPECT_THAT(texts, Contains("Le 28/12/2026 à 14:05"));
    // The amounts stand in padded columns, so the comparison also fixes the widths: a group
    // separator that printed as more than one character would shift the rest of the line.
    EXPECT_THAT(texts, Contains("Vélo de ville          1 1 199,00 1 199,00"));
    EXPECT_THAT(texts, Contains("TOTAL TTC                 1 199,00"));
    EXPECT_THAT(texts, Contains("TVA  0,00% base   1 199,00 TVA      0,00"));
    // A "?" is what the encoder prints for a character the page lacks. The sample receipt has none
    // of its own here, so finding one means that a letter or a separator was lost.
    for (const auto& text : texts) EXPECT_EQ(text.find('?'), std::string::npos) << text;
}

} // namespace
