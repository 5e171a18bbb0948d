#pragma once

#include <QList>
#include <QString>

// Which processes of a given short name run, read from the kernel's process table, and the calling
// process's own short name.
class OSKProcessInfo
{
public:
    // The ids of every running process whose short command name (the kernel's 15 characters at most)
    // equals `name` exactly, in the order of the process table.
    static QList<qint64> pidsOfProcessesWithName(const QString &name);
    // The real user ids of the same processes, in the same order.
    static QList<qint64> uidsOfProcessesWithName(const QString &name);
    // The calling process's short command name as the kernel keeps it.
    static QString processName();
};
