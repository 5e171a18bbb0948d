#pragma once

#include "ipc/OSKServedObject.h"

#include <QString>

// The object that the connection tests serve, in the test and in its peer process: it echoes, says who
// asked, hands out references and relays a call back and forth between two processes.
class OSKTestServedObject : public OSKServedObject
{
public:
    explicit OSKTestServedObject(const QString &ownName = {});

    // "echo" (the arguments), "whoAsked" ({pid, uid, gid} of the caller), "reference" (a reference to
    // the target given), "nothing" (no value), "relay" ([peer name, depth]: calls "relay" on the peer
    // with depth - 1 until 0, which answers "done"); anything else is refused.
    tl::expected<QVariant, OSKCallError> invoke(const QString &operation, const QVariantList &arguments,
                                                const OSKPeerCredentials &peer) override;
    const OSKPeerCredentials &lastPeer() const { return _lastPeer; }

private:
    QString _ownName;
    OSKPeerCredentials _lastPeer;
};
