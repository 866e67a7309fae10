/*
 * Signs the salesperson out after a period without activity, using two timers that run one after
 * the other. Initialize creates both and starts the single-shot one for the quiet part of the
 * delay; when it fires, WarningStep starts the one-second timer and shows the warning.
 * CountdownStep counts the seconds in _timerDisplay and finally ends the session. Input seen by
 * ActivityFilter goes through RestartTimerAutoLogout, which takes everything back to the quiet
 * part.
 */
#include "AutoLogoutTimer.h"

#include "AutoLogOutDialogVM.h"
#include "NotificationVM.h"
#include "ToolsDialogs.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

namespace {
constexpr int SecondMs = 1000;
} // namespace

AutoLogoutTimer::AutoLogoutTimer(std::shared_ptr<ISignedInSession> session, std::function<int()> autoLogoutDelay,
                                 QObject* parent)
    : QObject(parent), session_(std::move(session)), delay_(std::move(autoLogoutDelay))
{
}

AutoLogoutTimer::~AutoLogoutTimer() = default;

int AutoLogoutTimer::AutoLogoutDelay() const
{
    // Without a delay function the answer is 0, which is below the minimum and so turns the
    // feature off.
    return delay_ ? delay_() : 0;
}

bool AutoLogoutTimer::AutoLogoutEnabled() const
{
    return session_ && session_->SomeoneSignedIn() && AutoLogoutDelay() >= _delayPopupIsOpen;
}

int AutoLogoutTimer::InactivityMs() const
{
    // The quiet part is the delay less the warning: a delay of 120 gives 90000 ms, and the minimum
    // of 30 gives 0, so the warning comes at once. It cannot be negative while the feature is
    // enabled.
    return (AutoLogoutDelay() - _delayPopupIsOpen) * SecondMs;
}

NotificationVM* AutoLogoutTimer::Warning() const
{
    return autoLogOutDialogVM ? autoLogOutDialogVM->notificationVM().get() : nullptr;
}

void AutoLogoutTimer::Initialize()
{
    // Nothing is created while the feature is off, so both timer pointers may still be null after
    // this call.
    if (!AutoLogoutEnabled()) return;
    DropWarning();
    _timerDisplay = 0;
    _timerWhenDisplayPopup = Time::Timers().Create();
    _timerWhenDisplayPopup->SetSingleShot(true);
    connect(_timerWhenDisplayPopup.get(), &ITimer::Tick, this, &AutoLogoutTimer::WarningStep);
    _timerDisplayPopup = Time::Timers().Create();
    _timerDisplayPopup->SetSingleShot(false);
    connect(_timerDisplayPopup.get(), &ITimer::Tick, this, &AutoLogoutTimer::CountdownStep);
    _timerWhenDisplayPopup->Start(InactivityMs());
}

void AutoLogoutTimer::WarningStep()
{
    if (!AutoLogoutEnabled()) return;
    _timerWhenDisplayPopup->Stop();
    // Started before the screen is checked; the restart below stops it again when no warning can
    // be shown.
    _timerDisplayPopup->Start(SecondMs);
    // A synchronisation or an error on screen: no warning, the period starts again.
    if (!Tools::HideSync()) {
        RestartTimerAutoLogout();
        return;
    }
    auto notification = std::make_shared<NotificationVM>(
        QString(AutoLogOutDialogVM::CountdownText).replace(QStringLiteral("{0}"), QString::number(_delayPopupIsOpen)),
        NotificationTypes::autoLogout, QString(), StillHere, AutoLogoutDelay() * SecondMs, Tools::DialogHost());
    notification->SecondaryAction = [this] { RestartTimerAutoLogout(); };
    // The dialog asks for the seconds left at each reading: after 10 ticks it gets 20.
    autoLogOutDialogVM = std::make_shared<AutoLogOutDialogVM>(notification,
                                                              [this] { return _delayPopupIsOpen - _timerDisplay; });
}

void AutoLogoutTimer::CountdownStep()
{
    if (!AutoLogoutEnabled()) {
        // Signed out some other way meanwhile.
        _timerDisplayPopup->Stop();
        DropWarning();
        return;
    }
    ++_timerDisplay;
    // Tick 30 brings the seconds left to 0 and still returns; tick 31 signs out.
    if (_timerDisplay <= _delayPopupIsOpen) return;
    _timerDisplayPopup->Stop();
    if (_timerWhenDisplayPopup) _timerWhenDisplayPopup->Stop();
    DropWarning();
    Tools::HideSync();
    // The session ends last, after the timers have stopped and the warning has gone.
    if (session_) session_->Disconect();
}

void AutoLogoutTimer::DropWarning()
{
    if (!autoLogOutDialogVM) return;
    if (const auto& notification = autoLogOutDialogVM->notificationVM()) notification->Dismiss();
    // It may be running its own tick or its button's action: it goes once that has returned.
    QTimer::singleShot(0, this, [vm = std::move(autoLogOutDialogVM)]() {});
    // Warning() answers null from here on, even though the dialog itself lives until the event
    // loop runs again.
    autoLogOutDialogVM.reset();
}

void AutoLogoutTimer::RestartTimerAutoLogout()
{
    if (!AutoLogoutEnabled()) return;
    // No timers yet although the feature is on: the delay was too short, or nobody was signed in,
    // when Initialize last ran.
    if (!_timerWhenDisplayPopup) {
        Initialize();
        return;
    }
    DropWarning();
    _timerDisplay = 0;
    _timerDisplayPopup->Stop();
    // The register's delay may have changed since the last period.
    _timerWhenDisplayPopup->Stop();
    _timerWhenDisplayPopup->Start(InactivityMs());
}

void AutoLogoutTimer::StopTimerAutoLogout()
{
    // Must be called while the salesperson is still signed in; after the sign-out this returns
    // without stopping the timer.
    if (!AutoLogoutEnabled()) return;
    if (_timerWhenDisplayPopup) _timerWhenDisplayPopup->Stop();
}

void AutoLogoutTimer::KeyWasPressed(int key)
{
    if (key == 0 || key == Qt::Key_unknown) return;
    RestartTimerAutoLogout();
}

void AutoLogoutTimer::MouseEvent()
{
    RestartTimerAutoLogout();
}

ActivityFilter::ActivityFilter(std::shared_ptr<AutoLogoutTimer> timer, QObject* parent)
    : QObject(parent), timer_(std::move(timer))
{
}

bool ActivityFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Each input event reaches its window once, then the window's items: counted at the window.
    if (!timer_ || !qobject_cast<QWindow*>(watched)) return false;
    switch (event->type()) {
    case QEvent::KeyPress: timer_->KeyWasPressed(static_cast<QKeyEvent*>(event)->key()); break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: timer_->MouseEvent(); break;
    default: break;
    }
    // The event is never consumed, so the window handles it as usual.
    return false;
}
