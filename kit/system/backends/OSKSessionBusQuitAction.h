#pragma once

#include <QSet>
#include <QString>

#include <optional>

// An application's own quit action on the session bus: the org.freedesktop.Application interface that
// an application exports under its well-known name, where that name belongs to the process and, when
// the application lists its actions, "quit" is among them.
class OSKSessionBusQuitAction
{
public:
    // Whether the process offered the action and took the request.
    static bool activate(qint64 pid);
    // The processes that own a well-known name on the session bus, as the bus itself knows them.
    static QSet<qint64> nameOwners();
    // The process that owns the well-known name, where one does.
    static std::optional<qint64> ownerOf(const QString &name);
};
