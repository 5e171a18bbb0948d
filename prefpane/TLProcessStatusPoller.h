#pragma once

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

// Whether the daemon and the user's agent answer, asked on a private serial queue every 10 seconds while
// the pane is shown. One chain of polls at a time: starting again ends the previous chain.
class TLProcessStatusPoller : public QObject
{
    Q_OBJECT

public:
    static constexpr int checkProcessesIntervalMs = 10000;

    explicit TLProcessStatusPoller(QObject *parent = nullptr);
    ~TLProcessStatusPoller() override;

    // Starts a new chain: the first poll runs at once and is waited for, the next 10 seconds later.
    void checkProcesses();
    // Cancels the pending poll; a poll under way finishes and schedules nothing.
    void stop();
    bool isPolling() const { return _timerToChekProcesses.isActive(); }
    // False while a poll runs and before the first one ends.
    bool allowProcessLaunch() const { return _allowProcessLaunch; }
    void setAllowProcessLaunch(bool allow) { _allowProcessLaunch = allow; }

    // Both ping on the calling thread; their answers reach the main thread through the signals.
    void checkDaemon();
    void checkUserAgent();

Q_SIGNALS:
    void daemonChecked(bool running);
    void agentChecked(bool running);

private:
    void runPoll();
    void scheduleNextPoll(quint64 chain);

    // The pending status poll; stopping it cancels the chain.
    QTimer _timerToChekProcesses;
    std::atomic<bool> _allowProcessLaunch{false};
    // A poll of an older chain schedules nothing.
    std::atomic<quint64> _pollChain{0};
    QThreadPool _statusQueue;
};
