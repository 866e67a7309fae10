// The register configuration against the stand-in server: the paged register download with its
// expanded lists through the $batch engine, the device binding, the reason-code download.
#include "BatchEngine.h"
#include "CashRegister.h"
#include "Config.h"
#include "DataProvider.h"
#include "FakeBc.h"
#include "Logs.h"
#include "ReasonCode.h"
#include "RecordHandlers.h"
#include "RecordingSyncLog.h"
#include "RegisterDataSync.h"
#include "RegisterSets.h"
#include "ServerTestSupport.h"
#include "ServiceSettings.h"
#include "StoreTestFixture.h"
#include "Telemetry.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>

using nlohmann::json;

namespace {

const char* kCompany = "c0c0c0c0-0000-4000-8000-000000000001";
const char* kReg1 = "11111111-1111-4111-8111-111111111111";
const char* kReg2 = "22222222-2222-4222-8222-222222222222";
const char* kDevice = "aaaaaaaa-0000-4000-8000-000000000001";

// Builds one register as the server would return it, with its four lists already nested. The ids
// are made from `code`, so "C1" gives c-C1, pm-C1, sp-C1, r1-C1 and r2-C1, and two registers never
// share a record key. The salesperson code "A" and the short password 480213 are the same for
// every register, so only the id and the register code tell two such salespeople apart.
json ServerRegister(const char* id, const std::string& code, const std::string& deviceId)
{
    // In the lists, the outer pair of braces makes the JSON array and the next one the object.
    // Dropping a level from a one-element list would turn it into a plain object.
    return {
        {"id", id},
        {"code", code},
        {"name", "Caisse " + code},
        {"deviceId", deviceId},
        {"currencySymbol", "€"},
        {"cashRegisterComments", {{{"id", "c-" + code}, {"comment", "Emballage cadeau"}, {"cashRegisterCode", code}}}},
        {"cashRegisterPaymentMethods",
         {{{"id", "pm-" + code},
           {"paymentMethodCode", "ESPECES"},
           {"description", "Espèces"},
           {"CashRegisterCode", code}}}},
        {"cashRegisterSalespeople",
         {{{"id", "sp-" + code},
           {"code", "A"},
           {"name", "Alice"},
           {"shortPassword", "480213"},
           {"cashRegisterCode", code}}}},
        {"cashRegisterSalespersonPermissions",
         {{{"id", "r1-" + code}, {"cashRegisterCode", code}, {"code", "A"}, {"permissionType", "Open Cash Register"}},
          {{"id", "r2-" + code}, {"cashRegisterCode", code}, {"code", "A"}, {"permissionType", "Create Quote"}}}}};
}

// Three reason codes give a full page and a partial one at a page size of 2, and two registers
// give two pages at a page size of 1. The paging tests rest on these counts.
json Fixture()
{
    json reasons = json::array();
    for (const char* code : {"GESTE", "ABIME", "FIDELE"}) reasons.push_back({{"code", code}, {"description", code}});
    // C1 comes without a device and C2 is bound to a device other than kDevice, so the binding
    // test has one register to win and one to be refused.
    return ServerFixture(
        "d0d0d0d0-0000-4000-8000-000000000001", kCompany,
        {{"cashRegisters",
          {{"key", "id"},
           {"navigation",
            {"cashRegisterComments", "cashRegisterPaymentMethods", "cashRegisterSalespeople",
             "cashRegisterSalespersonPermissions"}},
           {"value",
            {ServerRegister(kReg1, "C1", ""), ServerRegister(kReg2, "C2", "bbbbbbbb-0000-4000-8000-000000000009")}}}},
         {"reasonCodes", reasons}});
}

class RegisterServerTest : public StoreTest {
protected:
    // The order matters: the base class comes first because `ctx` is used below, the fixture is
    // loaded before the server starts, and ConnectToServer needs the started server because it
    // stores its addresses in the settings record.
    void SetUp() override
    {
        StoreTest::SetUp();
        server.LoadFixture(Fixture());
        fakebc::RegisterCashRegisterSets(server);
        server.Start();
        Config::UniqueDeviceId = kDevice;
        // The recorder is kept as a member so that a test can read back the events its failures
        // reported.
        ctx->Provide<TelemetryClient>(telemetry);
        ConnectToServer(*ctx, server, "5e5e5e5e-0000-4000-8000-000000000001", kCompany);
        RunTask(SalesPerson::LoadSignInSecret());
        db = ORCRealmConfig::realm();
    }
    // Releases the test's own hold on the database before the base class tears down. The
    // reason-code test has already stopped the server by then, so Stop runs a second time there.
    void TearDown() override
    {
        DisconnectFromServer(server);
        db.reset();
        StoreTest::TearDown();
    }
    // Sends a batch of one GET for the registers of kCompany and returns the engine's result. The
    // expanded names must match the fixture's navigation list. The batch is built anew on each
    // call while `handlers` is reused, so a test can download several times.
    bool DownloadRegisters()
    {
        BatchRequests batch;
        batch.Add(BatchRequest::CreateBatchRequest(
            "GET", OrvaneAPIs::cashRegisters,
            "?$expand=cashRegisterComments,cashRegisterPaymentMethods,cashRegisterSalespeople,cashRegisterSalespersonPermissions",
            kCompany));
        return RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, false, nullptr, 600));
    }
    fakebc::FakeBc server;
    BatchHandlers handlers = RecordHandlers();
    std::shared_ptr<RecordingTelemetryClient> telemetry = std::make_shared<RecordingTelemetryClient>();
    std::shared_ptr<Store::Database> db;
};

} // namespace

