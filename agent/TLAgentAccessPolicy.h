#pragma once

#include "foundation/OSKNotification.h"
#include "ipc/OSKPeerCredentials.h"

#include <QString>

// Who may ask the agent what. The agent serves every local user through a socket open to all, and an
// act or warning request makes it load the named bundle's code: only root (the daemon) may ask for
// that, and only for a bundle inside the system's plug-ins folder.
class TLAgentAccessPolicy
{
public:
    // `agentUid` is the user the agent runs as; `plugInsFolder` the folder whose bundles may be loaded.
    TLAgentAccessPolicy(uint agentUid, QString plugInsFolder);

    // Whether the peer may hand the agent this notification; a refusal is logged.
    bool mayPost(const OSKNotification &notification, const OSKPeerCredentials &peer) const;
    // Whether `path` names something inside the plug-ins folder once every link is resolved.
    bool isInsidePlugInsFolder(const QString &path) const;

private:
    bool refuse(const QString &request, const OSKPeerCredentials &peer, const QString &why) const;

    uint _agentUid;
    QString _plugInsFolder;
};
