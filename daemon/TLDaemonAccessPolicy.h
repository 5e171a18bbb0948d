#pragma once

#include "foundation/OSKNotification.h"
#include "ipc/OSKPeerCredentials.h"
#include "system/OSKPeerLog.h"
#include "system/backends/OSKAuthority.h"

#include <QString>

#include <functional>

// Which local peer may ask what of the daemon. Reads are open to every local user; what concerns one
// session only to that session's user; every change needs root or polkit's word for the calling
// process. Being at the console grants no change by itself.
class TLDaemonAccessPolicy
{
public:
    static inline const QString adminAction = QStringLiteral("com.tarnoly.system.privilege.admin");

    enum class Need {
        Anyone,        // reads
        SessionUser,   // a request about an occurrence that the daemon sent to this user's session
        Administrator, // changes, and whatever the daemon does not know
    };

    // Whether the occurrence a session request names was sent to the session of user `uid`: warned of,
    // for a Cancel; asked to act on, and due now, for an act handed back.
    using SessionCheck = std::function<bool(const OSKNotification &, qint64 uid)>;
    // Called once with the decision, now or once polkit has answered.
    using Decision = std::function<void(bool allowed)>;

    // authority may be null (nobody authorized); clockMs is the refusal limiter's clock (a monotonic
    // one when empty).
    TLDaemonAccessPolicy(OSKAuthority *authority, SessionCheck inSessionOf,
                         std::function<qint64()> clockMs = {});

    static Need needOfOperation(const QString &operation);
    static Need needOfNotification(const QString &notificationName);

    // An operation of the daemon's served object. `interactive`: the caller has a person at hand, whom
    // polkit may have authenticate.
    void authorizeInvoke(const QString &operation, const OSKPeerCredentials &peer, bool interactive,
                         const Decision &decide);
    // A notification posted into the daemon.
    void authorizePost(const OSKNotification &notification, const OSKPeerCredentials &peer, bool interactive,
                       const Decision &decide);
    // Logs how many refusals were held back from the log in each user's minute that is over; the owner
    // calls it about once a minute, so that a count is written even after the refusals stop.
    void logHeldRefusals() const;

private:
    void authorize(const QString &request, Need need, const OSKPeerCredentials &peer, bool interactive,
                   const std::function<bool()> &inSession, const Decision &decide);
    // Logs the refusal, so that each caller need not.
    void refuse(const QString &request, const OSKPeerCredentials &peer) const;

    OSKAuthority *_authority;
    SessionCheck _inSessionOf;
    // A refusal logs a line and the questions are the peer's to ask: without a limit, a user fills the disk.
    mutable OSKPeerLog _refusals;
};
