/*
 * Decides whether a local peer may invoke a daemon operation or post a notification into it, and
 * reports the answer through a callback, either at once or after polkit replies. Each request is
 * mapped to a Need, and authorize checks the peer against it. A known root peer passes every need,
 * a session need asks the injected session check, and an administrator need from any other peer
 * goes to the authority. Each refusal is logged through a per-user limited log, whose held-back
 * counts logHeldRefusals writes out.
 */
#include "TLDaemonAccessPolicy.h"

#include "foundation/TLNotificationNames.h"
#include "ipc/TLAdminProtocol.h"
#include "ipc/TLCommunicationProtocol.h"

#include <QSet>

TLDaemonAccessPolicy::TLDaemonAccessPolicy(OSKAuthority *authority, SessionCheck inSessionOf,
                                           std::function<qint64()> clockMs)
    : _authority(authority)
    , _inSessionOf(std::move(inSessionOf))
    , _refusals(std::move(clockMs))
{}

TLDaemonAccessPolicy::Need TLDaemonAccessPolicy::needOfOperation(const QString &operation)
{
    static const QSet<QString> reads = {
        TLCommunicationProtocol::pongOperation,     TLCommunicationProtocol::communicationCenterOperation,
        TLAdminProtocol::versionOperation,          TLAdminProtocol::scheduleArrayOperation,
        TLAdminProtocol::availablePlugInsOperation, TLAdminProtocol::getPlugInOperation,
    };
    // Any name outside this set, including an unknown one, needs an administrator.
    return reads.contains(operation) ? Need::Anyone : Need::Administrator;
}

TLDaemonAccessPolicy::Need TLDaemonAccessPolicy::needOfNotification(const QString &notificationName)
{
    // Only these two notifications can be allowed on session grounds; every other name needs an
    // administrator.
    if (notificationName == TLNotificationNames::daemonMustRemoveEvent ||
        notificationName == TLNotificationNames::daemonMustActEvent)
        return Need::SessionUser;
    return Need::Administrator;
}

void TLDaemonAccessPolicy::authorizeInvoke(const QString &operation, const OSKPeerCredentials &peer,
                                           bool interactive, const Decision &decide)
{
    // needOfOperation never returns SessionUser, so this session check is never consulted for
    // operations.
    authorize(
        operation, needOfOperation(operation), peer, interactive, [] { return false; }, decide);
}

void TLDaemonAccessPolicy::authorizePost(const OSKNotification &notification, const OSKPeerCredentials &peer,
                                         bool interactive, const Decision &decide)
{
    // Captured by reference because authorize calls it only synchronously, on the SessionUser
    // path; with no check set, no peer counts as in session.
    authorize(
        notification.name(), needOfNotification(notification.name()), peer, interactive,
        [&] { return _inSessionOf && _inSessionOf(notification, peer.uid); }, decide);
}

void TLDaemonAccessPolicy::authorize(const QString &request, Need need, const OSKPeerCredentials &peer,
                                     bool interactive, const std::function<bool()> &inSession,
                                     const Decision &decide)
{
    // The kernel always vouches for a local peer; a peer it says nothing about is trusted with nothing.
    bool allowed = false;
    if (peer.isKnown()) {
        switch (need) {
        case Need::Anyone:
            allowed = true;
            break;
        case Need::SessionUser:
            // An administrator's word does not make an occurrence one that was sent to this session.
            allowed = peer.uid == 0 || inSession();
            break;
        case Need::Administrator:
            // A non-root peer with no authority falls through to the root test below and is
            // refused.
            if (peer.uid != 0 && _authority) {
                // The request is copied: the caller's may be gone by the time polkit answers.
                _authority->checkProcess(peer.pid, peer.uid, adminAction, interactive,
                                         [this, request, peer, decide](bool authorized) {
                                             if (!authorized)
                                                 refuse(request, peer);
                                             decide(authorized);
                                         });
                // The callback alone calls decide here, so returning keeps decide from being
                // called a second time.
                return;
            }
            allowed = peer.uid == 0;
            break;
        }
    }
    if (!allowed)
        refuse(request, peer);
    decide(allowed);
}

void TLDaemonAccessPolicy::refuse(const QString &request, const OSKPeerCredentials &peer) const
{
    // The request's name is the peer's own text: cut and escaped, it stays one short line.
    _refusals.log(peer.uid, "Requete %@ refusee (uid: %lld)", request, peer.uid);
}

void TLDaemonAccessPolicy::logHeldRefusals() const
{
    _refusals.logHeldCounts();
}
