#pragma once

#include <QString>

#include <sys/types.h>

// A folder in which no user but its owner can create or replace a name: the only kind of place where a
// process puts a socket that others trust to be its own.
class OSKOwnedFolder
{
public:
    enum class Problem { None, Missing, NotAFolder, WrongOwner, WritableByOthers };

    // What keeps `path` from being `owner`'s alone: nothing there, something other than a folder (a link
    // is never followed), another owner, or a mode that lets the group or others write.
    static Problem check(const QString &path, uid_t owner);
    // Makes the folder with `mode` (parents included when `withParents`) when it is missing, then checks
    // it; an existing folder is taken as it is, never changed.
    static Problem prepare(const QString &path, mode_t mode, uid_t owner, bool withParents);
    // The log line for a refused folder.
    static QString refusalMessage(const QString &path, Problem problem, uid_t owner);
};
