#include "BcTestServer.h"
#include "TestContext.h"

#include "BcErrors.h"
#include "DataProvider.h"

#include <QDir>
#include <QTextStream>

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

const char* kTokenPath = "/dir-id/oauth2/v2.0/token";

std::vector<ReceivedRequest> TokenRequests(const ScriptedServer& server)
{
    std::vector<ReceivedRequest> r;
    for (const auto& q : server.Requests())
        if (q.path.find("/oauth2/v2.0/token") != std::string::npos) r.push_back(q);
    return r;
}

QString AllDebugLines(const QString& folder)
{
    QString text;
    for (const auto& name : QDir(folder).entryList({QStringLiteral("Debug_*.txt")})) {
        QFile f(QDir(folder).filePath(name));
        f.open(QIODevice::ReadOnly);
        text += QString::fromUtf8(f.readAll());
    }
    return text;
}

QString Authorization(bool firstCall, const ServiceConnection& service)
{
    return RunTask(DataProvider::GetAuthorizationValue(firstCall, service));
}

} // namespace

TEST(SignIn, BasicCredentialsForOnPremisesWithTenantEvenForTheCompanyList)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    env.credentials->secrets["aaaaaaaa-0000-0000-0000-000000000002"] = "pâss:word";
    const auto service = OnPremService(server);
    const QString expected = "Basic " + QString::fromLatin1(QString("caisse:pâss:word").toUtf8().toBase64());
    EXPECT_EQ(Authorization(true, service), expected);
    EXPECT_EQ(Authorization(false, service), expected);
    RunTask(DataProvider::CreateAndSendRequestAsync(OrvaneAPIs::companies, APIVersions::V1,
                                                    BCApplications::ziduvazodadezi, "GET", service, "", "", 5));
    EXPECT_EQ(server.Requests().back().Header("Authorization"), expected.toStdString());
    EXPECT_TRUE(TokenRequests(server).empty());
    EXPECT_EQ(env.signIn->interactiveCalls, 0);
}

TEST(SignIn, ServiceToServiceTokenRequestAndCache)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 27), QTime(9, 0)));
    env.ctx->Provide<IClock>(clock);
    auto onpremNoTenant = OnPremService(server, "");
    onpremNoTenant.MicrosoftAzureID = "dir-id";

    EXPECT_EQ(Authorization(false, onpremNoTenant), "Bearer s2s-token");
    auto tokens = TokenRequests(server);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].path, kTokenPath);
    EXPECT_EQ(tokens[0].method, "POST");
    EXPECT_FALSE(tokens[0].HasHeader("Authorization"));
    EXPECT_EQ(tokens[0].Header("Accept-Language"), "fr-FR");
    EXPECT_EQ(tokens[0].body.substr(0, 29), "grant_type=client_credentials");
    httplib::Params form;
    httplib::detail::parse_query_text(tokens[0].body, form);
    EXPECT_EQ(form.find("client_id")->second, "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(form.find("client_secret")->second, "s3cr3t+&=value-of-forty-characters-xxxxx");
    EXPECT_EQ(form.find("scope")->second, "https://api.businesscentral.dynamics.com/.default");
    EXPECT_EQ(Config::S2SToken, "s2s-token");

    // expires_in 3599: reused for 2999 s, then asked again.
    clock->Advance(2998 * 1000LL);
    EXPECT_EQ(Authorization(false, onpremNoTenant), "Bearer s2s-token");
    EXPECT_EQ(TokenRequests(server).size(), 1u);
    EXPECT_EQ(Config::S2SToken, "s2s-token");
    clock->Advance(2 * 1000LL);
    Authorization(false, onpremNoTenant);
    EXPECT_EQ(TokenRequests(server).size(), 2u);

    // expires_in 600 or less: never reused.
    server.OnToken([](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"token_type":"Bearer","expires_in":600,"access_token":"short"})", "application/json");
    });
    clock->Advance(3600 * 1000LL);
    EXPECT_EQ(Authorization(false, onpremNoTenant), "Bearer short");
    EXPECT_EQ(Authorization(false, onpremNoTenant), "Bearer short");
    EXPECT_EQ(TokenRequests(server).size(), 4u);
}

