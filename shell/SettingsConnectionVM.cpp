/*
 * Turns the effective service settings into the texts of the connection section and acts on them:
 * copying one, opening a link, or leaving for the service setup page. Load fills the cached texts
 * that the copy and link commands read, so before it runs they find empty ones. Both links are
 * built from those texts, pass the checks of LinkUrl and reach the launcher through Open, which
 * drops a refused address. The change of service is a coroutine that may outlive the view model
 * while its question is open.
 */
#include "SettingsConnectionVM.h"

#include "Async.h"
#include "Company.h"
#include "Config.h"
#include "ContentFrame.h"
#include "ServiceSettings.h"

#include <QHostAddress>
#include <QPointer>
#include <QUrl>

namespace {

// A blank text (null, empty or only white space) names nothing.
bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

bool IsLoopback(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

SettingsConnectionVM::SettingsConnectionVM(const SettingsCollaborators& with, std::function<QString()> versionText,
                                           QObject* parent)
    : BaseViewModel(parent), with_(with), versionText_(std::move(versionText))
{
}

void SettingsConnectionVM::Load()
{
    const auto settings = ServiceSettings::GetServiceSettings(with_.master);
    cloud_ = settings && settings->OAuth;
    mode_ = cloud_ ? QStringLiteral("Business Central") : QStringLiteral("Business Central on-premise");
    // The environment and the base address exclude each other: the one that does not fit the kind
    // of service is emptied, so a reload after a change of kind leaves no old value.
    env_ = settings && cloud_ ? settings->EnvironmentName : QString();
    baseUrl_ = settings && !cloud_ ? settings->BaseUrl : QString();
    tenant_ = settings ? settings->MicrosoftAzureID : QString();
    // A missing company leaves the text as it was.
    if (settings && !IsBlank(settings->Companyid))
        company_ = Company::GetCompanyName(settings->Companyid, with_.master).value_or(QString());
    deviceId_ = Config::UniqueDeviceId;
    Q_EMIT changed();
}

void SettingsConnectionVM::copy(const QString& parameter)
{
    // The version text is asked for at the moment of the copy, unlike the others, which are as old
    // as the last Load.
    if (IsBlank(parameter) || !with_.clipboard) return;
    QString text;
    if (parameter == u"SaaSTenant") text = tenant_;
    else if (parameter == u"SaaSEnv") text = env_;
    else if (parameter == u"tbCompany") text = company_;
    else if (parameter == u"tbDeviceId") text = deviceId_;
    else if (parameter == u"tbCurrentVersion") text = versionText_ ? versionText_() : QString();
    with_.clipboard->SetText(text);
}

std::optional<QUrl> SettingsConnectionVM::LinkUrl(QString pattern, const QList<std::pair<QString, QString>>& values)
{
    // Encoding keeps a value inside its place in the address: "a/b" goes in as "a%2Fb" and adds no
    // path segment.
    for (const auto& [placeholder, value] : values)
        pattern.replace(placeholder, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    // Strict mode rejects a malformed address instead of repairing it. An address with a user name
    // before the host is refused too.
    const QUrl url(pattern, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || (scheme == u"http" && IsLoopback(url.host()))) return url;
    return std::nullopt;
}

void SettingsConnectionVM::Open(const std::optional<QUrl>& url)
{
    if (!url || !with_.launcher) return;
    // The launch's outcome is not looked at.
    static_cast<void>(with_.launcher->OpenUrl(*url));
}

void SettingsConnectionVM::openTenant()
{
    // Without a tenant the address names no administration centre.
    if (IsBlank(tenant_)) return;
    Open(LinkUrl(Config::environmentsListUrl(), {{QStringLiteral("TENANTID"), tenant_.trimmed()}}));
}

void SettingsConnectionVM::openEnvironment()
{
    // The environment's address is the tenant's administration centre with "admin" in place of the
    // environment; each value goes in where its placeholder stood, so that neither can bring in
    // the other's placeholder.
    if (IsBlank(tenant_)) return;
    const QString pattern = Config::environmentsListUrl();
    // The last "admin" is the one replaced; an earlier one stays in the head. The 5 below is the
    // length of that word.
    const int at = pattern.lastIndexOf(QStringLiteral("admin"));
    if (at < 0) return;
    const auto encoded = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    QString head = pattern.left(at);
    QString tail = pattern.mid(at + 5);
    head.replace(QStringLiteral("TENANTID"), encoded(tenant_.trimmed()));
    tail.replace(QStringLiteral("TENANTID"), encoded(tenant_.trimmed()));
    // The values are already in place and encoded, so LinkUrl gets no placeholders and only checks
    // the address.
    Open(LinkUrl(head + encoded(env_.trimmed()) + tail, {}));
}

void SettingsConnectionVM::changeService()
{
    Async::Start(ChangeService_Click());
}

QCoro::Task<void> SettingsConnectionVM::ChangeService_Click()
{
    // The view model may be destroyed while the question is open, so what follows the wait uses
    // local copies and navigates only if it still exists.
    QPointer<SettingsConnectionVM> self(this);
    auto dialogs = with_.dialogs;
    INavigation* navigation = with_.navigation;
    if (with_.someoneSignedIn && with_.someoneSignedIn()) {
        dialogs->SimpleError(SettingsMessages::SignOutFirst);
        co_return;
    }
    auto asked = dialogs->CheckYesNo(ChangeServiceQuestion, ChangeServiceTitle);
    const bool yes = co_await std::move(asked);
    if (!yes || !self) co_return;
    navigation->NavigateTo(Pages::ServiceSetupPage);
}
