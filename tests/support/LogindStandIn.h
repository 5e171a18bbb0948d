#pragma once

#include "PrivateDBus.h"

#include <QString>

#include <sys/types.h>

// logind's stand-in on a private system bus: the sessions a test opens on a seat decide who is at the
// console, the newest active session of seat0 being the console's. A process belongs to the session of
// its nearest ancestor that leads one (GetSessionByPID); the console's sessions are led by pid 1.
class LogindStandIn
{
public:
    static inline const QString busName = QStringLiteral("org.freedesktop.login1");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/login1");

    // Starts the stand-in on the bus; false when it does not come up.
    static bool start(PrivateDBus &bus);
    // Opens an active session `id` of the user on the seat.
    static bool addSession(const PrivateDBus &bus, const QString &id, uid_t uid, const QString &userName,
                           const QString &seat = QStringLiteral("seat0"));
    // Opens a remote login's session `id` of the user (as one over SSH), off seat0, led by the process
    // `leader`: that process and its descendants belong to it.
    static bool addRemoteSession(const PrivateDBus &bus, const QString &id, uid_t uid,
                                 const QString &userName, qint64 leader);
    // Starts the stand-in with the user alone at the console.
    static bool startWithConsoleUser(PrivateDBus &bus, uid_t uid, const QString &userName);
};
