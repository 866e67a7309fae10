/*
 * Counts wrong sign-in codes and keeps a waiting state that Failed raises and that the timer or
 * Succeeded ends.
 */
#include "SignInThrottle.h"

#include "Context.h"

#include <algorithm>

SignInThrottle& SignInThrottle::Current()
{
    return Services::Current().Own<SignInThrottle>();
}

int SignInThrottle::NextWaitMs() const
{
    // The wrong codes after the free ones double the wait, up to the longest.
    const int doublings = failures_ - kFreeAttempts;
    if (doublings < 0) return 0;
    // Failures 1, 2, 3 and 4 give 1000, 2000, 4000 and 8000 cut to 5000; capping the shift at 8
    // keeps a long series from overflowing.
    return std::min(kLongestWaitMs, kFirstWaitMs << std::min(doublings, 8));
}

void SignInThrottle::Failed()
{
    // Read before the count rises, so the first failure waits 0.
    const int wait = NextWaitMs();
    ++failures_;
    if (wait <= 0) return;
    if (!timer_) {
        timer_ = Time::Timers().Create();
        timer_->SetSingleShot(true);
        connect(timer_.get(), &ITimer::Tick, this, [this] { SetWaiting(false); });
    }
    timer_->Stop();
    timer_->Start(wait);
    SetWaiting(true);
}

void SignInThrottle::Succeeded()
{
    failures_ = 0;
    if (timer_) timer_->Stop();
    SetWaiting(false);
}

void SignInThrottle::SetWaiting(bool waiting)
{
    if (waiting_ == waiting) return;
    waiting_ = waiting;
    Q_EMIT waitingChanged();
}
