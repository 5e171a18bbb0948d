/*
 * Answers the connection tests' calls by dispatching on the operation name and recording the
 * caller first. For "relay", it opens a client port by name in this process's own folder,
 * connects, and calls "relay" on that peer's root with its own name and the depth reduced by one.
 * Two processes serving this object therefore bounce the call between them until the depth reaches
 * zero. The nested call's result or error goes back unchanged.
 */
#include "OSKTestServedObject.h"

#include "ipc/OSKClientConnection.h"
#include "ipc/OSKRemoteReference.h"
#include "ipc/OSKUnixSocketPort.h"

#include <QVariantMap>

OSKTestServedObject::OSKTestServedObject(const QString &ownName)
    : _ownName(ownName)
{}

tl::expected<QVariant, OSKCallError> OSKTestServedObject::invoke(const QString &operation,
                                                                 const QVariantList &arguments,
                                                                 const OSKPeerCredentials &peer)
{
    // The caller is recorded before dispatch, so even a refused operation updates lastPeer.
    _lastPeer = peer;
    if (operation == QLatin1String("echo"))
        return QVariant(arguments);
    if (operation == QLatin1String("whoAsked"))
        return QVariant(QVariantMap{{QStringLiteral("pid"), peer.pid},
                                    {QStringLiteral("uid"), peer.uid},
                                    {QStringLiteral("gid"), peer.gid}});
    if (operation == QLatin1String("reference"))
        return QVariant::fromValue(OSKRemoteReference{arguments.value(0).toString()});
    if (operation == QLatin1String("nothing"))
        return QVariant();
    if (operation == QLatin1String("relay")) {
        // A missing or non-numeric depth reads as 0, so such a relay answers "done" at once.
        const qint64 depth = arguments.value(1).toLongLong();
        if (depth <= 0)
            return QVariant(QStringLiteral("done"));
        // The peer must publish its server under that name in this process's own folder; if it has
        // not, no client port is made.
        const std::unique_ptr<OSKUnixSocketPort> port =
            OSKUnixSocketPort::clientWithName(OSKUnixSocketPort::ownFolder(), arguments.value(0).toString());
        if (!port)
            return tl::unexpected(OSKCallError{OSKConnectionError::NoSuchPeer, QStringLiteral("no peer")});
        const auto connection = OSKClientConnection::connect(*port, std::nullopt);
        if (!connection)
            return tl::unexpected(OSKCallError{connection.error(), QStringLiteral("cannot connect")});
        // This process's own name goes along so the peer can call back. With depth 2, the peer
        // gets 1, calls back with 0, and "done" then travels back through both processes.
        return (*connection)->call(QStringLiteral("root"), operation, {_ownName, depth - 1});
    }
    return tl::unexpected(
        OSKCallError{OSKConnectionError::RemoteError, QStringLiteral("unknown operation %1").arg(operation)});
}
