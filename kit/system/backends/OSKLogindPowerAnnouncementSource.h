#pragma once

#include "system/backends/OSKPowerAnnouncementSource.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

#include <memory>

class OSKLogindManagerProxy;
class QDBusServiceWatcher;

// logind's PrepareForSleep and PrepareForShutdown signals as announcements. A "delay" inhibitor lock
// on sleep and shutdown makes logind wait for us; acknowledging a sleep or a power-off releases it, and
// a new one is taken after wake (or when a shutdown is called off, or when logind appears on the bus).
class OSKLogindPowerAnnouncementSource : public OSKPowerAnnouncementSource
{
public:
    explicit OSKLogindPowerAnnouncementSource(
        const QDBusConnection &connection = QDBusConnection::systemBus());
    ~OSKLogindPowerAnnouncementSource() override;

    bool start(Handler handler) override;
    void allowPowerChange(quintptr messageArgument) override;

    bool holdsLock() const { return _lock.isValid(); }

private:
    bool takeLock();
    void announceGoingDown(quint32 messageCode);
    void prepareForSleep(bool start);
    void prepareForShutdown(bool start);

    QDBusConnection _connection;
    std::unique_ptr<OSKLogindManagerProxy> _manager;
    std::unique_ptr<QDBusServiceWatcher> _watcher;
    QDBusUnixFileDescriptor _lock;
    Handler _handler;
    quintptr _lastArgument = 0;
    // The announcement whose acknowledgement releases the lock; 0 when none waits.
    quintptr _waitingArgument = 0;
};
