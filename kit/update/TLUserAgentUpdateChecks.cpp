#include "update/TLUserAgentUpdateChecks.h"

#include "foundation/OSKUserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

TLUserAgentUpdateChecks::TLUserAgentUpdateChecks(Environment environment, QObject *parent)
    : QObject(parent)
    , _environment(std::move(environment))
{
    _queue.setObjectName(queueLabel);
    _queueContext = new QObject;
    _queueContext->moveToThread(&_queue);
    connect(&_queue, &QThread::finished, _queueContext, &QObject::deleteLater);
    _queue.start();
}

TLUserAgentUpdateChecks::~TLUserAgentUpdateChecks()
{
    _queue.quit();
    // A check under way may be waiting for this thread to put up a panel: keep serving it until the
    // queue has ended.
    while (!_queue.wait(QDeadlineTimer(20)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::optional<qint64> TLUserAgentUpdateChecks::minimumInterval(qint64 frequency)
{
    switch (frequency) {
    case 0:
        return 86400;
    case 1:
        return 604800;
    case 2:
        return 2592000;
    default:
        return std::nullopt;
    }
}

bool TLUserAgentUpdateChecks::isAutomaticCheckDue(qint64 frequency, const QVariant &lastCheck,
                                                  const QDateTime &now)
{
    const std::optional<qint64> interval = minimumInterval(frequency);
    if (!interval)
        return true;
    if (lastCheck.typeId() != QMetaType::QDateTime || !lastCheck.toDateTime().isValid())
        return true;
    const qint64 elapsedMs = lastCheck.toDateTime().msecsTo(now);
    // A date ahead of now would hold automatic checks back until the clock reaches it again.
    if (elapsedMs < 0)
        return true;
    return elapsedMs > *interval * 1000;
}

void TLUserAgentUpdateChecks::checkUpdatesMenu()
{
    _autoUpdatesChecking = false;
    checkUpdatesManually(true, -1);
}

void TLUserAgentUpdateChecks::checkUpdatesManually(bool manual, qint64 checkUpdateFrequency)
{
    if (!manual) {
        const QVariant lastCheck = _environment.defaults->objectForKey(lastUpdateCheckKey);
        if (!isAutomaticCheckDue(checkUpdateFrequency, lastCheck, _environment.clock()))
            return;
    }
    ++_pendingChecks;
    QMetaObject::invokeMethod(
        _queueContext,
        [this, manual] {
            performCheck(manual);
            --_pendingChecks;
        },
        Qt::QueuedConnection);
}

void TLUserAgentUpdateChecks::performCheck(bool manual)
{
    TLUpdateCheckerProtocol *checker = _environment.checker;
    if (!checker->updateLatestVersionDictionary()) {
        // Reported while the last manual check has not ended up to date; the date stays, so the next
        // tick tries again. A tick reports a streak of failures once: offline, the panel would come
        // back every minute. The user's own check is always answered.
        const bool reported = _failureReported.exchange(true);
        if (!_autoUpdatesChecking && (manual || !reported))
            show(serverUnreachableMessage);
        return;
    }
    _failureReported = false;
    onMainThread([this] {
        _environment.defaults->setObject(_environment.clock(), lastUpdateCheckKey);
        _environment.defaults->synchronize();
    });
    if (const std::optional<QString> version = checker->latestVersion()) {
        const std::optional<QUrl> downloadURL = checker->latestVersionURL();
        onMainThread([&] {
            if (_environment.showUpdatePanel)
                _environment.showUpdatePanel(*version, downloadURL);
        });
    } else if (manual) {
        show(upToDateMessage);
        _autoUpdatesChecking = true;
    }
}

bool TLUserAgentUpdateChecks::waitForChecks(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (_pendingChecks > 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void TLUserAgentUpdateChecks::show(const QString &messageKey)
{
    onMainThread([&] {
        if (_environment.showSimplePanel)
            _environment.showSimplePanel(messageKey);
    });
}

void TLUserAgentUpdateChecks::onMainThread(const std::function<void()> &work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}
