/*
 * Answers two session questions through logind, with fresh blocking calls on every use: the
 * console session of a given uid, and the session a process belongs to. Both answers are session
 * object paths, so a caller can compare them directly to tell whether a process runs in the
 * console's session.
 */
#include "system/backends/OSKLogindProcessSessions.h"

#include "dbus/OSKDBusPropertyReader.h"
#include "dbus/OSKLogindManagerProxy.h"
#include "dbus/OSKLogindNames.h"
#include "system/backends/OSKLogindConsoleUserSource.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogindProcessSessions, "tarnoly.system.logind.sessions", QtWarningMsg)

OSKLogindProcessSessions::OSKLogindProcessSessions(const QDBusConnection &connection)
    : _connection(connection)
{}

std::optional<QString> OSKLogindProcessSessions::consoleSessionOf(uint uid) const
{
    // Reuses the console-user lookup on the same bus. A different uid at the console, or a source
    // that gave no session path, means nothing.
    const std::optional<OSKConsoleUser> user = OSKLogindConsoleUserSource(_connection).consoleUser();
    if (!user || user->uid != uid || user->session.isEmpty())
        return std::nullopt;
    return user->session;
}

std::optional<QString> OSKLogindProcessSessions::sessionOfProcess(qint64 pid) const
{
    // A pid of 0 or below names no process here and is refused before any call.
    if (pid <= 0 || !_connection.isConnected())
        return std::nullopt;
    OSKLogindManagerProxy manager(OSKLogindNames::service, OSKLogindNames::managerPath, _connection);
    manager.setTimeout(OSKDBusPropertyReader::defaultTimeoutMs);
    QDBusPendingReply<QDBusObjectPath> session = manager.GetSessionByPID(uint(pid));
    session.waitForFinished();
    if (session.isError()) {
        qCDebug(lcLogindProcessSessions) << "no session for" << pid << session.error().message();
        return std::nullopt;
    }
    return session.value().path();
}
