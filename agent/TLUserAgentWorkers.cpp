#include "TLUserAgentWorkers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

TLUserAgentWorkers::TLUserAgentWorkers(QObject *parent)
    : QObject(parent)
{}

TLUserAgentWorkers::~TLUserAgentWorkers()
{
    if (!_stopping)
        stop(0);
}

void TLUserAgentWorkers::start(const QString &label, std::function<void()> work)
{
    if (_stopping)
        return;
    QThread *thread = QThread::create(std::move(work));
    thread->setObjectName(label);
    // Deleted by the main thread once it has ended, whether or not the agent still waits for it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    _threads.removeAll(nullptr);
    _threads.append(thread);
    thread->start();
}

bool TLUserAgentWorkers::stop(int deadlineMs)
{
    _stopping = true;
    const QDeadlineTimer deadline(deadlineMs);
    for (const QPointer<QThread> &thread : std::as_const(_threads)) {
        if (!thread)
            continue;
        thread->requestInterruption();
        // Ends the event loops the thread runs now and makes the next ones return at once.
        thread->quit();
    }
    const auto running = [this]() -> QThread * {
        const auto found =
            std::find_if(_threads.cbegin(), _threads.cend(),
                         [](const QPointer<QThread> &thread) { return thread && thread->isRunning(); });
        return found == _threads.cend() ? nullptr : found->data();
    };
    // A worker may wait for the main thread (a plug-in's interface is made there): keep serving it.
    // An ended thread is deleted while events are served: look for a running one only after that.
    QThread *thread = nullptr;
    do {
        QCoreApplication::processEvents();
        thread = running();
        if (thread)
            thread->wait(QDeadlineTimer(std::min<qint64>(10, deadline.remainingTime())));
    } while (thread && !deadline.hasExpired());
    const bool ended = running() == nullptr;
    // What is left is let go: each thread still deletes itself once it ends.
    _threads.clear();
    return ended;
}

bool TLUserAgentWorkers::isStopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}
