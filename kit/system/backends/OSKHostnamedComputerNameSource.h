#pragma once

#include "system/backends/OSKComputerNameSource.h"

#include <QDBusConnection>

// The computer's name as hostnamed gives it: the pretty host name the owner chose, else the host name.
class OSKHostnamedComputerNameSource : public OSKComputerNameSource
{
public:
    explicit OSKHostnamedComputerNameSource(const QDBusConnection &connection = QDBusConnection::systemBus());

    std::optional<QString> computerName() const override;

private:
    QDBusConnection _connection;
};
