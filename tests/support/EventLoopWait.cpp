#include "EventLoopWait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int pollMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The loop gives the thread an event dispatcher, and the timer wakes it when nothing else does: a
    // condition that changes without an event (a file, another process) is still seen, without spinning
    // a core that the processes under test need.
    QEventLoop loop;
    QTimer tick;
    tick.start(pollMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
