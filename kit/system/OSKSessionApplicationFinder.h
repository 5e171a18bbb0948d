#pragma once

#include "system/OSKLaunchedApplication.h"
#include "system/OSKProcessHandle.h"
#include "system/backends/OSKLogindProcessSessions.h"

#include <QList>
#include <QString>

#include <optional>

// Finds the one process that an application entry's quit or kill reaches: a process of the calling
// user that answers to the name (or that the desktop file of that id launches) and belongs to that user's
// graphical session at the console (or to none, in a scope where that user's desktop launched an
// application), preferring the one that owns a window on the session's display or a name on its bus. The
// process is held through a pidfd from the moment it is chosen.
class OSKSessionApplicationFinder
{
public:
    explicit OSKSessionApplicationFinder(OSKLogindProcessSessions sessions = OSKLogindProcessSessions());

    // Nothing when no such process runs, or when the user is not the one at the console.
    std::optional<OSKProcessHandle> find(const QString &name) const;
    // The user's processes that answer to the name or, for the id of a desktop file in the XDG data
    // folders, that the file launches, in pid order.
    static QList<OSKLaunchedApplication> named(const QString &name);

private:
    OSKLogindProcessSessions _sessions;
};
