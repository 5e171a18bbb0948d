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
