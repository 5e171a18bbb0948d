#pragma once

#include "ipc/OSKCallError.h"
#include "ipc/OSKPeerCredentials.h"

#include <QVariantList>

#include <memory>
#include <optional>

class OSKUnixSocketPort;

// One short-lived conversation with a published object: connect, call synchronously, close.
// While a call waits for its reply the calling thread keeps its events flowing (a nested loop), so
// a process that is called back during the wait still answers.
class OSKClientConnection
{
public:
    static constexpr int defaultTimeoutMs = 5000;

    ~OSKClientConnection();

    // Connects to the socket of a client port, within the request time-out. When `expectedUid` is
    // given, a server running as any other uid counts as absent (OSKConnectionError::WrongPeerUser).
    static tl::expected<std::unique_ptr<OSKClientConnection>, OSKConnectionError>
    connect(const OSKUnixSocketPort &port, std::optional<qint64> expectedUid,
            int requestTimeoutMs = defaultTimeoutMs);

    void setRequestTimeout(int ms);
    void setReplyTimeout(int ms);
    // Marks this connection's requests as coming from a person who may be asked to authenticate; the
    // server may then take as long as the person does, so the caller lengthens the reply time-out too.
    void setInteractive(bool interactive);
    OSKPeerCredentials server() const;

    // Calls an operation on the served object named `target` ("root" for the published object, or the
    // target of an OSKRemoteReference received earlier on this connection).
    tl::expected<QVariant, OSKCallError> call(const QString &target, const QString &operation,
                                              const QVariantList &arguments = {});

    // Whether the calling thread is waiting, in its nested loop, for a connection or a reply: whatever
    // its events do then runs inside that wait.
    static bool isWaitingOnCurrentThread();

private:
    class Private;
    explicit OSKClientConnection(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
