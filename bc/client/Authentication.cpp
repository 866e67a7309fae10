// The authorisation value of every request: basic credentials, the service-to-service token
// (client-credentials grant, cached, tried again after growing pauses) and the interactive
// sign-in of the company list.

#include "DataProvider.h"

#include "BcErrors.h"
#include "BcJson.h"
#include "BcLog.h"
#include "Clock.h"
#include "Config.h"
#include "DeploymentSettings.h"
#include "HttpExchange.h"

#include <QNetworkRequest>
#include <QUrl>

#include <mutex>

using nlohmann::json;

namespace BcPasswords {
QCoro::Task<std::optional<QString>> Read(QString id);
}

namespace {

std::mutex g_signInMutex;
QString g_authResult; // the access token of the last interactive sign-in

std::shared_ptr<IInteractiveSignIn> SignIn()
{
    return Services::Current().Shared<IInteractiveSignIn>();
}

QString IdentityEndpoint()
{
    QString endpoint = DeploymentSettings::Get(QStringLiteral("identityEndpoint"),
                                               QStringLiteral("https://login.microsoftonline.com"));
    while (endpoint.endsWith(QLatin1Char('/'))) endpoint.chop(1);
    return endpoint;
}

QString ResourceId()
{
    QString resource = DeploymentSettings::Get(QStringLiteral("businessCentralResourceId"),
                                               QStringLiteral("https://api.businesscentral.dynamics.com"));
    while (resource.endsWith(QLatin1Char('/'))) resource.chop(1);
    return resource;
}

QString FormField(const char* name, const QString& value)
{
    return QString::fromLatin1(name) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString DataProvider::ClientId()
{
    return DeploymentSettings::GetSecret(QStringLiteral("S2SClientId"));
}

QString DataProvider::Authority(const QString& directoryId)
{
    return IdentityEndpoint() + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(directoryId));
}

QString DataProvider::S2SAuthority(const QString& directoryId)
{
    return Authority(directoryId) + QStringLiteral("/oauth2/v2.0/token");
}

QString DataProvider::S2SScopes()
{
    return ResourceId() + QStringLiteral("/.default");
}

QStringList DataProvider::scopes()
{
    return {ResourceId() + QStringLiteral("/user_impersonation")};
}

QString DefaultRedirectUri::Value()
{
    return DeploymentSettings::Get(QStringLiteral("signInRedirectUri"));
}

QCoro::Task<QString> DataProvider::GetAuthorizationValue(bool firstcall, std::optional<ServiceConnection> service)
{
    if (!service) service = GetServiceSettings();
    if (!service) throw MissingServiceSettingsException();

    if (!service->OAuth && !BcJson::IsBlank(service->Tenant)) {
        const std::optional<QString> password = co_await BcPasswords::Read(service->Id);
        const QByteArray pair = (service->Username + QLatin1Char(':') + password.value_or(QString())).toUtf8();
        co_return QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64());
    }

    if (!firstcall || !service->OAuth) {
        const BcTiming timing = Timing();
        QString token = co_await GetS2SToken(*service);
        int pause = timing.waitTimeIncrement;
        while (BcJson::IsBlank(token) && pause <= timing.maxWaitTime) {
            co_await Time::Timers().Delay(pause);
            token = co_await GetS2SToken(*service);
            pause *= 2;
        }
        if (BcJson::IsBlank(token)) throw AuthenticationException(Config::S2SException);
        co_return QStringLiteral("Bearer ") + token;
    }

    const QString token = co_await SignInUserAndGetTokenUsingMSAL(scopes(), service);
    if (token.isEmpty()) throw AuthenticationException(Config::OAuthException);
    co_return QStringLiteral("Bearer ") + token;
}

