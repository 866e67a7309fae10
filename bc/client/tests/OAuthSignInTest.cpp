// The real interactive sign-in (authorization code flow with PKCE and a loopback redirect)
// against the scripted server standing for the identity platform; the "browser" follows the
// redirect to the loopback address.

#include "BcTestServer.h"
#include "TestContext.h"

#include "InteractiveSignIn.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Opens the sign-in page like a browser whose user signs in at once.
class BrowserLauncher : public ILauncher {
public:
    // Only the port is taken from the test; the host is fixed to the loopback address, whatever
    // host the opened URL names.
    explicit BrowserLauncher(int port) : port_(port) {}
    ~BrowserLauncher() override
    {
        // A std::thread destroyed while joinable ends the process, so each browser request is
        // waited for here.
        for (auto& t : threads_) t.join();
    }
    bool OpenUrl(const QUrl& url) override
    {
        opened.push_back(url);
        // Path and query stay percent-encoded, so redirect_uri and scope reach the server exactly
        // as the sign-in wrote them.
        const std::string target = url.path(QUrl::FullyEncoded).toStdString() + "?"
            + url.query(QUrl::FullyEncoded).toStdString();
        // The request ends only once the redirect to the loopback address is answered, so it runs
        // on its own thread and OpenUrl returns at once. Port and target are captured by value;
        // the thread touches nothing of the launcher.
        threads_.emplace_back([port = port_, target] {
            httplib::Client browser("127.0.0.1", port);
            browser.set_follow_location(true);
            browser.Get(target.c_str());
        });
        return true;
    }
    bool OpenFile(const QString&) override { return false; }
    std::vector<QUrl> opened;

private:
    int port_;
    std::vector<std::thread> threads_;
};

} // namespace

TEST(OAuthInteractiveSignIn, AuthorizationCodeWithPkceThroughTheLoopbackRedirect)
{
    ScriptedServer server;
    BcTestEnvironment env(server);
    // Guards the two containers below: the server's handlers fill them on its own threads while
    // the test body reads them.
    std::mutex m;
    std::map<std::string, std::string> authorize;
    std::vector<std::map<std::string, std::string>> tokenForms;
    server.On([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path != "/dir-id/oauth2/v2.0/authorize") return;
        std::lock_guard lock(m);
        for (const auto& [k, v] : req.params) authorize[k] = v;
        // The state is echoed unchanged, as the authorization code flow demands, next to a fixed
        // code that the token request must bring back.
        res.set_redirect(req.get_param_value("redirect_uri") + "?code=the-code&state=" + req.get_param_value("state"));
    });
    server.OnToken([&](const httplib::Request& req, httplib::Response& res) {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        std::lock_guard lock(m);
        tokenForms.emplace_back(form.begin(), form.end());
        // The two grants answer with different access tokens, so the expectations below can tell a
        // redeemed code from a renewal.
        const bool refresh = req.body.find("grant_type=refresh_token") != std::string::npos;
        res.set_content(
            refresh ? R"({"token_type":"Bearer","expires_in":3600,"access_token":"renewed","refresh_token":"r2"})"
                    : R"({"token_type":"Bearer","expires_in":3600,"access_token":"user-token-1","refresh_token":"r1"})",
            "application/json");
    });
    auto browser = std::make_shared<BrowserLauncher>(server.Port());
    env.ctx->Provide<ILauncher>(browser);

    auto signIn = CreateOAuthInteractiveSignIn();
    signIn->Build({"11111111-2222-3333-4444-555555555555", server.Base() + "/dir-id", {}});
    const QStringList scopes{"https://api.businesscentral.dynamics.com/user_impersonation"};
    // No account exists yet, so a silent request has to ask for the interactive one.
    EXPECT_THROW(RunTask(signIn->AcquireTokenSilent(scopes, std::nullopt)), UiRequiredException);
    EXPECT_EQ(RunTask(signIn->AcquireTokenInteractive(scopes)), "user-token-1");

    ASSERT_EQ(browser->opened.size(), 1u);
    {
        // The lock ends with this block: the renewal further down calls the token handler, which
        // takes the same mutex.
        std::lock_guard lock(m);
        EXPECT_EQ(authorize["response_type"], "code");
        EXPECT_EQ(authorize["client_id"], "11111111-2222-3333-4444-555555555555");
        EXPECT_EQ(authorize["code_challenge_method"], "S256");
        EXPECT_TRUE(QString::fromStdString(authorize["redirect_uri"]).startsWith("http://127.0.0.1:"));
        EXPECT_NE(authorize["scope"].find("user_impersonation"), std::string::npos);
        // One form only: the failed silent attempt sent no token request.
        ASSERT_EQ(tokenForms.size(), 1u);
        auto& form = tokenForms[0];
        EXPECT_EQ(form["grant_type"], "authorization_code");
        EXPECT_EQ(form["code"], "the-code");
        // S256 means the unpadded base64url text of the SHA-256 of the verifier: 32 bytes give 43
        // characters.
        const QByteArray challenge = QCryptographicHash::hash(QByteArray::fromStdString(form["code_verifier"]),
                                                              QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        EXPECT_EQ(challenge.toStdString(), authorize["code_challenge"]);
    }

    // The account is cached; a silent request renews with its refresh token until removed.
    const QStringList accounts = RunTask(signIn->GetAccounts());
    ASSERT_EQ(accounts.size(), 1);
    // Only the refresh branch of the token handler answers "renewed".
    EXPECT_EQ(RunTask(signIn->AcquireTokenSilent(scopes, accounts.first())), "renewed");
    RunTask(signIn->RemoveAccount(accounts.first()));
    EXPECT_THROW(RunTask(signIn->AcquireTokenSilent(scopes, accounts.first())), UiRequiredException);
}
