// The interactive sign-in with Qt Network Authorization: authorization code flow with PKCE
// (S256) and a loopback redirect. Accounts (their refresh tokens) are kept in memory for the
// life of the process.

#include "InteractiveSignIn.h"

#include "Config.h"
#include "HttpExchange.h"
#include "Platform.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QNetworkRequest>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <vector>

namespace {

QByteArray Base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray RandomVerifier()
{
    QByteArray bytes(48, Qt::Uninitialized);
    for (auto& b : bytes) b = char(QRandomGenerator::system()->bounded(256));
    return Base64Url(bytes);
}

// Turns the end of a sign-in (granted, refused, timed out) into one signal to await.
class SignInWaiter : public QObject {
    Q_OBJECT
public:
    bool granted = false;
    QString error;
    void Finish(bool ok, const QString& message = {})
    {
        if (done_) return;
        done_ = true;
        granted = ok;
        error = message;
        Q_EMIT finished();
    }
    bool Done() const { return done_; }
Q_SIGNALS:
    void finished();
private:
    bool done_ = false;
};

class OAuthInteractiveSignIn : public IInteractiveSignIn {
public:
    void Build(const Options& options) override { options_ = options; }

    QCoro::Task<QStringList> GetAccounts() override
    {
        QStringList names;
        for (const auto& a : accounts_) names << a.name;
        co_return names;
    }

    QCoro::Task<void> RemoveAccount(QString account) override
    {
        std::erase_if(accounts_, [&](const Account& a) { return a.name == account; });
        co_return;
    }

    QCoro::Task<QString> AcquireTokenSilent(QStringList scopes, std::optional<QString> account) override
    {
        auto it = std::find_if(accounts_.begin(), accounts_.end(),
                               [&](const Account& a) { return account && a.name == *account; });
        if (it == accounts_.end() || it->refreshToken.isEmpty()) throw UiRequiredException(Config::UserSignInRequired);
        const QString refreshToken = it->refreshToken;
        QNetworkRequest request(QUrl(options_.authority + QStringLiteral("/oauth2/v2.0/token")));
        SetCommonHeaders(request);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        const QByteArray form = "grant_type=refresh_token&client_id=" + QUrl::toPercentEncoding(options_.clientId)
            + "&refresh_token=" + QUrl::toPercentEncoding(refreshToken)
            + "&scope=" + QUrl::toPercentEncoding(scopes.join(QLatin1Char(' ')));
        const auto result = co_await HttpExchange(request, "POST", form, 100000);
        const auto reply = nlohmann::json::parse(result.body.toStdString(), nullptr, false);
        if (!result.gotReply || result.status != 200 || !reply.is_object() || !reply.contains("access_token")
            || !reply["access_token"].is_string())
            throw UiRequiredException(Config::SilentRenewalFailed);
        co_return QString::fromStdString(reply["access_token"].get<std::string>());
    }

    QCoro::Task<QString> AcquireTokenInteractive(QStringList scopes) override
    {
        QOAuth2AuthorizationCodeFlow flow;
        flow.setAuthorizationUrl(QUrl(options_.authority + QStringLiteral("/oauth2/v2.0/authorize")));
        flow.setAccessTokenUrl(QUrl(options_.authority + QStringLiteral("/oauth2/v2.0/token")));
        flow.setClientIdentifier(options_.clientId);
        flow.setScope((scopes + QStringList{QStringLiteral("offline_access")}).join(QLatin1Char(' ')));

        // A configured loopback redirect fixes the port (and path); otherwise any free port.
        const QUrl redirect(options_.redirectUri);
        quint16 port = 0;
        if (redirect.isValid() && IsLoopbackHost(redirect.host()) && redirect.port() > 0)
            port = quint16(redirect.port());
        auto* handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, port, &flow);
        if (port != 0 && redirect.path().size() > 1) handler->setCallbackPath(redirect.path());
        if (!handler->isListening()) throw AuthenticationException(Config::SignInRedirectUnavailable);
        flow.setReplyHandler(handler);

        const QByteArray verifier = RandomVerifier();
        const QByteArray challenge = Base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
        flow.setModifyParametersFunction(
            [verifier, challenge](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
                if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                    parameters->insert(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
                    parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
                } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                    parameters->insert(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
                }
            });

        SignInWaiter waiter;
        QObject::connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &waiter, [&waiter](const QUrl& url) {
            if (!Platform::Launcher().OpenUrl(url)) waiter.Finish(false, Config::SignInBrowserUnavailable);
        });
        QObject::connect(&flow, &QAbstractOAuth::granted, &waiter, [&waiter] { waiter.Finish(true); });
        QObject::connect(&flow, &QAbstractOAuth2::error, &waiter,
                         [&waiter](const QString& error, const QString& description, const QUrl&) {
                             waiter.Finish(false, description.isEmpty() ? error : description);
                         });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &waiter,
                         [&waiter] { waiter.Finish(false, Config::SignInAbandoned); });
        limit.start(5 * 60 * 1000);

        flow.grant();
        // The browser may already have failed to open, inside grant().
        if (!waiter.Done()) co_await qCoro(&waiter, &SignInWaiter::finished);
        if (!waiter.granted) throw AuthenticationException(waiter.error);

        Account account;
        account.name = QStringLiteral("account-%1").arg(++counter_);
        account.refreshToken = flow.refreshToken();
        accounts_.push_back(account);
        co_return flow.token();
    }

private:
    struct Account {
        QString name;
        QString refreshToken;
    };
    Options options_;
    std::vector<Account> accounts_;
    int counter_ = 0;
};

} // namespace

std::shared_ptr<IInteractiveSignIn> CreateOAuthInteractiveSignIn()
{
    return std::make_shared<OAuthInteractiveSignIn>();
}

#include "OAuthInteractiveSignIn.moc"
