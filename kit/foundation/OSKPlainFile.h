#pragma once

#include <QString>

#include <sys/types.h>

// Opening a file that root writes without being led elsewhere: a symbolic link in the file's place is
// never followed (a user who could plant one would have root append to, truncate or chmod its target),
// nor is anything but a plain file used (a FIFO would block the writer, a device would take the data).
struct OSKPlainFile
{
    int descriptor = -1;
    // Something other than a plain file is in the place: the caller logs the refusal.
    bool refused = false;

    // `flags` are open(2)'s: the access mode with O_CREAT, O_APPEND or O_TRUNC as needed. A file that
    // O_CREAT makes is created exclusively with `mode` (bits the umask leaves); an existing one is opened
    // as it is, and O_TRUNC empties it only once it is known to be a plain file. errno tells the failure.
    static OSKPlainFile open(const QString &path, int flags, mode_t mode = 0600);
    // Whether the path holds a link or another non-plain file (nothing there is fine).
    static bool isRefusedPlace(const QString &path);

    // The line to log for a refused place.
    static QString refusalMessage(const QString &path);
};
