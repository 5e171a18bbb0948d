#pragma once

#include <QString>
#include <QVariant>

// Why a remote call gave no answer.
enum class OSKConnectionError {
    None,
    NoSuchPeer,     // no socket file for the name
    WrongPeerUser,  // the server runs as another uid than its name promises
    ConnectFailed,  // refused, or not connected within the request time-out
    RequestTimeout, // the request could not be written within the request time-out
    ReplyTimeout,   // no reply within the reply time-out
    PeerLost,       // the connection closed before the reply
    ProtocolError,  // a frame that is oversized or not a property list, or a malformed message
    RemoteError,    // the peer answered with an error (unknown operation or target, refused request)
};

// The outcome of one synchronous remote call: a value (possibly an OSKRemoteReference) or an error.
struct OSKCallResult
{
    QVariant value;
    OSKConnectionError error = OSKConnectionError::None;
    QString message;

    bool ok() const { return error == OSKConnectionError::None; }
    static OSKCallResult success(const QVariant &value) { return {value, OSKConnectionError::None, {}}; }
    static OSKCallResult failure(OSKConnectionError error, const QString &message = {})
    {
        return {{}, error, message};
    }
};
