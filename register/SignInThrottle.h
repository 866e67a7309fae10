#pragma once
// The pause after wrong sign-in codes: the first wrong code costs nothing, each one after it
// makes the keypad wait a little longer (1, 2, 4, then 5 seconds), so that codes cannot be tried
// out by hand at speed. A sign-in ends the series. It belongs to the installed context, so that
// leaving and reopening the sign-in page does not start the series again; its timer comes from
// the context's timer factory.

#include "Clock.h"

#include <QObject>

#include <memory>

class SignInThrottle : public QObject {
    Q_OBJECT
public:
    static constexpr int kFreeAttempts = 1;
    static constexpr int kFirstWaitMs = 1000;
    static constexpr int kLongestWaitMs = 5000;

    // The installed context's.
    static SignInThrottle& Current();

    // Whether the keypad waits now.
    bool Waiting() const { return waiting_; }
    // The wait that the next wrong code costs.
    int NextWaitMs() const;

    // A wrong code: the wait starts (none for the first ones).
    void Failed();
    // A sign-in: the series ends, and a wait in progress with it.
    void Succeeded();

Q_SIGNALS:
    void waitingChanged();

private:
    void SetWaiting(bool waiting);

    int failures_ = 0;
    bool waiting_ = false;
    std::unique_ptr<ITimer> timer_;
};
