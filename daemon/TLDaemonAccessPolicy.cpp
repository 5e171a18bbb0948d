#include "TLDaemonAccessPolicy.h"

#include "ipc/TLAdminProtocol.h"
#include "ipc/TLCommunicationProtocol.h"

#include <QSet>

namespace {

bool isOpenOperation(const QString &operation)
{
    static const QSet<QString> open = {
        TLCommunicationProtocol::pongOperation,     TLCommunicationProtocol::communicationCenterOperation,
        TLAdminProtocol::versionOperation,          TLAdminProtocol::scheduleArrayOperation,
        TLAdminProtocol::availablePlugInsOperation, TLAdminProtocol::getPlugInOperation,
    };
    return open.contains(operation);
}

} // namespace

TLDaemonAccessPolicy::TLDaemonAccessPolicy(std::function<uint()> consoleUser, OSKAuthority *authority,
                                           std::function<qint64()> clockMs)
    : _consoleUser(std::move(consoleUser))
    , _authority(authority)
    , _refusals(std::move(clockMs))
{}

bool TLDaemonAccessPolicy::mayInvoke(const QString &operation, const OSKPeerCredentials &peer) const
{
    return allow(operation, peer, !isOpenOperation(operation));
}

bool TLDaemonAccessPolicy::mayPost(const QString &notificationName, const OSKPeerCredentials &peer) const
{
    return allow(notificationName, peer, true);
}

bool TLDaemonAccessPolicy::isPrivileged(const OSKPeerCredentials &peer) const
{
    if (peer.uid == 0)
        return true;
    // The source answers 0 when nobody is at the console: that names no user here.
    const uint consoleUser = _consoleUser ? _consoleUser() : 0;
    if (consoleUser != 0 && peer.uid == qint64(consoleUser))
        return true;
    return _authority && _authority->isProcessAuthorized(peer.pid, peer.uid, adminAction);
}

bool TLDaemonAccessPolicy::allow(const QString &request, const OSKPeerCredentials &peer,
                                 bool needsPrivilege) const
{
    // The kernel always vouches for a local peer; a peer it says nothing about is not trusted with anything.
    const bool allowed = peer.isKnown() && (!needsPrivilege || isPrivileged(peer));
    // The request's name is the peer's own text: cut and escaped, it stays one short line.
    if (!allowed)
        _refusals.log(peer.uid, "Requete %@ refusee (uid: %lld)", request, peer.uid);
    return allowed;
}

void TLDaemonAccessPolicy::logHeldRefusals() const
{
    _refusals.logHeldCounts();
}
