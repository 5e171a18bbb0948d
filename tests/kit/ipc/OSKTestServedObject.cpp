#include "OSKTestServedObject.h"

#include "ipc/OSKClientConnection.h"
#include "ipc/OSKRemoteReference.h"
#include "ipc/OSKUnixSocketPort.h"

#include <QVariantMap>

OSKTestServedObject::OSKTestServedObject(const QString &ownName)
    : _ownName(ownName)
{}

OSKCallResult OSKTestServedObject::invoke(const QString &operation, const QVariantList &arguments,
                                          const OSKPeerCredentials &peer)
{
    _lastPeer = peer;
    if (operation == QLatin1String("echo"))
        return OSKCallResult::success(arguments);
    if (operation == QLatin1String("whoAsked"))
        return OSKCallResult::success(QVariantMap{{QStringLiteral("pid"), peer.pid},
                                                  {QStringLiteral("uid"), peer.uid},
                                                  {QStringLiteral("gid"), peer.gid}});
    if (operation == QLatin1String("reference"))
        return OSKCallResult::success(QVariant::fromValue(OSKRemoteReference{arguments.value(0).toString()}));
    if (operation == QLatin1String("nothing"))
        return OSKCallResult::success({});
    if (operation == QLatin1String("relay")) {
        const qint64 depth = arguments.value(1).toLongLong();
        if (depth <= 0)
            return OSKCallResult::success(QStringLiteral("done"));
        const std::unique_ptr<OSKUnixSocketPort> port =
            OSKUnixSocketPort::clientWithName(arguments.value(0).toString());
        if (!port)
            return OSKCallResult::failure(OSKConnectionError::NoSuchPeer, QStringLiteral("no peer"));
        OSKConnectionError error = OSKConnectionError::None;
        const std::unique_ptr<OSKClientConnection> connection =
            OSKClientConnection::connect(*port, std::nullopt, &error);
        if (!connection)
            return OSKCallResult::failure(error, QStringLiteral("cannot connect"));
        return connection->call(QStringLiteral("root"), operation, {_ownName, depth - 1});
    }
    return OSKCallResult::failure(OSKConnectionError::RemoteError,
                                  QStringLiteral("unknown operation %1").arg(operation));
}
