#pragma once

#include "ipc/OSKCallError.h"
#include "ipc/OSKPeerCredentials.h"

#include <QString>
#include <QVariantList>

// An object that a server connection serves to its peers: it answers a fixed table of operation names
// and decides itself which peer may ask what.
class OSKServedObject
{
public:
    virtual ~OSKServedObject() = default;

    // Runs one request on the thread that services the connection (the main thread). An unknown
    // operation or a refused peer answers a failure with OSKConnectionError::RemoteError.
    virtual tl::expected<QVariant, OSKCallError>
    invoke(const QString &operation, const QVariantList &arguments, const OSKPeerCredentials &peer) = 0;
};
