#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <functional>

class QTimer;

// The run-loop semantics that plug-ins rely on, on top of a Qt thread: a thread's loop "has sources"
// while timers or sources made known through this class live on it, and a run ends at its limit or as
// soon as the last of them goes, answering whether any remain.
class OSKRunLoop
{
public:
    // Counts `source` as a source of the calling thread's loop until it is removed or destroyed.
    static void addSource(QObject *source);
    static void removeSource(QObject *source);
    // The sources counted on the calling thread.
    static int sourceCount();

    // A timer on the calling thread, counted as a source until it is invalidated (stopped and deleted
    // through invalidateTimer) or, for a one-shot timer, until it has fired.
    static QTimer *scheduledTimer(int intervalMs, bool repeats, std::function<void(QTimer *)> action);
    static void invalidateTimer(QTimer *timer);

    // Serves the calling thread's events until `limit` passes or no source remains. True when sources
    // remain; false at once when there were none to begin with.
    static bool runUntil(const QDeadlineTimer &limit);
};
