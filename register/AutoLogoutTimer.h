#pragma once
// The automatic sign-out: after the selected register's autoLogoutDelay seconds without a key or
// a pointer move, the signed-in salesperson is signed out; the last 30 seconds count down in the
// window's sign-out banner, whose "Je suis toujours là" (or any activity) starts the period
// again. Active only while someone is signed in and the delay is at least 30 seconds. Its
// timers come from the context's timer factory (Time::Timers()).
//
// The application's ActivityFilter reports every key and pointer move of the windows.

#include "Clock.h"

#include <QObject>

#include <functional>
#include <memory>

class AutoLogOutDialogVM;
class NotificationVM;

// The signed-in state as the automatic sign-out sees it.
class ISignedInSession {
public:
    virtual ~ISignedInSession() = default;
    virtual bool SomeoneSignedIn() const = 0;
    // Signs the salesperson out (the main window's sign-out).
    virtual void Disconect() = 0;
};

class AutoLogoutTimer : public QObject {
    Q_OBJECT
public:
    // The warning's length in seconds, also the smallest delay for which the feature is active.
    static constexpr int _delayPopupIsOpen = 30;
    static inline const QString StillHere = QStringLiteral("Je suis toujours là");

    // `autoLogoutDelay` answers the selected register's delay in seconds (0 without one).
    AutoLogoutTimer(std::shared_ptr<ISignedInSession> session, std::function<int()> autoLogoutDelay,
                    QObject* parent = nullptr);
    ~AutoLogoutTimer() override;

    // Starts the feature after a sign-in (replaces the timers).
    void Initialize();
    // Activity seen: the period starts again.
    void RestartTimerAutoLogout();
    // Stops the inactivity timer (before a manual sign-out or a long synchronisation).
    void StopTimerAutoLogout();
    // A key pressed (its key code; 0 is no key) and a pointer move.
    void KeyWasPressed(int key);
    void MouseEvent();

    // The warning on screen, or none.
    NotificationVM* Warning() const;
    int TimerDisplay() const { return _timerDisplay; }

private:
    bool AutoLogoutEnabled() const;
    int AutoLogoutDelay() const;
    int InactivityMs() const;
    void WarningStep();
    void CountdownStep();
    void DropWarning();

    std::shared_ptr<ISignedInSession> session_;
    std::function<int()> delay_;
    int _timerDisplay = 0;
    std::unique_ptr<ITimer> _timerWhenDisplayPopup;
    std::unique_ptr<ITimer> _timerDisplayPopup;
    std::shared_ptr<AutoLogOutDialogVM> autoLogOutDialogVM;
};

// Watches the input of the application's windows (an event filter on the application) and
// reports keys and pointer moves to the automatic sign-out.
class ActivityFilter : public QObject {
    Q_OBJECT
public:
    explicit ActivityFilter(std::shared_ptr<AutoLogoutTimer> timer, QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<AutoLogoutTimer> timer_;
};
