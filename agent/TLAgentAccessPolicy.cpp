/*
 * Decides which notification a local peer may post to the agent and logs each refusal through a
 * per-user log that holds back floods. mayPost checks the peer first, then the name, then the
 * sender's uid. For act and anticipate requests it also checks that the named bundle lies inside
 * the plug-ins folder.
 */
#include "TLAgentAccessPolicy.h"

#include "foundation/TLNotificationNames.h"

#include <QDir>
#include <QFileInfo>

TLAgentAccessPolicy::TLAgentAccessPolicy(uint agentUid, QString plugInsFolder,
                                         std::function<qint64()> clockMs)
    : _agentUid(agentUid)
    , _plugInsFolder(std::move(plugInsFolder))
    , _refusals(std::move(clockMs))
{}

bool TLAgentAccessPolicy::isInsidePlugInsFolder(const QString &path) const
{
    // Both resolved: a link inside the folder may lead out of it, and the folder itself may be reached
    // through links.
    const QString folder = QFileInfo(_plugInsFolder).canonicalFilePath();
    const QString target = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing folder or bundle is
    // refused.
    if (folder.isEmpty() || target.isEmpty())
        return false;
    // The trailing slash keeps out the folder itself and any sibling whose name merely starts with
    // the folder's.
    return target.startsWith(folder + QLatin1Char('/'));
}

bool TLAgentAccessPolicy::refuse(const QString &request, const OSKPeerCredentials &peer,
                                 const QString &why) const
{
    _refusals.log(peer.uid, "Requete %@ refusee (uid: %lld) : %@", request, peer.uid, why);
    // Always false, so mayPost can return each refusal as its answer.
    return false;
}

void TLAgentAccessPolicy::logHeldRefusals() const
{
    _refusals.logHeldCounts();
}

bool TLAgentAccessPolicy::mayPost(const OSKNotification &notification, const OSKPeerCredentials &peer) const
{
    const QString name = notification.name();
    if (!peer.isKnown())
        return refuse(name, peer, QStringLiteral("pair inconnu"));
    if (name == TLNotificationNames::userAgentMustCheckUpdates) {
        // Checking for updates is the only request the agent's own user may send.
        if (peer.uid == 0 || peer.uid == qint64(_agentUid))
            return true;
        return refuse(name, peer, QStringLiteral("ni root ni l'utilisateur de l'agent"));
    }
    const bool fromDaemonOnly = name == TLNotificationNames::userAgentMustLoadPrefs ||
                                name == TLNotificationNames::userAgentMustActEvent ||
                                name == TLNotificationNames::userAgentMustAnticipateEvent;
    if (!fromDaemonOnly)
        return refuse(name, peer, QStringLiteral("requete inconnue"));
    if (peer.uid != 0)
        return refuse(name, peer, QStringLiteral("reservee au demon"));
    if (name == TLNotificationNames::userAgentMustLoadPrefs)
        return true;
    // With no user info or no path key the path is empty, which isInsidePlugInsFolder refuses.
    const QString path = notification.userInfo()
                             .value_or(QVariantMap())
                             .value(TLNotificationNames::scheduleBundlePathKey)
                             .toString();
    if (!isInsidePlugInsFolder(path))
        return refuse(name, peer, QStringLiteral("plug-in hors du dossier des plug-ins : ") + path);
    return true;
}
