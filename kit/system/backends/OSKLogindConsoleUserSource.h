#pragma once

#include "system/backends/OSKConsoleUserSource.h"

#include <QDBusConnection>

// The console user as logind knows it: the user of seat0's active session, when that session is a
// user's and not the login screen's. Without logind on the bus, or without a bus, nobody.
class OSKLogindConsoleUserSource : public OSKConsoleUserSource
{
public:
    explicit OSKLogindConsoleUserSource(const QDBusConnection &connection = QDBusConnection::systemBus());

    std::optional<OSKConsoleUser> consoleUser() const override;

private:
    QDBusConnection _connection;
};
