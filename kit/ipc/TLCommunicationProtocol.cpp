#include "ipc/TLCommunicationProtocol.h"

#include "ipc/OSKRemoteReference.h"
#include "ipc/TLCommunicationCenter.h"

OSKCallResult TLCommunicationProtocol::invoke(const QString &operation, const QVariantList &arguments,
                                              const OSKPeerCredentials &peer)
{
    if (operation == pongOperation)
        return OSKCallResult::success(true);
    if (operation == communicationCenterOperation)
        return OSKCallResult::success(
            QVariant::fromValue(OSKRemoteReference{TLCommunicationCenter::servedTarget}));
    return invokeOperation(operation, arguments, peer);
}

OSKCallResult TLCommunicationProtocol::invokeOperation(const QString &operation, const QVariantList &,
                                                       const OSKPeerCredentials &)
{
    return OSKCallResult::failure(OSKConnectionError::RemoteError,
                                  QStringLiteral("unknown operation %1").arg(operation));
}
