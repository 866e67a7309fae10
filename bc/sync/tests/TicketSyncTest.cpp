// The e-mail request of a ticket against the stand-in server: one PATCH of the receipt with the
// request and the device, a refused key, a failure reported by the batch engine.
#include "TicketSync.h"
#include "Config.h"
#include "FakeBc.h"
#include "ServerTestSupport.h"
#include "StoreTestFixture.h"
#include "TestSupport.h"

using nlohmann::json;

namespace {

const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000001";
const char* kReceipt = "33333333-3333-4333-8333-333333333333";
const char* kDevice = "aaaaaaaa-0000-4000-8000-000000000001";

class TicketSyncTest : public StoreTest {
protected:
    void SetUp() override
    {
        server.LoadFixture(
            ServerFixture("d0d0d0d0-0000-4000-8000-000000000001", kCompany,
                          {{"receipts", {{"key", "id"}, {"value", {{{"id", kReceipt}, {"no", "T000001"}}}}}}}));
        server.Start();
        Config::UniqueDeviceId = kDevice;
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000001", kCompany);
    }
    void TearDown() override { DisconnectFromServer(server); }
    fakebc::FakeBc server;
};

} // namespace

TEST_F(TicketSyncTest, TheEmailRequestPatchesTheReceiptWithTheDevice)
{
    using namespace CashRegisterReceiptHeaderSync;
    EXPECT_TRUE(RunTask(SendByEmailRequest(kReceipt, SendByEmailCodes::invoice)));
    const auto stored = server.Find(kCompany, "receipts", kReceipt);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("sendByEmail", ""), "invoice");
    EXPECT_EQ(stored->value("deviceId", ""), kDevice);

    // A key that is not a GUID never reaches an address; the refusal is reported.
    auto& ui = static_cast<RecordingBatchUi&>(Services::Get<IBatchUi>());
    server.ClearRequests();
    EXPECT_FALSE(RunTask(SendByEmailRequest(QStringLiteral("x)/receipts(") + kReceipt, SendByEmailCodes::receipt)));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(ui.displayedErrors, 1);

    // A receipt the server does not know: the engine reports it, interactively.
    EXPECT_FALSE(RunTask(SendByEmailRequest("44444444-4444-4444-8444-444444444444", SendByEmailCodes::receipt)));
    EXPECT_EQ(ui.displayedErrors, 2);
}
