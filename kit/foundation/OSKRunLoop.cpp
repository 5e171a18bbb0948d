#include "foundation/OSKRunLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

struct LoopState
{
    QSet<QObject *> sources;
    QList<QPointer<QEventLoop>> runs;
};

// Keyed by thread: a source may be destroyed from another thread than the one it was counted on.
QMutex stateLock;
QHash<QThread *, LoopState> states;
QHash<QObject *, QThread *> ownerThreads;

void forget(QObject *source)
{
    QList<QPointer<QEventLoop>> toQuit;
    {
        QMutexLocker locker(&stateLock);
        QThread *thread = ownerThreads.take(source);
        if (!thread)
            return;
        LoopState &state = states[thread];
        state.sources.remove(source);
        if (state.sources.isEmpty())
            toQuit = state.runs;
    }
    // QEventLoop::quit is safe from any thread.
    for (const QPointer<QEventLoop> &run : toQuit)
        if (run)
            run->quit();
}

} // namespace

void OSKRunLoop::addSource(QObject *source)
{
    if (!source)
        return;
    {
        QMutexLocker locker(&stateLock);
        if (ownerThreads.contains(source))
            return;
        ownerThreads.insert(source, QThread::currentThread());
        states[QThread::currentThread()].sources.insert(source);
    }
    QObject::connect(
        source, &QObject::destroyed, source, [source] { forget(source); }, Qt::DirectConnection);
}

void OSKRunLoop::removeSource(QObject *source)
{
    forget(source);
}

int OSKRunLoop::sourceCount()
{
    QMutexLocker locker(&stateLock);
    const auto found = states.constFind(QThread::currentThread());
    return found == states.constEnd() ? 0 : int(found->sources.size());
}

QTimer *OSKRunLoop::scheduledTimer(int intervalMs, bool repeats, std::function<void(QTimer *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(intervalMs);
    timer->setSingleShot(!repeats);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, repeats, action = std::move(action)] {
        if (action)
            action(timer);
        if (!repeats)
            invalidateTimer(timer);
    });
    addSource(timer);
    timer->start();
    return timer;
}

void OSKRunLoop::invalidateTimer(QTimer *timer)
{
    if (!timer)
        return;
    timer->stop();
    removeSource(timer);
    timer->deleteLater();
}

bool OSKRunLoop::runUntil(const QDeadlineTimer &limit)
{
    if (sourceCount() == 0)
        return false;
    QEventLoop run;
    {
        QMutexLocker locker(&stateLock);
        states[QThread::currentThread()].runs.append(&run);
    }
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, &run, &QEventLoop::quit);
    limitTimer.start(int(std::clamp<qint64>(limit.remainingTime(), 0, std::numeric_limits<int>::max())));
    // The last source may have gone between the count and the registration of this run.
    if (sourceCount() > 0)
        run.exec();
    {
        QMutexLocker locker(&stateLock);
        LoopState &state = states[QThread::currentThread()];
        state.runs.removeAll(&run);
        // A finished thread's address may come back for another one.
        if (state.runs.isEmpty() && state.sources.isEmpty())
            states.remove(QThread::currentThread());
    }
    // Deferred deletions of invalidated timers happen here, so the count is up to date.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return sourceCount() > 0;
}
