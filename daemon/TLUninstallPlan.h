#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How `uninstall` takes the application off the machine once the user-side processes are stopped.
// A packaged installation belongs to the package manager: deleting its files behind the manager's back
// would leave a database that lists files no longer there, so the package is removed through it. The
// removal stops the daemon's own service, and the service manager then kills everything in the
// service, so the removal must run outside it. A staged or hand-installed tree is simply deleted.
class TLUninstallPlan
{
public:
    enum class Method {
        // Delete the application bundle: nothing else owns it.
        DeleteApplication,
        // Run `program arguments` and wait for it: it hands the removal to the service manager as a
        // unit of its own and returns at once.
        RunCommand,
        // Start `program arguments` in a session of its own without waiting: no service manager will
        // stop the daemon, so a detached process outlives it.
        StartDetachedCommand,
        // Touch nothing: the package manager owns the files, but its command is missing.
        LeaveInPlace,
    };

    // What the plan depends on, read from the machine by probe().
    struct Facts
    {
        QString root;               // the install root, empty for "/"
        bool packageListed = false; // the package database under the root lists the installation
        QString dpkg;               // the package manager's command under the root, empty if not executable
        QString systemdRun;         // the service manager's command, empty if not executable
        bool systemdBooted = false; // the machine runs under systemd as its service manager
    };

    static inline const QString packageName = QStringLiteral("tarnoly");
    static inline const QString removalUnit = QStringLiteral("tarnoly-uninstall");

    // A running process as the kernel names its program: the text of /proc/<pid>/exe.
    struct RunningProcess
    {
        qint64 pid = 0;
        QString executable;
    };

    static TLUninstallPlan forFacts(const Facts &facts);
    static Facts probe();

    // The user-side programs of this installation, which uninstall stops: the agent and the settings
    // application, by their executables inside the installed bundle.
    static QStringList userSideExecutables();
    // The processes whose program is one of `executables`, each with that program's path; a program
    // replaced or removed since it started (the kernel then adds " (deleted)") is still that program.
    // Never matched by name: any user can name a process anything.
    static QList<RunningProcess> processesRunning(const QList<RunningProcess> &processes,
                                                  const QStringList &executables);
    static QList<RunningProcess> probeProcesses();
    // Kills the process if it still runs `executable`, through a descriptor of the process itself so that
    // a pid given meanwhile to another process is never hit; false when nothing was killed.
    static bool stopProcess(qint64 pid, const QString &executable);

    Method method = Method::DeleteApplication;
    QString program;
    QStringList arguments;
};