// Downloads twice with one register per page: the first run must store both pages, the second must
// neither duplicate records nor lose the selected register and salesperson.
TEST_F(RegisterServerTest, PagedDownloadKeepsEveryRegisterWithItsRightsAndTheSelection)
{
    server.SetPageSize(1); // on premises the pages after the first are read with single GETs
    ASSERT_TRUE(DownloadRegisters());
    ASSERT_EQ(db->All<CashRegister>().Count(), 2u);
    EXPECT_EQ(db->All<CashRegisterSalespersonPermission>().Count(), 4u); // both pages' rights
    EXPECT_EQ(db->All<PaymentMethod>().Count(), 2u);
    // The second register arrives on the second page, so this shows that a later page also links
    // its lists to its register.
    EXPECT_EQ(db->Find<CashRegister>(kReg2)->cashRegisterSalespeople.size(), 1u);

    CashRegister::Select(db->Find<CashRegister>(kReg1));
    SalesPerson::SetSelected("sp-C1");
    ASSERT_TRUE(DownloadRegisters());
    EXPECT_EQ(CashRegister::GetCashRegisterSelected()->Id, kReg1);
    EXPECT_EQ(SalesPerson::GetConnectedSalesPerson()->Id, "sp-C1");
    // Rests on the right r1-C1, which the second download has just delivered again.
    EXPECT_TRUE(SalesPerson::GetConnectedSalesPerson()->HasPermission(PermissionTypes::OpenCashRegister));
    EXPECT_EQ(db->All<CashRegisterSalespersonPermission>().Count(), 4u);
    // The code typed at sign-in must still find the person, although the stored Identifier checked
    // next does not hold it in clear.
    EXPECT_TRUE(RunTask(SalesPerson::GetPersonWithIdentifier("480213")));
    EXPECT_FALSE(db->Find<SalesPerson>("sp-C1")->Identifier.contains("480213"));

    // Every page of the two runs asked for the four lists.
    int expanded = 0;
    // The first page's request travels inside a $batch body and the second is a single GET with
    // its own parameters, hence the two separate checks. Two runs of one batch and one GET give 4.
    for (const auto& request : server.Requests()) {
        const std::string lists = "$expand=cashRegisterComments,cashRegisterPaymentMethods";
        if (request.body.find(lists) != std::string::npos) ++expanded;
        if (request.method == "GET" && request.params.count("$expand")
            && request.params.find("$expand")->second.starts_with("cashRegisterComments,cashRegisterPaymentMethods"))
            ++expanded;
    }
    EXPECT_EQ(expanded, 4);
}

