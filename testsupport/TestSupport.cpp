/*
 * Polls a condition while running the event loop in short slices, and sets up a temporary folder
 * that removes itself.
 */
#include "TestSupport.h"

#include <QThread>

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

TempFolder::TempFolder()
{
    dir_.setAutoRemove(true);
}
