#include "system/OSKQuitTargetChooser.h"

std::optional<qint64> OSKQuitTargetChooser::choose(const QList<Candidate> &candidates,
                                                   const QSet<qint64> &windowOwners,
                                                   const QSet<qint64> &busNameOwners)
{
    std::optional<qint64> busNameOwner;
    std::optional<qint64> first;
    for (const Candidate &candidate : candidates) {
        // pid 0 and 1 are never the user's application, whatever a listing says.
        if (!candidate.inConsoleSession || candidate.pid <= 1)
            continue;
        // A helper started before the application (a launcher, a crash reporter) may answer to the
        // same name; the process the user deals with is the one behind the window or the bus name.
        if (windowOwners.contains(candidate.pid))
            return candidate.pid;
        if (!busNameOwner && busNameOwners.contains(candidate.pid))
            busNameOwner = candidate.pid;
        if (!first)
            first = candidate.pid;
    }
    return busNameOwner ? busNameOwner : first;
}

QList<quint32> OSKQuitTargetChooser::windowsOf(const QList<Window> &windows, qint64 pid)
{
    QList<quint32> result;
    for (const Window &window : windows)
        if (window.ownerPid && *window.ownerPid == pid)
            result.append(window.id);
    return result;
}

QSet<qint64> OSKQuitTargetChooser::ownersOf(const QList<Window> &windows)
{
    QSet<qint64> result;
    for (const Window &window : windows)
        if (window.ownerPid)
            result.insert(*window.ownerPid);
    return result;
}

QSet<qint64> OSKQuitTargetChooser::ownersOfClass(const QList<Window> &windows, const QString &className)
{
    QSet<qint64> result;
    for (const Window &window : windows)
        if (window.ownerPid && !className.isEmpty() && window.classNames.contains(className))
            result.insert(*window.ownerPid);
    return result;
}

bool OSKQuitTargetChooser::isDesktopApplicationGroup(const QByteArray &controlGroups, uint uid)
{
    // Only the unified hierarchy's line ("0::<path>") names the process's unit.
    for (const QByteArray &line : controlGroups.split('\n')) {
        if (!line.startsWith("0::"))
            continue;
        const QList<QByteArray> parts = line.mid(3).split('/');
        const QByteArray manager = "user@" + QByteArray::number(uid) + ".service";
        const qsizetype at = parts.indexOf(manager);
        // Exactly <manager>/app.slice/app-<id>.scope: a scope nested deeper was made by a process of its own.
        if (at < 0 || parts.size() != at + 3 || parts.at(at + 1) != "app.slice")
            return false;
        const QByteArray &unit = parts.at(at + 2);
        return unit.startsWith("app-") && unit.endsWith(".scope");
    }
    return false;
}