TEST_F(RegisterServerTest, DeviceBindingSelectsTheRegisterOnlyWhenTheServerAccepts)
{
    ASSERT_TRUE(DownloadRegisters());
    auto popup = std::make_shared<RecordingProgressPopup>();
    // C1 has no device yet, so the server accepts. The call must then both change the server's
    // record and select the register at the till.
    EXPECT_TRUE(RunTask(CashRegisterSync::PatchCashRegisterDeviceId(kReg1, popup)));
    EXPECT_EQ(server.Find(kCompany, "cashRegisters", kReg1)->value("deviceId", ""), kDevice);
    ASSERT_TRUE(CashRegister::GetCashRegisterSelected());
    EXPECT_EQ(CashRegister::GetCashRegisterSelected()->Id, kReg1);
    EXPECT_EQ(popup->titles, (std::vector<QString>{"Téléchargement en cours"}));

    // Bound to another device: refused, the selection stays.
    EXPECT_FALSE(RunTask(CashRegisterSync::PatchCashRegisterDeviceId(kReg2)));
    EXPECT_EQ(CashRegister::GetCashRegisterSelected()->Id, kReg1);
    EXPECT_EQ(server.Find(kCompany, "cashRegisters", kReg2)->value("deviceId", ""),
              "bbbbbbbb-0000-4000-8000-000000000009");

    // A key that is not a GUID never reaches an address.
    server.ClearRequests();
    EXPECT_FALSE(RunTask(CashRegisterSync::PatchCashRegisterDeviceId("x)/cashRegisters(" + QString(kReg2))));
    EXPECT_TRUE(server.Requests().empty());

    // After the next download the register lists this device as bound to it.
    ASSERT_TRUE(DownloadRegisters());
    std::vector<QString> ids;
    // Both registers are in the store, but C2 still carries the other device's id and must be left
    // out of the list.
    for (const auto& r : CashRegister::GetCashRegisterList()) ids.push_back(r->Id);
    EXPECT_EQ(ids, std::vector<QString>{kReg1});
}

// Reads three codes in pages of two, repeats the read, then reads with the server stopped. A
// failed read must return its error in the result, report it to telemetry and leave the stored
// codes alone.
TEST_F(RegisterServerTest, ReasonCodesReadEveryPageAndReportAFailure)
{
    server.SetPageSize(2);
    auto settings = *ServiceSettings::GetServiceSettings();
    BaseResult result = RunTask(ReasonCodeSync::Read(settings, "r1"));
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(db->All<ReasonCode>().Count(), 3u);
    result = RunTask(ReasonCodeSync::Read(settings, "r2"));
    EXPECT_EQ(db->All<ReasonCode>().Count(), 3u); // the codes of the earlier run are gone

    // No event loop runs here to delete the finished network clients, and their open connections
    // would keep Stop waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.Stop();
    result = RunTask(ReasonCodeSync::Read(settings, "r3"));
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.error.isEmpty());
    // The request's own event, then the read's.
    ASSERT_FALSE(telemetry->events.empty());
    EXPECT_EQ(telemetry->events.back().Property("className"), "ReasonCode");
    EXPECT_EQ(telemetry->events.back().Property("functionName"), "Read");
    // The failed read must not have cleared the codes of the run before it.
    EXPECT_EQ(db->All<ReasonCode>().Count(), 3u);
}

