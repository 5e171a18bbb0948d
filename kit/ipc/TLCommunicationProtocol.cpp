/*
 * Answers the two operations that every published object shares, a `pong` that always succeeds and
 * `communicationCenter`, which returns a reference to the center's served target. Every other
 * operation goes to the controller's invokeOperation().
 */
#include "ipc/TLCommunicationProtocol.h"

#include "ipc/OSKRemoteReference.h"
#include "ipc/TLCommunicationCenter.h"

tl::expected<QVariant, OSKCallError> TLCommunicationProtocol::invoke(const QString &operation,
                                                                     const QVariantList &arguments,
                                                                     const OSKPeerCredentials &peer)
{
    if (operation == pongOperation)
        return QVariant(true);
    // The reference carries only the center's target name; the caller turns it into a callable
    // object on its own connection.
    if (operation == communicationCenterOperation)
        return QVariant::fromValue(OSKRemoteReference{TLCommunicationCenter::servedTarget});
    return invokeOperation(operation, arguments, peer);
}

tl::expected<QVariant, OSKCallError> TLCommunicationProtocol::invokeOperation(const QString &operation,
                                                                              const QVariantList &,
                                                                              const OSKPeerCredentials &)
{
    // An operation that neither invoke nor an override knows fails as a RemoteError naming it.
    return tl::unexpected(
        OSKCallError{OSKConnectionError::RemoteError, QStringLiteral("unknown operation %1").arg(operation)});
}
