/*
 * Finds the one process that an application entry's quit or kill reaches in the caller's console
 * session and opens it as a process handle. named keeps the launched applications that answer to
 * the name or that the matching desktop entry launched. find marks each one as inside or outside
 * the console session and lets the chooser pick among them. It then opens the chosen pid with its
 * recorded start time.
 */
#include "system/OSKSessionApplicationFinder.h"

#include "system/OSKDesktopEntry.h"
#include "system/OSKLaunchedApplication.h"
#include "system/OSKQuitTargetChooser.h"
#include "system/backends/OSKSessionBusQuitAction.h"
#include "system/backends/OSKX11WindowCloser.h"

#include "foundation/OSKPaths.h"

#include <QFile>

#include <unistd.h>

namespace {

QByteArray controlGroupsOf(qint64 pid)
{
    QFile file(OSKPaths::processTable + QStringLiteral("/%1/cgroup").arg(pid));
    // Reads at most 64 KiB. An unreadable file gives an empty array, which has no "0::" line, so
    // isDesktopApplicationGroup returns false.
    return file.open(QIODevice::ReadOnly) ? file.read(qint64(64) * 1024) : QByteArray();
}

} // namespace

QList<OSKLaunchedApplication> OSKSessionApplicationFinder::named(const QString &name)
{
    QList<OSKLaunchedApplication> applications = OSKLaunchedApplication::launchedApplications();
    // An entry chosen by its desktop file holds the desktop id, which the process rarely answers to:
    // what the file launches does.
    const std::optional<OSKDesktopEntry> entry = OSKDesktopEntry::named(name);
    QSet<qint64> classOwners;
    std::optional<qint64> busNameOwner;
    if (entry) {
        if (!entry->startupWMClass.isEmpty())
            classOwners = OSKQuitTargetChooser::ownersOfClass(
                OSKX11WindowCloser().managedWindows().value_or(QList<OSKQuitTargetChooser::Window>()),
                entry->startupWMClass);
        // Both owner lookups are made only when a desktop entry exists, because only
        // entry->launched uses them.
        busNameOwner = OSKSessionBusQuitAction::ownerOf(name);
    }
    applications.removeIf([&](const OSKLaunchedApplication &application) {
        return !application.answersToName(name) &&
               !(entry && entry->launched(application, classOwners, busNameOwner));
    });
    return applications;
}

OSKSessionApplicationFinder::OSKSessionApplicationFinder(OSKLogindProcessSessions sessions)
    : _sessions(std::move(sessions))
{}

std::optional<OSKProcessHandle> OSKSessionApplicationFinder::find(const QString &name) const
{
    // If the calling user has no console session, nothing is found, whatever is running.
    const std::optional<QString> console = _sessions.consoleSessionOf(uint(::getuid()));
    if (!console)
        return std::nullopt;
    const QList<OSKLaunchedApplication> applications = named(name);
    if (applications.isEmpty())
        return std::nullopt;

    QList<OSKQuitTargetChooser::Candidate> candidates;
    qsizetype inSession = 0;
    for (const OSKLaunchedApplication &application : applications) {
        const std::optional<QString> session = _sessions.sessionOfProcess(application.pid);
        // A process that logind places in a session counts only if that session is the console's.
        // A process outside every session counts only if its cgroup is a desktop application
        // scope.
        const bool inConsoleSession = session ? session == console
                                              : OSKQuitTargetChooser::isDesktopApplicationGroup(
                                                    controlGroupsOf(application.pid), uint(::getuid()));
        inSession += inConsoleSession ? 1 : 0;
        candidates.append({application.pid, inConsoleSession});
    }
    // The display and the bus are asked only when there is a choice to make.
    QSet<qint64> windowOwners;
    QSet<qint64> busNameOwners;
    // With one or no candidate in the session, the chooser returns the first one anyway, so the
    // empty owner sets change nothing.
    if (inSession > 1) {
        windowOwners = OSKQuitTargetChooser::ownersOf(
            OSKX11WindowCloser().managedWindows().value_or(QList<OSKQuitTargetChooser::Window>()));
        busNameOwners = OSKSessionBusQuitAction::nameOwners();
    }
    const std::optional<qint64> chosen =
        OSKQuitTargetChooser::choose(candidates, windowOwners, busNameOwners);
    if (!chosen)
        return std::nullopt;
    // The start time read at listing is passed in, so a process that has ended and whose pid was
    // reused fails to open.
    for (const OSKLaunchedApplication &application : applications)
        if (application.pid == *chosen)
            return OSKProcessHandle::open(application.pid, application.startTime);
    return std::nullopt;
}
