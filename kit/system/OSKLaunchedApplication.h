#pragma once

#include <QList>
#include <QString>

// One application the user has launched, as the process table shows it, and the rules by which a
// schedule entry's "Application name" finds it.
//
// The user's launched applications are the processes whose real uid is the calling process's, that
// have an executable (kernel threads and zombies have none), in the order of the process table.
//
// Such a process answers to a name (exact, case-sensitive) when the name equals:
//   - its application path's file name without extension, the application path being the bundle
//     folder for an executable inside "X.app/Contents/Linux/", else the executable itself
//     ("/usr/bin/xterm" answers to "xterm", ".../Viewer.app/Contents/Linux/viewer" to "Viewer");
//   - its command name without extension, which for a script started through its "#!" line is the
//     script's file name (the executable is then the interpreter); the kernel keeps 15 characters
//     of it, so a longer name answers when its first 15 characters match;
//   - the desktop entry it was started from, without ".desktop", where the launcher recorded it in
//     the process's environment (GIO_LAUNCHED_DESKTOP_FILE): "org.example.Viewer.desktop" started
//     "/usr/bin/viewer", which answers to "org.example.Viewer" as well as to "viewer". Its children
//     inherit the variable: where the launcher also recorded the pid it started
//     (GIO_LAUNCHED_DESKTOP_FILE_PID), only that process answers to the entry.
//
// The user's processes of every session are listed: which of them an action may touch (the console
// session's) is its caller's decision.
struct OSKLaunchedApplication
{
    qint64 pid = 0;
    QString executablePath;
    QString commandName;
    QString desktopEntryPath;
    // Field 22 of /proc/<pid>/stat, which tells this process from a later one given the same pid.
    quint64 startTime = 0;

    // The desktop entry recorded in a process's environment (NUL-separated), if it is that process's.
    static QString desktopEntryFromEnvironment(const QByteArray &environment, qint64 pid);

    // The path the system shows for the application (the bundle folder for a bundled executable).
    QString applicationPath() const;
    bool answersToName(const QString &name) const;

    // The launched applications of the calling process's user, read afresh.
    static QList<OSKLaunchedApplication> launchedApplications();
    // Those of them that answer to the name, in pid order.
    static QList<OSKLaunchedApplication> named(const QString &name);
    // Whether the process still runs (a zombie has ended, whoever is yet to reap it).
    static bool isRunning(qint64 pid);
};
