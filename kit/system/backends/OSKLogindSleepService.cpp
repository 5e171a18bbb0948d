#include "system/backends/OSKLogindSleepService.h"

#include "dbus/OSKDBusPropertyReader.h"
#include "dbus/OSKLogindManagerProxy.h"
#include "dbus/OSKLogindNames.h"
#include "dbus/OSKLogindTypes.h"
#include "foundation/OSKPaths.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogindSleep, "tarnoly.system.sleep", QtWarningMsg)

namespace {

const QString &logindService = OSKLogindNames::service;
const QString &managerPath = OSKLogindNames::managerPath;

} // namespace

OSKLogindSleepService::OSKLogindSleepService(const QDBusConnection &connection)
    : _connection(connection)
{}

tl::expected<void, OSKSleepService::Failure> OSKLogindSleepService::suspend()
{
    OSKRegisterLogindTypes();
    const bool logindRuns = _connection.isConnected() && _connection.interface() &&
                            _connection.interface()->isServiceRegistered(logindService).value();
    if (!logindRuns) {
        qCDebug(lcLogindSleep) << "logind is not on the bus, asking the kernel";
        return suspendThroughKernel();
    }
    OSKLogindManagerProxy manager(logindService, managerPath, _connection);
    manager.setTimeout(OSKDBusPropertyReader::defaultTimeoutMs);
    // Not interactive: the daemon has nobody to ask, and root needs no authorization.
    QDBusPendingReply<> reply = manager.Suspend(false);
    reply.waitForFinished();
    if (!reply.isError())
        return {};
    // logind gone between the look-up and the call, or the bus with it: nobody answered at all.
    const QDBusError::ErrorType error = reply.error().type();
    if (error == QDBusError::ServiceUnknown || error == QDBusError::Disconnected) {
        qCWarning(lcLogindSleep) << "logind went away:" << reply.error().message();
        return tl::unexpected(Failure::Unavailable);
    }
    qCWarning(lcLogindSleep) << "logind refused to suspend:" << reply.error().name()
                             << reply.error().message();
    return tl::unexpected(Failure::Refused);
}

tl::expected<void, OSKSleepService::Failure> OSKLogindSleepService::suspendThroughKernel() const
{
    // One write, as sysfs wants it; the file is never created, a root without it has no such control.
    QFile state(OSKPaths::resolve(OSKPaths::powerState));
    if (!state.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly |
                    QIODevice::Unbuffered)) {
        qCDebug(lcLogindSleep) << "cannot open" << state.fileName() << state.errorString();
        return tl::unexpected(Failure::Unavailable);
    }
    const QByteArray request = QByteArrayLiteral("mem");
    if (state.write(request) != request.size()) {
        qCWarning(lcLogindSleep) << "the kernel refused to suspend:" << state.errorString();
        return tl::unexpected(Failure::Refused);
    }
    return {};
}
