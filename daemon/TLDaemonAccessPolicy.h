#pragma once

#include "ipc/OSKPeerCredentials.h"
#include "system/OSKPeerLog.h"
#include "system/backends/OSKAuthority.h"

#include <QString>

#include <functional>

// Which local peer may ask what of the daemon. Reading is open to every peer; whatever changes the
// schedule, acts as root or removes the application needs privilege: root, the user at the console, or
// a process that polkit already authorizes for the administrator's action.
class TLDaemonAccessPolicy
{
public:
    static inline const QString adminAction = QStringLiteral("com.tarnoly.system.privilege.admin");

    // consoleUser answers the console user's uid (0 when none); authority may be null (nobody authorized);
    // clockMs is the refusal limiter's clock (a monotonic one when empty).
    TLDaemonAccessPolicy(std::function<uint()> consoleUser, OSKAuthority *authority,
                         std::function<qint64()> clockMs = {});

    // An operation of the daemon's served object; an operation it does not know needs privilege.
    bool mayInvoke(const QString &operation, const OSKPeerCredentials &peer) const;
    // A notification posted into the daemon; every one of them changes or acts, so each needs privilege.
    bool mayPost(const QString &notificationName, const OSKPeerCredentials &peer) const;
    // Logs how many refusals were held back from the log in each user's minute that is over; the owner
    // calls it about once a minute, so that a count is written even after the refusals stop.
    void logHeldRefusals() const;

private:
    bool isPrivileged(const OSKPeerCredentials &peer) const;
    // Logs the refusal, so that each caller need not.
    bool allow(const QString &request, const OSKPeerCredentials &peer, bool needsPrivilege) const;

    std::function<uint()> _consoleUser;
    OSKAuthority *_authority;
    // A refusal logs a line and the questions are the peer's to ask: without a limit, a user fills the disk.
    mutable OSKPeerLog _refusals;
};
