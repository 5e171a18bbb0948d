#pragma once

#include <QString>
#include <QVariant>

#include <tl/expected.hpp>

// Why a remote call gave no answer.
enum class OSKConnectionError {
    NoSuchPeer,     // no socket file for the name
    WrongPeerUser,  // the server runs as another uid than its name promises
    ConnectFailed,  // refused, or not connected within the request time-out
    RequestTimeout, // the request could not be written within the request time-out
    ReplyTimeout,   // no reply within the reply time-out
    PeerLost,       // the connection closed before the reply
    ProtocolError,  // a frame that is oversized or not a property list, or a malformed message
    RemoteError,    // the peer answered with an error (unknown operation or target, refused request)
};

// The error side of a remote call, whose outcome is a tl::expected<QVariant, OSKCallError> (the value
// possibly an OSKRemoteReference): the kind, and the peer's or the connection's words for it, if any.
struct OSKCallError
{
    OSKConnectionError kind;
    QString message;
};
