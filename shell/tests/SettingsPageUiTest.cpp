// The settings page on the offscreen platform with the window's dialog layer, driven through
// its objectNames: a copy button and the tenant's link, the last receipt number edited on the
// "Données" tab, a preference chosen in its list, and the printer picker with the stand-in
// receipt printer's address typed. Pictures of each section (and of the picker) at the three
// screen sizes go into the build folder.
#include "SettingsTestFixture.h"

#include "ContentFrame.h"
#include "PrinterSimulator.h"
#include "QmlDialogHost.h"
#include "QmlTestHelper.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// ShellTest's constructor has already provided a scripted IDialogHost. This class puts a real
// QmlDialogHost in its place, so dialogs open as popups inside the window and a test can find and
// click them. Its members are initialised before the constructor body runs, so host and frame
// already exist when they are provided.
class SettingsUiTest : public SettingsTest {
protected:
    SettingsUiTest()
    {
        ctx->Provide<QmlDialogHost>(host);
        ctx->Provide<IDialogHost>(host);
        // With() is called inside the factory rather than in the constructor, so the page's
        // collaborators and realms are collected when the page is made. Whatever a test stores
        // before Open() is therefore in place by then.
        frame->RegisterPage(Pages::SettingsPage, QUrl(QStringLiteral("qrc:/Till/Shell/SettingsPage.qml")),
                            [this](const std::any&) -> std::shared_ptr<QObject> {
                                auto with = With();
                                // Replaces the ScriptedPrinterPicker that With() fills in, because
                                // the network address test needs the dialog that "FindPrinter"
                                // opens.
                                with.printerPicker = std::make_shared<DialogPrinterPicker>();
                                return std::make_shared<SettingsPageVM>(with);
                            });
        ctx->Provide(frame);
        qml.Engine().addImportPath(QStringLiteral("qrc:/"));
    }
    ~SettingsUiTest() override
    {
        // The window goes first, while the engine, the frame and the dialog host it uses are still
        // alive; they are members and are destroyed only after this body. If Open() never ran,
        // window is null and the delete does nothing.
        delete window;
        qml.Settle(20);
        ctx->Provide<IDialogHost>(nullptr);
    }
    // Store the test's data before calling this, since it builds the page. The ASSERT macros only
    // return from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE; otherwise the test
    // would go on with a null window.
    void Open()
    {
        frame->Navigate(Pages::SettingsPage);
        window = qobject_cast<QQuickWindow*>(
            qml.Load(QUrl::fromLocalFile(TILL_SHELL_TEST_QML_DIR "/SetupTestWindow.qml"),
                     {{QStringLiteral("frame"), QVariant::fromValue(static_cast<QObject*>(frame.get()))}}));
        ASSERT_NE(window, nullptr);
        window->resize(1366, 768);
        // The page item can exist before it has been laid out. Waiting for a width above zero
        // keeps the first click from being aimed at an item without an area.
        ASSERT_TRUE(WaitUntil([&] {
            QQuickItem* page = Item("SettingsPage");
            return page != nullptr && page->width() > 0;
        }));
    }
    QQuickItem* Item(const QString& name) { return FindVisibleItem(window, name); }
    // The predicate stores each lookup in found, so a timeout simply returns null. Callers have to
    // check the result before reading a property from it.
    QQuickItem* WaitFor(const QString& name)
    {
        QQuickItem* found = nullptr;
        WaitUntil([&] { return (found = Item(name)) != nullptr; });
        return found;
    }
    bool Tap(const QString& name)
    {
        return Click(WaitFor(name), ClickWhen::Enabled);
    }
    // The keys go to the window and so reach whichever item has the focus: tap or click the field
    // first. toLatin1() turns a character outside Latin-1 into 0, so pass only Latin-1 text.
    void Type(const QString& text)
    {
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    void Pictures(const char* name) { qml.SavePictures(window, QStringLiteral(TILL_SHELL_TEST_OUTPUT_DIR), name); }
    SettingsPageVM* Page() const { return frame->CurrentPage<SettingsPageVM>(); }

    std::shared_ptr<QmlDialogHost> host = std::make_shared<QmlDialogHost>(nullptr);
    std::shared_ptr<ContentFrame> frame = std::make_shared<ContentFrame>();
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
};

// One window is used from the first section to the last, so each step starts from the state the
// previous one left. The service, register and log entry are stored before Open() because the
// expected texts come from them.
TEST_F(SettingsUiTest, EachSectionThroughItsControls)
{
    StoreService(true);
    AddRegister();
    BackgroundTaskLog::CreateLog({}, QString(), Config::LogSyncOK);
    ASSERT_NO_FATAL_FAILURE(Open());

    // Connection: a copy button and the tenant's link.
    ASSERT_NE(WaitFor("ConnectionSection"), nullptr);
    Pictures("settings-connection");
    ASSERT_TRUE(Tap("btnCopyTenant"));
    // The result of this wait is not checked: on a timeout the EXPECT below fails and prints the
    // value actually found. The later bare waits work the same way.
    WaitUntil([&] { return !clipboard->Text().isEmpty(); });
    EXPECT_EQ(clipboard->Text(), "a0000000-0000-4000-8000-000000000001");
    ASSERT_TRUE(Tap("Tenant"));
    WaitUntil([&] { return !launcher->urls.empty(); });
    ASSERT_EQ(launcher->urls.size(), 1u);
    EXPECT_EQ(launcher->urls[0].scheme(), "https");

    // Données: the last receipt number edited.
    ASSERT_TRUE(Tap("tabData"));
    ASSERT_NE(WaitFor("DataSection"), nullptr);
    EXPECT_EQ(Item("tbLastTicketNo")->property("text").toString(), "TK-0042");
    // Only the end of the text is compared, as the test does not fix what stands before the " - ".
    EXPECT_TRUE(Item("tbLastBkgSyncBehavior")->property("text").toString().endsWith(" - Synchronisation effectuée."));
    Pictures("settings-data");
    ASSERT_TRUE(Tap("btnEditLastReceiptNo"));
    QQuickItem* box = WaitFor("txtLastTicketNo");
    ASSERT_NE(box, nullptr);
    // The box holds only the digits: with the pattern "TK-####", the stored "TK-0042" is edited as
    // "0042".
    EXPECT_EQ(box->property("text").toString(), "0042");
    Pictures("settings-data-edit");
    // Emptied through the view model, then the box is awaited, which also shows that the field
    // follows EditedNo.
    Page()->Data()->SetEditedNo(QString());
    ASSERT_TRUE(WaitUntil([&] { return box->property("text").toString().isEmpty(); }));
    Click(box);
    // Selecting everything makes the typed digits replace what the box holds instead of being
    // inserted into it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    Type("50");
    ASSERT_TRUE(Tap("btnValidateLastReceiptNo"));
    // The typed 50 is padded to the four places of the pattern and gets its prefix back, giving
    // "TK-0050".
    WaitUntil([&] { return StoredLastReceiptNo() == "TK-0050"; });
    EXPECT_EQ(StoredLastReceiptNo(), "TK-0050");
    EXPECT_EQ(WaitFor("tbLastTicketNo")->property("text").toString(), "TK-0050");

    // Printer: the way of printing.
    ASSERT_TRUE(Tap("tabPrinter"));
    ASSERT_NE(WaitFor("PrinterSection"), nullptr);
    EXPECT_EQ(Item("txtCurrentTicketPrinter")->property("text").toString(), "Aucune imprimante associée");
    ASSERT_TRUE(Tap("rdbBluetooth"));
    WaitUntil([&] { return OtherSettings::GetOtherSettings()->PrintOnPOS == "ThermalPrinter"; });
    EXPECT_EQ(OtherSettings::GetOtherSettings()->PrintOnPOS, "ThermalPrinter");
    Pictures("settings-printer");

    // Preferences: an entry chosen in its list.
    ASSERT_TRUE(Tap("tabPreferences"));
    ASSERT_NE(WaitFor("PreferencesSection"), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !Item("tbCurrentVersion")->property("text").toString().isEmpty(); }));
    Pictures("settings-preferences");
    ASSERT_TRUE(Tap("cbAddLineBehaviour"));
    // The suffix is the entry's index in the opened list; choosing entry 0 turns GoHome on.
    ASSERT_TRUE(Tap("cbAddLineBehaviour_0"));
    WaitUntil([&] { return OtherSettings::GetOtherSettings()->GoHome; });
    EXPECT_TRUE(OtherSettings::GetOtherSettings()->GoHome);
    EXPECT_EQ(Item("btnDebug")->property("text").toString(), "Activer le mode déboguage");

    // A test channel refused: the list shows the stable channel again.
    ASSERT_TRUE(Tap("cbUpdateChannel"));
    ASSERT_TRUE(Tap("cbUpdateChannel_2"));
    ASSERT_TRUE(WaitUntil([&] { return FindOpenPopup(window, "confirmationDialog") != nullptr; }));
    Pictures("settings-channel-question");
    ASSERT_TRUE(Tap("closeButton"));
    ASSERT_TRUE(WaitUntil([&] { return OtherSettings::GetOtherSettings()->UpdateChannel == "Stable"; }));
    // The stored setting alone would not prove that the list moved back from entry 2, so its index
    // and text are read as well.
    EXPECT_EQ(Item("cbUpdateChannel")->property("currentIndex").toInt(), 0);
    EXPECT_EQ(Item("cbUpdateChannel")->property("currentText").toString(), "Stable");
    // Warnings are gathered over the whole run, so a QML error in any section visited fails the
    // test here even when the values were right.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

