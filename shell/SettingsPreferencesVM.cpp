/*
 * Keeps the till's preferences as list positions for the page and writes each change back to the
 * store. The two Load methods turn stored texts, flags and numbers into positions; the select
 * methods check a position, write it, then emit selectionChanged. The version, the publisher line
 * and the debug caption are announced by aboutChanged instead. Work that waits on a question or an
 * update check runs as a coroutine that may outlive this object, so it holds a QPointer and its
 * own copies of what it still needs.
 */
#include "SettingsPreferencesVM.h"

#include "Async.h"
#include "Clock.h"
#include "Config.h"
#include "DeploymentSettings.h"
#include "EnumDescription.h"
#include "Preferences.h"

#include <QDir>
#include <QPointer>

SettingsPreferencesVM::SettingsPreferencesVM(const SettingsCollaborators& with, QObject* parent)
    : BaseViewModel(parent), with_(with)
{
    // The publisher's pages, as the installation names them; only https addresses are offered.
    const std::pair<const char*, QString> named[] = {
        {"publisherUrl", QStringLiteral("Site de l'éditeur")},
        {"supportUrl", QStringLiteral("Assistance")},
        {"privacyUrl", QStringLiteral("Confidentialité")},
    };
    for (const auto& [key, caption] : named) {
        // An empty or malformed setting gives an invalid URL and so no link. An address that
        // carries a user name before its host is dropped too. The order of links_ is the one Links
        // shows and openLink indexes.
        const QUrl url(DeploymentSettings::Get(QString::fromLatin1(key)), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() && url.userInfo().isEmpty())
            links_.push_back({caption, url});
    }
}

SettingsPreferencesVM::~SettingsPreferencesVM() = default;

// The position is cast to OpeningClosingMethods when chosen and back when loaded, so the order
// here must follow the enumerators' values.
QStringList SettingsPreferencesVM::OpeningClosingEntries() const
{
    return {QStringLiteral("Montant total (pavé numérique)"), QStringLiteral("Comptage des billets et pièces")};
}

// Positions are cast to and from OpenTypes, so a new entry needs the matching enumerator value and
// a wider range check in selectSecondPage.
QStringList SettingsPreferencesVM::SecondPageEntries() const
{
    return {QStringLiteral("Jamais"), QStringLiteral("À l'ouverture (détection)"),
            QStringLiteral("Toujours à l'ouverture")};
}

// Position 0 is stored as GoHome true, position 1 as GoHome false.
QStringList SettingsPreferencesVM::AddLineEntries() const
{
    return {QStringLiteral("Revenir aux touches principales"), QStringLiteral("Rester dans la catégorie")};
}

// The order must follow the values of UpdateChannelCodes. Position 0 must stay the stable channel,
// because cbUpdateChannel_SelectionChanged skips its question for 0 and falls back to it.
QStringList SettingsPreferencesVM::UpdateChannelEntries() const
{
    return {GetDescription(UpdateChannelCodes::Stable), GetDescription(UpdateChannelCodes::Beta),
            GetDescription(UpdateChannelCodes::Canary)};
}

// The position itself is the stored number, and LoadAppAbout asks for a notice only when it is 0.
QStringList SettingsPreferencesVM::UpdateNotificationEntries() const
{
    return {QStringLiteral("Toujours me prévenir"), QStringLiteral("Ne jamais me prévenir")};
}

void SettingsPreferencesVM::LoadSecondScreenSettings()
{
    second_ = SecondScreenSettings::Find();
    // On first use a record set to Never is added, then looked up again, so second_ comes from
    // Find in both cases.
    if (!second_) {
        auto made = std::make_shared<SecondScreenSettings>();
        made->OpenTypeString = QStringLiteral("Never");
        with_.store->Write([&] { with_.store->Add(made); });
        second_ = SecondScreenSettings::Find();
    }
    const auto type = ParseMemberText<OpenTypes>(second_->OpenTypeString);
    // A stored text that names no member gives -1, the value the index also has before loading.
    secondPage_ = type ? static_cast<int>(*type) : -1;
    Q_EMIT selectionChanged();
}

void SettingsPreferencesVM::LoadOtherSettings()
{
    other_ = OtherSettings::GetOtherSettings();
    openingClosing_ = static_cast<int>(other_->GetOpeningClosingMethod());
    addLine_ = other_->GoHome ? 0 : 1;
    // A blank channel is read as Stable without being written back.
    const QString channel = other_->UpdateChannel.trimmed().isEmpty() ? QStringLiteral("Stable")
                                                                      : other_->UpdateChannel;
    channel_ = static_cast<int>(MemberOfText<UpdateChannelCodes>(channel, "UpdateChannel"));
    const int notices = other_->UpdateNotificationPreference;
    // A number outside the two entries is shown as the first one: a stored 5 gives position 0, and
    // the record keeps its 5.
    notification_ = notices >= 0 && notices < 2 ? notices : 0;
    Q_EMIT selectionChanged();
}

// Ignored until LoadOtherSettings has run. The enumerator's name is stored, not its number. The
// write comes before the index, so if it throws, the page keeps the old selection.
void SettingsPreferencesVM::selectOpeningClosing(int index)
{
    if (index < 0 || index > 1 || !other_) return;
    const QString name = GetEnumName(static_cast<OpeningClosingMethods>(index));
    with_.store->Write([&] { other_->OpeningClosingMethodString = name; });
    openingClosing_ = index;
    Q_EMIT selectionChanged();
}

void SettingsPreferencesVM::selectSecondPage(int index)
{
    if (index < 0 || index > 2 || !second_) return;
    const QString name = GetEnumName(static_cast<OpenTypes>(index));
    with_.store->Write([&] { second_->OpenTypeString = name; });
    secondPage_ = index;
    Q_EMIT selectionChanged();
}

