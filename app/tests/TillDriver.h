#pragma once
// Drives the assembled till as a salesperson does: the real main window over the composition root
// (AssembleTill), against the stand-in Business Central server on loopback. A fixture derives from
// TillDriver, fills `server` with its company in its constructor, then calls Launch(). It finds
// and clicks the window's items by objectName, each lookup waiting until the item is shown; types
// on the keyboard; saves pictures into the build folder; and gives State(), what the test saw, for
// a failure's message. The flows every end-to-end test begins with are named steps, each failing
// its test with a message that says which step did not happen (the caller checks
// HasFatalFailure()).

#include "AssembledTill.h"
#include "CashRegisterReceiptHeader.h"
#include "ContentFrame.h"
#include "FakeBc.h"
#include "PrinterSimulator.h"
#include "QmlTestHelper.h"
#include "RecordingTaskRegistry.h"
#include "TerminalSimulator.h"
#include "TestContext.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CashRegisterSession;
class QQuickItem;
class QQuickWindow;

// The sign-in code of the sample company's salesperson with every right at both registers.
inline constexpr const char* kSampleCode = "482913";

// The window size of the end-to-end tests: TILL_TEST_WINDOW_SIZE ("1920x1080"), else 1366 x 768.
QSize TestWindowSize();

class TillDriver : public ::testing::Test {
protected:
    TillDriver() = default;
    ~TillDriver() override;

    // The till started as main() starts it, with the server (filled by the fixture) started, and
    // its main window loaded at `size`; `printer` is the device the installation proposes (as the
    // demo start does), if any.
    void Launch(QSize size = QSize(1366, 768), const QString& printer = {});

    // --- The window ---
    // The item named `name` shown anywhere in the window, its dialogs' overlay included; null when
    // there is none.
    QQuickItem* Find(const QString& name) const;
    // The same, waited for up to `ms`.
    QQuickItem* WaitFor(const QString& name, int ms = 10000) const;
    // The item named `name` shown in the window's dialogs (not in its notification banners).
    QQuickItem* InDialogs(const QString& name) const;
    // The content of the open popup `name`, waited for; null when it does not open.
    QQuickItem* Popup(const QString& name) const;
    // The `text` of the item named `name`, waited for; empty when it does not show.
    QString Text(const QString& name) const;
    // The key of the order screen's grid titled `title`, waited for.
    QQuickItem* Key(const QString& title) const;
    // A click once the item is shown, enabled and in place (an item that a view rebuilds may go at
    // any moment: the click follows it with a guarded pointer), then the events it posted. What it
    // starts is waited for by the caller.
    bool Click(QQuickItem* item);
    bool Click(const QString& name) { return Click(WaitFor(name)); }
    // The keypad's keys for `digits` ("12,5": the comma key too).
    bool Tap(const QString& digits);
    // Keys typed on the keyboard into the item that has the focus.
    void Type(const QString& text);
    bool TypeInto(const QString& box, const QString& text);
    // A question of the dialog layer (a count outside the recommended fund) answered "Oui" until
    // `done`; the first question is pictured as `picture` when one is named.
    bool ConfirmUntil(const std::function<bool()>& done, const QString& picture = {});

    // --- What the till shows ---
    QString Page() const;
    bool NoDialogOpen() const;
    CashRegisterSession* Session() const;
    std::shared_ptr<CashRegisterReceiptHeader> Ticket() const { return CashRegisterReceiptHeader::CurrentTicket(); }
    std::size_t TicketLines() const;

    // --- The server ---
    std::string CompanyId() const;
    std::set<std::string> ServerReceiptIds() const;
    // The tickets the stand-in server holds, for a failure's message.
    std::string ServerReceipts() const;

    // --- Pictures and failures ---
    // No QML warning and no failure reported during the test.
    void ExpectACleanRun() const;
    // A picture of the window as the salesperson sees it now, as "prefix-step-WxH.png".
    void Picture(const QString& step);
    // What the test saw when a step did not happen: the page, the warnings, the failures reported,
    // the open dialogs; the window is saved as "prefix-failure.png".
    std::string State() const;

    // --- The shared flows ---
    // The set-up page: the stand-in server on premises (multi-tenant, the DEMO user), its company
    // chosen; ends on the settings page.
    void SetUpService();
    // The first register of the settings page's choice (CAISSE01); ends with no dialog open.
    void ChooseRegister();
    // The sample code on the sign-in page's keypad; ends on the register's session page.
    void SignIn();
    // From the session page that follows the sign-in: a session left open on an earlier day is
    // closed first (the dashboard follows, whose button opens the register again, without signing
    // out and in), then the register is opened with the counted `fund`; ends on the page that
    // follows, the register open, with no dialog open.
    void OpenRegister(const QString& fund);
    // From the first start to the register opened with 150 €: the four steps above.
    void OpenTheRegister();
    // A new ticket from the ticket list; ends on the order screen.
    void NewTicket();
    // From the first start to a new ticket on the order screen: OpenTheRegister(), NewTicket().
    void OpenANewTicket();
    // On the order screen: the coffee of the drinks' keys added to the ticket, then back to the
    // main keys.
    void AddACoffee();

    TestContext ctx; // first: installed before, and removed after, the rest
    std::shared_ptr<RecordingTaskRegistry> tasks = std::make_shared<RecordingTaskRegistry>();
    fakebc::FakeBc server;
    std::vector<QString> failures; // what the till reported through the failure handlers
    QmlTestHelper qml;
    QQuickWindow* window = nullptr;
    QString pictures = QStringLiteral("till"); // the pictures' name prefix ("sale": "sale-01-setup-1366x768.png")
    // Whether the shared flows save a picture of each of their steps.
    bool stepPictures = false;

private:
    void StepPicture(const QString& step);
};

// The sample company as the stand-in program serves it: contacts, items, prices, documents and
// loyalty.
nlohmann::json SampleCompany();
// Every entity set of the sample company's sale on `server`: contacts, registers, documents,
// loyalty and the custom actions.
void RegisterSampleSets(fakebc::FakeBc& server);
// The sample company for a sale: the registers allow the sample's customer discount groups, the
// card method points at the terminal on `terminalPort`.
nlohmann::json SaleCompany(uint16_t terminalPort);

// A till with the shop's devices: the card terminal simulator and the receipt printer simulator
// on loopback, over the sale company with every entity set its sale reaches.
class TillWithDevices : public TillDriver {
protected:
    explicit TillWithDevices(const QString& picturePrefix);

    std::unique_ptr<TerminalSimulator> terminal = TerminalSimulator::StartTcp(TerminalScript::ShopTerminal());
    std::unique_ptr<PrinterSim::PrinterSimulator> printer = PrinterSim::PrinterSimulator::StartTcp();
};