// Neither a service nor a register is stored, and no tab is tapped: the page must open on the data
// section by itself. Item() returning null means that no visible item has that name.
TEST_F(SettingsUiTest, ANewTillOpensOnTheRegisterChoice)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NE(WaitFor("DataSection"), nullptr);
    EXPECT_NE(Item("Warning"), nullptr);
    EXPECT_EQ(Item("CashRegisterBox"), nullptr);
    EXPECT_NE(Item("btnChooseCashRegister"), nullptr);
    Pictures("settings-new-till");
}

TEST_F(SettingsUiTest, APrinterFoundByItsNetworkAddress)
{
    auto printer = PrinterSim::PrinterSimulator::StartTcp();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Tap("tabPrinter"));
    ASSERT_TRUE(Tap("FindPrinter"));
    ASSERT_TRUE(WaitUntil([&] { return FindOpenPopup(window, "printerPickerDialog") != nullptr; }));
    Pictures("settings-printer-picker");
    ASSERT_TRUE(Tap("tbNetworkPrinter"));
    Type(QStringLiteral("127.0.0.1:%1").arg(printer->Port()));
    ASSERT_TRUE(Tap("btnPickNetworkPrinter"));
    const QString uri = QStringLiteral("tcp://127.0.0.1:%1").arg(printer->Port());
    ASSERT_TRUE(WaitUntil([&] { return OtherSettings::GetOtherSettings()->POSTicketPrinterId == uri; }));
    // The printer id can be stored while the page is still busy, so the label and the claimed
    // printer are read only once Busy() is false.
    ASSERT_TRUE(WaitUntil([&] { return !Page()->Printer()->Busy(); }));
    EXPECT_EQ(Item("txtCurrentTicketPrinter")->property("text").toString(),
              QStringLiteral("Imprimante ticket : 127.0.0.1:%1").arg(printer->Port()));
    EXPECT_EQ(ConfigPrinting::Shared().ClaimedPrinter, nullptr);
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

} // namespace