QCoro::Task<QString> DataProvider::GetS2SToken(ServiceConnection service)
{
    co_await BcLog::Debug(QStringLiteral("GetS2SToken"));
    const QDateTime now = Time::Clock().Now();
    if (!BcJson::IsBlank(Config::S2SToken) && Config::S2STokenValidity.isValid() && Config::S2STokenValidity > now)
        co_return QString(Config::S2SToken); // a copy: the cache keeps its token

    // The client of the app registration is a secret of the installation.
    const QString clientId = ClientId();
    const QString secret = DeploymentSettings::GetSecret(resourceName);
    if (secret.isEmpty() || clientId.isEmpty()) {
        const QString message = Config::S2SClientMissing;
        BcLog::TrackException(QStringLiteral("DataProvider"), QStringLiteral("GetS2SToken:e0"), message);
        co_await BcLog::Debug(QStringLiteral("GetS2SToken"), QStringLiteral("Exception 0: ") + message);
        co_return QString();
    }

    const QString form = FormField("grant_type", QStringLiteral("client_credentials")) + QLatin1Char('&')
        + FormField("client_id", clientId) + QLatin1Char('&') + FormField("client_secret", secret) + QLatin1Char('&')
        + FormField("scope", S2SScopes());
    const QUrl url(S2SAuthority(service.MicrosoftAzureID));
    RequireCredentialTransport(url); // the form carries the client secret
    QNetworkRequest request(url);
    SetCommonHeaders(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    co_await BcLog::Debug(QStringLiteral("GetS2SToken"),
                          QStringLiteral("request: Method: POST, RequestUri: '%1', Version: 1.1, Content-Type: "
                                         "application/x-www-form-urlencoded")
                              .arg(url.toString()));

    QString text;
    const BcTiming timing = Timing();
    const HttpExchangeResult result = co_await HttpExchange(request, "POST", form.toUtf8(),
                                                            timing.tokenRequestTimeout * timing.msPerSecond);
    QString failureKind;
    QString failureMessage;
    if (result.timedOut) {
        failureKind = QStringLiteral("Exception");
        failureMessage = Config::TokenRequestTimedOut;
    } else if (result.networkError || !result.gotReply) {
        failureKind = QStringLiteral("HttpRequestException");
        failureMessage = result.errorString;
    } else {
        text = QString::fromUtf8(result.body);
        // A failed status without an error reply (an unavailable endpoint) is a failed
        // exchange: no token, and the caller tries again.
        if ((result.status < 200 || result.status > 299) && !text.contains(QStringLiteral("error"))) {
            failureKind = QStringLiteral("HttpRequestException");
            failureMessage = Config::TokenEndpointStatus.arg(result.status);
            text.clear();
        }
    }
    if (!failureKind.isEmpty()) {
        BcLog::TrackException(QStringLiteral("DataProvider"), QStringLiteral("GetS2SToken:") + failureKind,
                              failureMessage);
        co_await BcLog::Debug(QStringLiteral("GetS2SToken"), failureKind + QStringLiteral(": ") + failureMessage);
    }

    if (text.contains(QStringLiteral("error"))) throw AuthenticationException(text);

    QString accessToken;
    int expiresIn = 0;
    if (!text.isEmpty()) {
        const std::string bytes = text.toStdString();
        json reply = json::parse(bytes, nullptr, false);
        if (reply.is_discarded() || !reply.is_object())
            throw AuthenticationException(Config::TokenReplyUnreadable + text);
        accessToken = BcJson::Text(reply, "access_token");
        if (const auto it = reply.find("expires_in"); it != reply.end() && it->is_number_integer())
            expiresIn = it->get<int>();
        reply.erase("access_token");
        co_await BcLog::Debug(QStringLiteral("GetS2SToken"),
                              QStringLiteral("response:") + QString::fromStdString(reply.dump()));
    }

    const QDateTime stamp = Time::Clock().Now();
    Config::S2SToken = accessToken;
    Config::S2STokenValidity = expiresIn > 600 ? stamp.addSecs(expiresIn - 600) : stamp;
    co_return accessToken;
}

QCoro::Task<QString> DataProvider::SignInUserAndGetTokenUsingMSAL(QStringList scopes,
                                                                  std::optional<ServiceConnection> service)
{
    if (!service) service = GetServiceSettings();
    if (!service) throw MissingServiceSettingsException();
    auto signIn = SignIn();
    const QString authority = Authority(service->MicrosoftAzureID);
    RequireCredentialTransport(QUrl(authority)); // the token comes back from there
    signIn->Build({ClientId(), authority, DefaultRedirectUri::Value()});
    const QStringList accounts = co_await signIn->GetAccounts();
    std::optional<QString> first;
    if (!accounts.isEmpty()) first = accounts.first();
    co_await SignOutUser();

    QString token;
    bool uiRequired = false;
    try {
        token = co_await signIn->AcquireTokenSilent(scopes, first);
    } catch (const UiRequiredException&) {
        uiRequired = true;
    }
    if (uiRequired) token = co_await signIn->AcquireTokenInteractive(scopes);
    {
        std::lock_guard lock(g_signInMutex);
        g_authResult = token;
    }
    co_return token;
}

QCoro::Task<bool> DataProvider::SignOutUser()
{
    auto signIn = SignIn();
    const QStringList accounts = co_await signIn->GetAccounts();
    if (!accounts.isEmpty()) co_await signIn->RemoveAccount(accounts.first());
    co_return true;
}
