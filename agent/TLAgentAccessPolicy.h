#pragma once

#include "foundation/OSKNotification.h"
#include "ipc/OSKPeerCredentials.h"
#include "system/OSKPeerLog.h"

#include <QString>

#include <functional>

// Who may ask the agent what. The agent serves every local user through a socket open to all, and an
// act or warning request makes it load the named bundle's code: only root (the daemon) may ask for
// that, and only for a bundle inside the system's plug-ins folder.
class TLAgentAccessPolicy
{
public:
    // `agentUid` is the user the agent runs as; `plugInsFolder` the folder whose bundles may be loaded;
    // clockMs is the refusal log's clock (a monotonic one when empty).
    TLAgentAccessPolicy(uint agentUid, QString plugInsFolder, std::function<qint64()> clockMs = {});

    // Whether the peer may hand the agent this notification; a refusal is logged.
    bool mayPost(const OSKNotification &notification, const OSKPeerCredentials &peer) const;
    // Whether `path` names something inside the plug-ins folder once every link is resolved.
    bool isInsidePlugInsFolder(const QString &path) const;
    // Logs how many refusals were held back in each user's minute that is over; called about once a minute.
    void logHeldRefusals() const;

private:
    bool refuse(const QString &request, const OSKPeerCredentials &peer, const QString &why) const;

    uint _agentUid;
    QString _plugInsFolder;
    // Every local user may ask, as often as they like, with names of their own choosing.
    mutable OSKPeerLog _refusals;
};
