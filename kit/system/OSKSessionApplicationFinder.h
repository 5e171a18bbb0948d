#pragma once

#include "system/OSKProcessHandle.h"
#include "system/backends/OSKLogindProcessSessions.h"

#include <QString>

#include <optional>

// Finds the one process that an application entry's quit or kill reaches: a process of the calling
// user that answers to the name and belongs to that user's graphical session at the console (or to none,
// in a scope where that user's desktop launched an application), preferring the one that owns a window on the
// session's display or a name on its bus. The process is held through a pidfd from the moment it is chosen.
class OSKSessionApplicationFinder
{
public:
    explicit OSKSessionApplicationFinder(OSKLogindProcessSessions sessions = OSKLogindProcessSessions());

    // Nothing when no such process runs, or when the user is not the one at the console.
    std::optional<OSKProcessHandle> find(const QString &name) const;

private:
    OSKLogindProcessSessions _sessions;
};