TEST(SignIn, PausesBetweenTriesAreAwaitedAndEndWithTheServiceToServiceMessage)
{
    struct Case {
        const char* name;
        bool withSecret;
        int status; // of the token endpoint; 0: no token request expected
        size_t expectedRequests;
    };
    const Case cases[] = {
        {"no secret", false, 0, 0},
        {"unavailable endpoint", true, 503, 4},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        BcTestEnvironment env(server, c.withSecret);
        env.ctx->Provide(std::make_shared<BcTiming>(BcTiming{100, 2000, 8000, 20}));
        auto timers = std::make_shared<ManualTimerFactory>();
        env.ctx->Provide<ITimerFactory>(timers);
        server.OnToken([status = c.status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content("<html>Service Unavailable</html>", "text/html");
        });
        try {
            RunWithManualTimers(DataProvider::GetAuthorizationValue(false, CloudService(server)), *timers);
            ADD_FAILURE() << c.name;
        } catch (const AuthenticationException& e) {
            EXPECT_EQ(e.Message(), Config::S2SException) << c.name;
        }
        EXPECT_EQ(timers->DelayedMs(), 14000) << c.name;
        EXPECT_EQ(TokenRequests(server).size(), c.expectedRequests) << c.name;
        const auto functions = env.ExceptionFunctions();
        EXPECT_EQ(functions.size(), 4u) << c.name;
        EXPECT_EQ(functions.front(), c.withSecret ? "GetS2SToken:HttpRequestException" : "GetS2SToken:e0") << c.name;
    }
}

TEST(SignIn, ErrorReplyFailsAtOnceAndLeavesTheCache)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    Config::S2SToken = "old-token";
    Config::S2STokenValidity = QDateTime::currentDateTime().addSecs(-5);
    const std::string
        reply = R"({"error":"invalid_client","error_description":"AADSTS7000215: Invalid client secret."})";
    server.OnToken([reply](const httplib::Request&, httplib::Response& res) {
        res.status = 401;
        res.set_content(reply, "application/json");
    });
    try {
        Authorization(false, CloudService(server));
        ADD_FAILURE();
    } catch (const AuthenticationException& e) {
        EXPECT_EQ(e.Message().toStdString(), reply);
    }
    EXPECT_EQ(TokenRequests(server).size(), 1u);
    EXPECT_EQ(Config::S2SToken, "old-token");

    // Inside a request the failure is an unexpected one: recorded and passed on.
    EXPECT_THROW(RunTask(DataProvider::CreateAndSendRequestAsync(OrvaneAPIs::items, APIVersions::V1,
                                                                 BCApplications::ziduvazodadezi, "GET",
                                                                 CloudService(server), "", "", 5)),
                 AuthenticationException);
    EXPECT_EQ(env.ExceptionFunctions().back(), "SendRequestAsync");
    ASSERT_EQ(env.syncLog->entries.size(), 1u);
    EXPECT_TRUE(env.syncLog->entries[0].exception.contains("invalid_client"));
}

TEST(SignIn, DebugLinesShowNeitherSecretNorToken)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    Config::_Debug = true;
    EXPECT_EQ(RunTask(DataProvider::GetS2SToken(CloudService(server))), "s2s-token");
    const QString lines = AllDebugLines(env.Folder());
    EXPECT_TRUE(lines.contains("GetS2SToken called at"));
    EXPECT_TRUE(lines.contains("request: "));
    EXPECT_TRUE(lines.contains("response:"));
    EXPECT_FALSE(lines.contains("s3cr3t"));
    EXPECT_FALSE(lines.contains("s2s-token"));
}

TEST(SignIn, CompanyListOfACloudServiceSignsTheUserInEveryTime)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    const auto cloud = CloudService(server);
    RunTask(DataProvider::CreateAndSendRequestAsync(OrvaneAPIs::companies, APIVersions::V1,
                                                    BCApplications::ziduvazodadezi, "GET", cloud, "", "", 5));
    EXPECT_EQ(server.Requests().back().Header("Authorization"), "Bearer user-token");
    EXPECT_EQ(env.signIn->removed, QStringList{"cached@example.com"});
    EXPECT_EQ(env.signIn->silentCalls, 1);
    EXPECT_EQ(env.signIn->interactiveCalls, 1);
    EXPECT_EQ(env.signIn->scopes, QStringList{"https://api.businesscentral.dynamics.com/user_impersonation"});
    ASSERT_EQ(env.signIn->built.size(), 1u);
    EXPECT_EQ(env.signIn->built[0].authority, server.Base() + "/dir-id");
    EXPECT_TRUE(TokenRequests(server).empty());

    // Every other request of the service carries the service-to-service token.
    RunTask(DataProvider::CreateAndSendRequestAsync(OrvaneAPIs::items, APIVersions::V1, BCApplications::ziduvazodadezi,
                                                    "GET", cloud, "", "", 5));
    EXPECT_EQ(server.Requests().back().Header("Authorization"), "Bearer s2s-token");
    EXPECT_EQ(env.signIn->interactiveCalls, 1);

    env.signIn->interactiveToken.clear();
    try {
        Authorization(true, cloud);
        ADD_FAILURE();
    } catch (const AuthenticationException& e) {
        EXPECT_EQ(e.Message(), Config::OAuthException);
    }
    env.signIn->cancel = true;
    EXPECT_THROW(RunTask(DataProvider::CreateAndSendRequestAsync(
                     OrvaneAPIs::companies, APIVersions::V1, BCApplications::ziduvazodadezi, "GET", cloud, "", "", 5)),
                 AuthenticationException);
    EXPECT_EQ(env.ExceptionFunctions().back(), "SendRequestAsync");
}
