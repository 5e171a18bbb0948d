#pragma once

#include "ipc/OSKCallError.h"
#include "ipc/OSKFrameCodec.h"
#include "ipc/OSKPeerCredentials.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// An object that a server connection serves to its peers: it answers a fixed table of operation names
// and decides itself which peer may ask what.
class OSKServedObject
{
public:
    // Nothing: the request is answered by invoke(). A value: the answer given instead, invoke() never
    // runs.
    using Verdict = std::optional<tl::expected<QVariant, OSKCallError>>;
    using Decide = std::function<void(const Verdict &)>;

    virtual ~OSKServedObject() = default;

    // Decides whether the peer may have the request answered, and calls `decide` once, now or later on
    // the main thread. A decision that needs someone else's answer (an authority, a person typing a
    // password) comes later: the connection meanwhile serves its other peers, and this one waits.
    // The default lets every request through, to be refused in invoke() if need be.
    virtual void authorize(const OSKFrameCodec::Request &request, const OSKPeerCredentials &peer,
                           const Decide &decide);

    // Runs one request on the thread that services the connection (the main thread). An unknown
    // operation or a refused peer answers a failure with OSKConnectionError::RemoteError.
    virtual tl::expected<QVariant, OSKCallError>
    invoke(const QString &operation, const QVariantList &arguments, const OSKPeerCredentials &peer) = 0;
};
