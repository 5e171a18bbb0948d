/*
 * Asks whether the daemon and the user's agent answer, one poll at a time on a single-thread pool,
 * and repeats through a single-shot timer. Each poll carries the chain number it started under;
 * stop() or a new checkProcesses bumps that number, so an older poll's completion no longer
 * re-arms the timer.
 */
#include "TLProcessStatusPoller.h"

#include "ipc/TLCommunicationCenter.h"

#include <QSemaphore>

#include <unistd.h>

TLProcessStatusPoller::TLProcessStatusPoller(QObject *parent)
    : QObject(parent)
{
    _timerToChekProcesses.setSingleShot(true);
    _timerToChekProcesses.setInterval(checkProcessesIntervalMs);
    connect(&_timerToChekProcesses, &QTimer::timeout, this, [this] {
        const quint64 chain = _pollChain.load();
        _statusQueue.start([this, chain] {
            runPoll();
            QMetaObject::invokeMethod(
                this, [this, chain] { scheduleNextPoll(chain); }, Qt::QueuedConnection);
        });
    });
    // A private serial queue: one status poll at a time.
    _statusQueue.setMaxThreadCount(1);
}

TLProcessStatusPoller::~TLProcessStatusPoller()
{
    stop();
    _statusQueue.waitForDone();
}

void TLProcessStatusPoller::checkProcesses()
{
    const quint64 chain = _pollChain.fetch_add(1) + 1;
    QSemaphore done;
    // The caller blocks until this poll is done; the wait keeps the stack semaphore alive for the
    // worker.
    _statusQueue.start([this, &done] {
        runPoll();
        done.release();
    });
    done.acquire();
    scheduleNextPoll(chain);
}

void TLProcessStatusPoller::stop()
{
    _pollChain.fetch_add(1);
    _timerToChekProcesses.stop();
}

void TLProcessStatusPoller::runPoll()
{
    _allowProcessLaunch = false;
    checkDaemon();
    checkUserAgent();
    _allowProcessLaunch = true;
}

void TLProcessStatusPoller::scheduleNextPoll(quint64 chain)
{
    // A stale chain number leaves the timer stopped, ending that chain.
    if (chain == _pollChain.load())
        _timerToChekProcesses.start();
}

void TLProcessStatusPoller::checkDaemon()
{
    Q_EMIT daemonChecked(TLCommunicationCenter::sharedInstance().pingDaemon());
}

void TLProcessStatusPoller::checkUserAgent()
{
    Q_EMIT agentChecked(TLCommunicationCenter::sharedInstance().pingAgentOfUser(uint(geteuid())));
}
