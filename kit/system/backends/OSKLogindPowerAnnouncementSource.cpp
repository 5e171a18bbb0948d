/*
 * Turns logind's sleep and shutdown signals into announcements for a handler, while holding a
 * delay inhibitor lock so logind waits for an acknowledgement. start() connects the signals and a
 * watcher for logind's registration, then takes the first lock. Each going-down announcement gets
 * a fresh nonzero argument, and allowPowerChange with that argument drops the lock so logind can
 * proceed. The lock is taken again after wake, after a cancelled shutdown and whenever logind
 * registers anew.
 */
#include "system/backends/OSKLogindPowerAnnouncementSource.h"

#include "dbus/OSKDBusPropertyReader.h"
#include "dbus/OSKLogindManagerProxy.h"
#include "dbus/OSKLogindNames.h"
#include "dbus/OSKLogindTypes.h"
#include "system/OSKProcessInfo.h"

#include <QDBusServiceWatcher>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogindAnnouncements, "tarnoly.system.announcements", QtWarningMsg)

namespace {

const QString &logindService = OSKLogindNames::service;
const QString &managerPath = OSKLogindNames::managerPath;

} // namespace

OSKLogindPowerAnnouncementSource::OSKLogindPowerAnnouncementSource(const QDBusConnection &connection)
    : _connection(connection)
{}

// Closing the last copy of the descriptor is what ends the lock; members go in reverse order.
OSKLogindPowerAnnouncementSource::~OSKLogindPowerAnnouncementSource() = default;

bool OSKLogindPowerAnnouncementSource::start(Handler handler)
{
    OSKRegisterLogindTypes();
    if (!_connection.isConnected()) {
        qCDebug(lcLogindAnnouncements) << "no system bus:" << _connection.lastError().message();
        return false;
    }
    _handler = std::move(handler);
    _manager = std::make_unique<OSKLogindManagerProxy>(logindService, managerPath, _connection);
    _manager->setTimeout(OSKDBusPropertyReader::defaultTimeoutMs);
    QObject::connect(_manager.get(), &OSKLogindManagerProxy::PrepareForSleep, _manager.get(),
                     [this](bool start) { prepareForSleep(start); });
    QObject::connect(_manager.get(), &OSKLogindManagerProxy::PrepareForShutdown, _manager.get(),
                     [this](bool start) { prepareForShutdown(start); });
    // logind may start (or restart) after us; without a lock it would not wait for the next sleep.
    _watcher = std::make_unique<QDBusServiceWatcher>(logindService, _connection,
                                                     QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(_watcher.get(), &QDBusServiceWatcher::serviceRegistered, _watcher.get(), [this] {
        // A newly registered logind knows nothing of a descriptor taken from its predecessor. It
        // is dropped first, because takeLock would otherwise see a valid lock and keep it.
        _lock = QDBusUnixFileDescriptor();
        takeLock();
    });
    takeLock();
    return true;
}

bool OSKLogindPowerAnnouncementSource::takeLock()
{
    // An already held lock is kept, so repeated wake or cancel signals never stack up locks.
    if (_lock.isValid())
        return true;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = _manager->Inhibit(
        QStringLiteral("sleep:shutdown"), OSKProcessInfo::processName(),
        QStringLiteral("Setting the wake alarm for scheduled actions"), QStringLiteral("delay"));
    reply.waitForFinished();
    if (reply.isError()) {
        qCDebug(lcLogindAnnouncements) << "no inhibitor lock:" << reply.error().message();
        return false;
    }
    _lock = reply.value();
    return _lock.isValid();
}

void OSKLogindPowerAnnouncementSource::announceGoingDown(quint32 messageCode)
{
    // Arguments count up from 1, leaving 0 to mean "none waiting". For example, a sleep announced
    // as 5 is released only by allowPowerChange(5), and a later announcement replaces the one
    // waiting.
    _waitingArgument = ++_lastArgument;
    if (_handler)
        _handler(messageCode, _waitingArgument);
}

void OSKLogindPowerAnnouncementSource::prepareForSleep(bool start)
{
    if (start) {
        announceGoingDown(systemWillSleepMessage);
        return;
    }
    // Before anything else: the next sleep must find the lock held again.
    takeLock();
    // The wake announcement gets its own argument but does not become the waiting one, so
    // acknowledging it releases nothing.
    const quintptr argument = ++_lastArgument;
    if (_handler)
        _handler(systemHasPoweredOnMessage, argument);
}

void OSKLogindPowerAnnouncementSource::prepareForShutdown(bool start)
{
    if (start)
        announceGoingDown(systemWillPowerOffMessage);
    else
        takeLock();
}

void OSKLogindPowerAnnouncementSource::allowPowerChange(quintptr messageArgument)
{
    // Stale or unknown acknowledgements, and 0, are ignored, so they cannot drop a lock taken for
    // a later announcement.
    if (messageArgument == 0 || messageArgument != _waitingArgument)
        return;
    _waitingArgument = 0;
    // Assigning an empty descriptor closes this copy; with no other copy open, logind's delay ends
    // and the sleep or power-off goes ahead.
    _lock = QDBusUnixFileDescriptor();
}
