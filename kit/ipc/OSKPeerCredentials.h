#pragma once

#include <QtGlobal>

// Who is at the other end of a local socket, as the kernel vouches for it (SO_PEERCRED).
struct OSKPeerCredentials
{
    qint64 pid = -1;
    qint64 uid = -1;
    qint64 gid = -1;

    bool isKnown() const { return pid >= 0 && uid >= 0; }

    // The process at the other end of a connected Unix-domain socket; unknown when the kernel says nothing.
    static OSKPeerCredentials ofSocket(qintptr descriptor);
};