TEST_F(RegisterServerTest, SampleCompanyRegistersDownloadWithUsableLayouts)
{
    const json sample = fakebc::FakeBc::SampleFixture();
    const std::string companyId = sample["companies"][0]["id"];
    server.LoadFixture(sample);
    // The sample replaces the fixture loaded in SetUp, so the server is given again the tenant,
    // path, user and password that ConnectToServer set the client up with. Otherwise the two sides
    // could disagree.
    fakebc::Credentials creds = server.GetCredentials();
    creds.onPremTenant = "default";
    creds.onPremPath = "/BC";
    creds.user = "DEMO";
    creds.password = "demo-password";
    server.SetCredentials(creds);
    auto master = ORCRealmConfig::MasterRealm();
    auto settings = ServiceSettings::GetServiceSettings();
    // The effective service is read from this stored record at each look-up, and the record still
    // names kCompany. It has to name the sample's company before the download.
    master->Write([&] { settings->Companyid = QString::fromStdString(companyId); });

    BatchRequests batch;
    // DownloadRegisters cannot serve here because it asks for kCompany.
    batch.Add(BatchRequest::CreateBatchRequest(
        "GET", OrvaneAPIs::cashRegisters,
        "?$expand=cashRegisterComments,cashRegisterPaymentMethods,cashRegisterSalespeople,cashRegisterSalespersonPermissions",
        QString::fromStdString(companyId)));
    ASSERT_TRUE(RunTask(BatchEngine::CutRequestsAndSend(std::move(batch), handlers, false, nullptr, 600)));
    const auto registers = db->All<CashRegister>().ToList();
    ASSERT_EQ(registers.size(), 2u);
    for (const auto& reg : registers) {
        for (const QString* layout : {&reg->receiptKeyLayout, &reg->postedReceiptKeyLayout, &reg->draftReceiptKeyLayout,
                                      &reg->printReceiptLayout}) {
            // With exceptions turned off, malformed text gives a discarded value, which is not an
            // object. A bad layout therefore fails the expectation with its register's code
            // instead of ending the test.
            const auto parsed = json::parse(layout->toStdString(), nullptr, false);
            EXPECT_TRUE(parsed.is_object()) << reg->Code.toStdString();
        }
        EXPECT_FALSE(reg->cashRegisterSalespeople.empty());
        EXPECT_FALSE(reg->cashRegisterSalespersonPermissions.empty());
    }
    CashRegister::Select(registers[0]);
    const auto admin = RunTask(SalesPerson::GetPersonWithIdentifier("482913"));
    ASSERT_TRUE(admin);
    EXPECT_TRUE(admin->HasPermission(PermissionTypes::PostZeroValueReceipt));
    EXPECT_TRUE(PaymentMethod::AnyCashDrawerModule());
    // The payment method found must belong to the register selected above, since the sample's
    // other register has methods of its own in the same store.
    EXPECT_EQ(PaymentMethod::GetPaymentWithCashDrawer()->CashRegisterCode, registers[0]->Code);
    EXPECT_EQ(db->All<PaymentMethod>()
                  .Where(Store::Field(&PaymentMethod::Module) == PaymentMethod::ModuleCaisseAPTcp)
                  .Count(),
              2u);
}

TEST_F(RegisterServerTest, SignInCodesNeverReachTheSynchronisationLog)
{
    // Takes the place of the log ConnectToServer provided, and is kept here so its entries can be
    // read. It must be in place before the first download.
    auto log = std::make_shared<RecordingSyncLog>();
    ctx->Provide<ISyncLog>(log);
    ASSERT_TRUE(DownloadRegisters());
    // A page that its handler refuses: nothing of it is stored.
    json broken = ServerRegister("33333333-3333-4333-8333-333333333333", "C3", "");
    // One member of the wrong kind makes the handler refuse the page. The record still carries
    // 480213, so the logged failure has a real chance to quote it.
    broken["autoLogoutDelay"] = "bientôt";
    server.SetEntitySet(kCompany, "cashRegisters", json::array({broken}), fakebc::posGroup, "id",
                        {"cashRegisterComments", "cashRegisterPaymentMethods", "cashRegisterSalespeople",
                         "cashRegisterSalespersonPermissions"});
    DownloadRegisters(); // the handler's failure is the engine's to report
    EXPECT_EQ(db->Find<CashRegister>("33333333-3333-4333-8333-333333333333"), nullptr);
    // Without this, the loop below would pass on an empty log.
    ASSERT_FALSE(log->entries.empty());
    for (const auto& entry : log->entries) {
        EXPECT_FALSE(entry.request.contains("480213"));
        // The response is optional. The message after << is evaluated only when the expectation
        // fails, and then the response is known to be present.
        EXPECT_FALSE(entry.response.value_or(QString()).contains("480213")) << entry.response->toStdString();
        EXPECT_FALSE(entry.exception.contains("480213"));
    }
}

