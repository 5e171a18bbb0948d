#include "TLPaneAccessPolicy.h"

TLPaneAccessPolicy::TLPaneAccessPolicy(uint paneUid, std::function<qint64()> clockMs)
    : _paneUid(paneUid)
    , _refusals(std::move(clockMs))
{}

bool TLPaneAccessPolicy::mayPost(const OSKNotification &notification, const OSKPeerCredentials &peer) const
{
    if (peer.isKnown() && (peer.uid == 0 || peer.uid == qint64(_paneUid)))
        return true;
    // The name is the peer's own text, and the pane's socket may be reached by any local user.
    _refusals.log(peer.uid, "Requete %@ refusee (uid: %lld)", notification.name(), peer.uid);
    return false;
}
