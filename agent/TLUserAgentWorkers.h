#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>

// The threads on which the agent warns and acts: one per request, named after its queue, so that no
// request waits for another. The agent owns them: stopping asks each to end and waits for them up to a
// deadline, so that quitting never leaves one running on a destroyed controller. A request's work must
// hold what it uses itself: a thread still busy at the deadline is let go and ends on its own.
class TLUserAgentWorkers : public QObject
{
    Q_OBJECT

public:
    explicit TLUserAgentWorkers(QObject *parent = nullptr);
    ~TLUserAgentWorkers() override;

    // Runs `work` on a new thread named `label`; nothing once stopping has begun.
    void start(const QString &label, std::function<void()> work);

    // Asks every thread to end (their run-loop rounds return at once, see isStopRequested) and waits,
    // serving the calling thread's events, until they have ended or `deadlineMs` has passed. True when
    // every thread ended in time.
    bool stop(int deadlineMs);

    // Whether the calling worker has been asked to end; its work stops serving its run loop then.
    static bool isStopRequested();

private:
    QList<QPointer<QThread>> _threads;
    bool _stopping = false;
};
