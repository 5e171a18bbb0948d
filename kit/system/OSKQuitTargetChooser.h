#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Which process an application entry's quit or kill reaches, and which windows its polite quit asks to
// close: decided from what the kernel, logind, the display and the session bus established, so that
// nothing of another user or another session is touched on the strength of a name.
class OSKQuitTargetChooser
{
public:
    struct Candidate
    {
        qint64 pid = 0;
        // The process is in the console user's graphical session (logind's session of the pid).
        bool inConsoleSession = false;
    };

    struct Window
    {
        quint32 id = 0;
        // The pid of the client that owns the window, where the display or a checked hint says it.
        std::optional<qint64> ownerPid;
        // The instance and class names of WM_CLASS, where the window has them.
        QStringList classNames;
    };

    // Among the candidates (processes answering to the entry's name, in pid order) of the console
    // session: the first that owns a window, else the first that owns a bus name, else the first.
    static std::optional<qint64> choose(const QList<Candidate> &candidates, const QSet<qint64> &windowOwners,
                                        const QSet<qint64> &busNameOwners);
    // The windows known to belong to the process; a window whose owner is unknown belongs to nobody.
    static QList<quint32> windowsOf(const QList<Window> &windows, qint64 pid);
    // The owners of the windows that have a known owner.
    static QSet<qint64> ownersOf(const QList<Window> &windows);
    // The known owners of the windows whose WM_CLASS instance or class is `className`.
    static QSet<qint64> ownersOfClass(const QList<Window> &windows, const QString &className);
    // Whether a process outside every logind session is an application that the desktop of `uid`
    // launched, from the contents of its /proc/<pid>/cgroup: desktops start each application in a scope
    // of its own under the user's service manager ("app.slice/app-<id>.scope"), outside the login
    // session, while the manager's services (".service" units) are the user's background jobs.
    static bool isDesktopApplicationGroup(const QByteArray &controlGroups, uint uid);
};