TEST_F(RegisterServerTest, SignInCodesQuotedByFailuresReachNoLogNorTelemetry)
{
    // A paged read whose record fails on a member that carries a salesperson's code (in an
    // array, a number, an object): the failure's text quotes the value.
    const std::vector<std::pair<QString, json>> forms = {
        {"482913", json::array({{{"shortPassword", "482913"}}})},
        {"573024", json{{"shortPassword", 573024}}},
        {"684135", json{{"shortPassword", {{"code", "684135"}}}}},
    };
    // Turned on for the LogDebug call below and turned off again afterwards, because the setting
    // is shared by the whole process and would carry over into later tests.
    Config::_Debug = true;
    auto settings = *ServiceSettings::GetServiceSettings();
    // Each form has its own code, so a code found later tells which form let it through. The
    // object or array stands where the reason code's description should be text, which makes the
    // read fail.
    for (const auto& [code, form] : forms) {
        server.SetEntitySet(kCompany, "reasonCodes", json::array({{{"code", "GESTE"}, {"description", form}}}),
                            fakebc::posGroup, "code");
        EXPECT_FALSE(RunTask(ReasonCodeSync::Read(settings, "r1")).success);
    }
    // The same kind of failure written straight to the debug and error logs and to the
    // synchronisation log.
    std::exception_ptr failure;
    // The failure is caught once and kept as an exception pointer, so the same one can be handed
    // to the debug log, the error log and the synchronisation log. The assertion after it makes
    // sure something was thrown.
    try {
        SalesPerson salesperson;
        Store::FromJson(json{{"shortPassword", json::array({"795246"})}}, salesperson, SalesPerson::Class());
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    RunTask(Config::LogDebug("Test", {}, failure));
    const QString text = Config::ReadDeepException(failure);
    RunTask(ReportError(text, Logs::ErrorPrefix));
    Services::Get<ISyncLog>().CreateLog("GET reasonCodes", std::nullopt, text);
    Config::_Debug = false;

    QString written;
    // Gathers the .txt files under the test's folder, subfolders included, into one text, so the
    // search does not depend on which log file a line went to.
    for (QDirIterator it(folder.Path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.fileName().endsWith(".txt") && file.open(QIODevice::ReadOnly))
            written += QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(written.contains("Test called at"));   // the logs were written
    ASSERT_GE(telemetry->events.size(), forms.size()); // every read reported its failure
    // The cast holds because ConnectToServer provided a RecordingSyncLog. Providing another kind
    // of log in this test would make it invalid.
    const auto& log = static_cast<RecordingSyncLog&>(Services::Get<ISyncLog>());
    ASSERT_FALSE(log.entries.empty());
    // The three codes from the reads, then the one from the failure written directly.
    for (const QString& code : {QString("482913"), QString("573024"), QString("684135"), QString("795246")}) {
        EXPECT_FALSE(written.contains(code)) << code.toStdString();
        for (const auto& e : log.entries)
            EXPECT_FALSE(e.request.contains(code) || e.response.value_or("").contains(code)
                         || e.exception.contains(code))
                << code.toStdString();
        for (const auto& e : telemetry->events)
            for (const auto& [key, value] : e.properties)
                EXPECT_FALSE(value.contains(code)) << code.toStdString() << " in " << key.toStdString();
    }
}
