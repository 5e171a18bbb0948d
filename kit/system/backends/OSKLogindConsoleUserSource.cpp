/*
 * Finds the console user by walking logind's objects in three blocking D-Bus steps: the seat0
 * object from the manager, that seat's ActiveSession property, then all of that session's
 * properties. Any failed step is logged at debug level and yields nothing, as does a seat with no
 * foreground session or a session whose class is not "user". Each call repeats the whole walk;
 * nothing is cached between calls.
 */
#include "system/backends/OSKLogindConsoleUserSource.h"

#include "dbus/OSKDBusPropertyReader.h"
#include "dbus/OSKLogindManagerProxy.h"
#include "dbus/OSKLogindNames.h"
#include "dbus/OSKLogindTypes.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogindConsoleUser, "tarnoly.system.logind", QtWarningMsg)

namespace {

const QString &logindService = OSKLogindNames::service;
const QString &managerPath = OSKLogindNames::managerPath;
const QString &seatInterface = OSKLogindNames::seatInterface;
const QString &sessionInterface = OSKLogindNames::sessionInterface;
// The seat with the machine's own screen and keyboard; other seats are not "the console".
const QString consoleSeat = QStringLiteral("seat0");

} // namespace

OSKLogindConsoleUserSource::OSKLogindConsoleUserSource(const QDBusConnection &connection)
    : _connection(connection)
{}

std::optional<OSKConsoleUser> OSKLogindConsoleUserSource::consoleUser() const
{
    // Called on every lookup, before any of the custom-typed replies below are cast.
    OSKRegisterLogindTypes();
    if (!_connection.isConnected()) {
        qCDebug(lcLogindConsoleUser) << "no system bus:" << _connection.lastError().message();
        return std::nullopt;
    }

    OSKLogindManagerProxy manager(logindService, managerPath, _connection);
    // Bounds each blocking call, so a logind that hangs delays the caller for at most the reader's
    // default timeout.
    manager.setTimeout(OSKDBusPropertyReader::defaultTimeoutMs);
    QDBusPendingReply<QDBusObjectPath> seatPath = manager.GetSeat(consoleSeat);
    seatPath.waitForFinished();
    if (seatPath.isError()) {
        qCDebug(lcLogindConsoleUser) << "no console seat:" << seatPath.error().message();
        return std::nullopt;
    }

    // The seat's object path is taken from logind's answer instead of being built from the seat's
    // name.
    const OSKDBusPropertyReader seat(_connection, logindService, seatPath.value().path());
    const tl::expected<QVariant, QDBusError> active =
        seat.get(seatInterface, QStringLiteral("ActiveSession"));
    if (!active) {
        qCDebug(lcLogindConsoleUser) << "no active session:" << active.error().message();
        return std::nullopt;
    }
    // A seat without a session in the foreground reports an empty id and the path "/".
    const auto activeSession = qdbus_cast<OSKDBusNamedPath>(*active);
    if (activeSession.name.isEmpty() || activeSession.path.path() == QLatin1String("/"))
        return std::nullopt;

    const OSKDBusPropertyReader session(_connection, logindService, activeSession.path.path());
    const tl::expected<QVariantMap, QDBusError> properties = session.getAll(sessionInterface);
    if (!properties) {
        qCDebug(lcLogindConsoleUser) << "unreadable session:" << properties.error().message();
        return std::nullopt;
    }
    // The login screen has a session of its own on the seat; nobody is logged in while it shows.
    if (properties->value(QStringLiteral("Class")).toString() != QLatin1String("user"))
        return std::nullopt;
    // Only the uid is kept from the User property. The session's object path goes into the result
    // so it can be compared directly with the paths that GetSessionByPID answers.
    const auto user = qdbus_cast<OSKDBusUserPath>(properties->value(QStringLiteral("User")));
    return OSKConsoleUser{properties->value(QStringLiteral("Name")).toString(), user.uid,
                          activeSession.path.path()};
}
