#pragma once

#include <QList>

#include <sys/types.h>

// The daemon's process entry: the start-up checks, then the controller on the main run loop.
class TLDaemonLauncher
{
public:
    enum class Refusal { None, NotRoot, AlreadyRunning };

    // Whether a process may become the daemon, given its effective uid and the real uids of the processes
    // that carry its name (itself included). Only root's count: any user may name a program "tarnolyd".
    static Refusal checkStartup(uid_t effectiveUid, const QList<qint64> &uidsWithOwnName);

    // Runs the daemon; the process's exit status.
    static int run(int argc, char **argv);
};
