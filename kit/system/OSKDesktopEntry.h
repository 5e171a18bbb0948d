#pragma once

#include "system/OSKLaunchedApplication.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// What a desktop file ("<id>.desktop") says about the application it launches, and whether a running
// process is that application: an entry chosen by its desktop file stores only the id, and the process
// it started carries neither the id nor the file's name.
struct OSKDesktopEntry
{
    QString id;
    QString name;
    QString icon;
    // The program of the Exec command as written, and the executable it resolves to through PATH.
    QString program;
    QString programPath;
    QString startupWMClass;

    // The [Desktop Entry] group of a desktop file; nothing when it is not an application's.
    static std::optional<OSKDesktopEntry> parse(const QString &id, const QByteArray &contents);
    // The program an Exec command runs: its quoting undone, field codes and an "env VAR=value" prefix
    // left out.
    static QString programOf(const QString &exec);
    // The desktop file of the id in the XDG data folders, the user's first; empty when there is none.
    static QString locate(const QString &id);
    // The desktop file of the id, read and resolved; nothing when none is found or it is no application's.
    static std::optional<OSKDesktopEntry> named(const QString &id);

    // Whether the process is what this entry launches: the launcher recorded the id, the process runs
    // the Exec command's program, owns a window of the StartupWMClass (classOwners), or owns the bus
    // name of the id (busNameOwner).
    bool launched(const OSKLaunchedApplication &application, const QSet<qint64> &classOwners,
                  std::optional<qint64> busNameOwner) const;
};