void SettingsPreferencesVM::selectAddLine(int index)
{
    if (index < 0 || index > 1 || !other_) return;
    with_.store->Write([&] { other_->GoHome = index == 0; });
    addLine_ = index;
    Q_EMIT selectionChanged();
}

// Fetches the settings itself instead of using other_, so it works even before LoadOtherSettings.
void SettingsPreferencesVM::selectUpdateNotification(int index)
{
    if (index < 0 || index > 1) return;
    auto settings = OtherSettings::GetOtherSettings();
    with_.store->Write([&] { settings->UpdateNotificationPreference = index; });
    notification_ = index;
    Q_EMIT selectionChanged();
}

void SettingsPreferencesVM::selectUpdateChannel(int index)
{
    Async::Start(cbUpdateChannel_SelectionChanged(index));
}

// Position 0 is stored at once. For 1 or 2 the list shows the new choice while the question is
// open; Yes stores that channel, No sets the position back to 0 and stores Stable, whatever
// channel was stored before.
QCoro::Task<void> SettingsPreferencesVM::cbUpdateChannel_SelectionChanged(int index)
{
    if (index < 0 || index > 2 || !other_) co_return;
    QPointer<SettingsPreferencesVM> self(this);
    // Copies for use after the wait: the answer is stored even if the page was closed meanwhile,
    // and only the displayed position depends on self.
    const auto store = with_.store;
    const auto other = other_;
    channel_ = index;
    Q_EMIT selectionChanged();
    if (index != 0) {
        const auto code = static_cast<UpdateChannelCodes>(index);
        // QString::replace changes every occurrence, so both {0} in the question receive the
        // channel's description.
        const QString question = QString(ChannelQuestion).replace(QStringLiteral("{0}"), GetDescription(code));
        auto asked = with_.dialogs->CheckYesNo(question, QStringLiteral("Confirmation"));
        const bool yes = co_await std::move(asked);
        if (yes) {
            const QString name = GetEnumName(code);
            store->Write([&] { other->UpdateChannel = name; });
            co_return;
        }
        // No: back to the stable channel.
        if (self) {
            self->channel_ = 0;
            Q_EMIT self->selectionChanged();
        }
    }
    store->Write([&] { other->UpdateChannel = QStringLiteral("Stable"); });
}

void SettingsPreferencesVM::openSecondPage()
{
    if (with_.openCustomerScreen) with_.openCustomerScreen();
}

void SettingsPreferencesVM::checkForUpdate()
{
    if (!with_.checkForUpdates) return;
    // The function is copied and moved into the coroutine's frame, so the check doesn't depend on
    // this object. Both notices are requested here, since the user asked for the check.
    auto check = with_.checkForUpdates;
    Async::Start([](auto check) -> QCoro::Task<void> {
        auto run = check(true, true);
        co_await std::move(run);
    }(std::move(check)));
}

QStringList SettingsPreferencesVM::Links() const
{
    QStringList captions;
    for (const auto& link : links_) captions << link.caption;
    return captions;
}

void SettingsPreferencesVM::openLink(int index)
{
    // The sign-out period starts again even if the index then turns out to match no link.
    if (with_.restartAutoLogout) with_.restartAutoLogout();
    if (index < 0 || index >= static_cast<int>(links_.size()) || !with_.launcher) return;
    static_cast<void>(with_.launcher->OpenUrl(links_[static_cast<std::size_t>(index)].url));
}

QString SettingsPreferencesVM::DebugCaption() const
{
    return Config::_Debug ? DebugOn : DebugOff;
}

QCoro::Task<void> SettingsPreferencesVM::LoadAppAbout()
{
    QPointer<SettingsPreferencesVM> self(this);
    const int notices = OtherSettings::GetOtherSettings()->UpdateNotificationPreference;
    std::optional<QString> status;
    if (with_.checkForUpdates) {
        // Never announces that there is no update. With a preference of 0 the call is (false,
        // true), with 1 it is (false, false).
        auto check = with_.checkForUpdates(false, notices == 0);
        status = co_await std::move(check);
    }
    // The page may have been closed during the check; no member may be touched after that.
    if (!self) co_return;
    version_ = QStringLiteral("Version : ") + Config::GetAppVersion() + QLatin1Char('\n') + status.value_or(QString());
    const QString publisher = DeploymentSettings::Get(QStringLiteral("publisherName")).trimmed();
    // Trimming removes the space left by an empty publisher name: "© 2024 " becomes "© 2024".
    copyrights_ = (QStringLiteral("© ") + QString::number(Time::Clock().Now().toLocalTime().date().year())
                   + QLatin1Char(' ') + publisher)
                      .trimmed();
    Q_EMIT aboutChanged();
}

void SettingsPreferencesVM::switchDebug()
{
    Async::Start(btnDebug_Click());
}

// Switching off needs no confirmation, switching on does. After a No the flag stays false and the
// message for the off state is shown. Members are reached only through self once the question has
// been awaited.
QCoro::Task<void> SettingsPreferencesVM::btnDebug_Click()
{
    QPointer<SettingsPreferencesVM> self(this);
    const auto dialogs = with_.dialogs;
    if (Config::_Debug) {
        Config::_Debug = false;
    } else {
        auto asked = dialogs->CheckYesNo(DebugQuestion, QStringLiteral("Confirmation"));
        const bool yes = co_await std::move(asked);
        if (yes) Config::_Debug = true;
    }
    const QString folder = QDir::toNativeSeparators(Platform::LocalDataFolder());
    if (Config::_Debug) dialogs->Message(DebugOnMessage + folder, DebugOnTitle);
    else dialogs->Message(DebugOffMessage + folder, DebugOffTitle);
    if (self) Q_EMIT self->aboutChanged();
}
