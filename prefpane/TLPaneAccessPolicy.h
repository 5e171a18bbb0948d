#pragma once

#include "foundation/OSKNotification.h"
#include "ipc/OSKPeerCredentials.h"
#include "system/OSKPeerLog.h"

#include <functional>

// Who may hand the settings pane a notification: root (the daemon) and the pane's own user. The pane
// observes none from other users, whose requests are refused and logged through the bounded path.
class TLPaneAccessPolicy
{
public:
    // `paneUid` is the user the pane runs as; clockMs is the refusal log's clock (monotonic when empty).
    explicit TLPaneAccessPolicy(uint paneUid, std::function<qint64()> clockMs = {});

    bool mayPost(const OSKNotification &notification, const OSKPeerCredentials &peer) const;

private:
    uint _paneUid;
    mutable OSKPeerLog _refusals;
};
