#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

// The console's graphical session of a user and the session a process belongs to, as logind knows them
// from the kernel's control groups: a remote login, a terminal multiplexer started there, a timer's job
// or a user service lie outside the console's session even when they run as its user.
class OSKLogindProcessSessions
{
public:
    explicit OSKLogindProcessSessions(const QDBusConnection &connection = QDBusConnection::systemBus());

    // seat0's active session (its object path) when it is a user session of `uid`; nothing otherwise.
    std::optional<QString> consoleSessionOf(uint uid) const;
    // The session (its object path) that the process belongs to; nothing when it belongs to none or
    // logind cannot say.
    std::optional<QString> sessionOfProcess(qint64 pid) const;

private:
    QDBusConnection _connection;
};
