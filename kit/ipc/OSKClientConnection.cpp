/*
 * Connects to a local socket server and makes synchronous calls over it. connect checks that the
 * port names an existing absolute socket path and waits in a nested event loop for the connection.
 * It then reads the server's credentials and can refuse a server running as the wrong uid. call
 * encodes a request with the next id, writes it and waits in another nested loop. There readReply
 * feeds socket bytes to the frame codec and matches reply ids, and breakOff aborts the connection
 * on a protocol fault. The thread-local waitingDepth counts these waits for
 * isWaitingOnCurrentThread.
 */
#include "ipc/OSKClientConnection.h"

#include "ipc/OSKFrameCodec.h"
#include "ipc/OSKIpcLogging.h"
#include "ipc/OSKUnixSocketPort.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Bounds what the socket buffers; bytes beyond it wait until readReply drains the buffer.
constexpr qint64 readBufferSize = qint64(64) * 1024;

// How many waits of this thread are under way, one inside the other.
thread_local int waitingDepth = 0;

// Runs the loop of a wait, counted as such.
void waitIn(QEventLoop &loop)
{
    // Counted around exec, so that code run by events during the loop sees the wait; a wait nested
    // inside another raises the count past 1.
    ++waitingDepth;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    --waitingDepth;
}

} // namespace

// Holds the socket, the codec and the settings that connect fills in and every call uses; the
// codec keeps partial frames between reads.
class OSKClientConnection::Private
{
public:
    std::unique_ptr<QLocalSocket> socket;
    OSKFrameCodec codec;
    OSKPeerCredentials server;
    int requestTimeoutMs = defaultTimeoutMs;
    int replyTimeoutMs = defaultTimeoutMs;
    // Ids start at 1 and only grow, which is what lets readReply skip replies with smaller ids as
    // leftovers of earlier calls.
    qint64 nextId = 1;
    // Set for the length of a call's wait, so that a second call made on this connection from an
    // event handled inside that wait is refused instead of mixing replies.
    bool calling = false;
    // Sent with every request frame.
    bool interactive = false;

    // Reads what has arrived; the outcome of the call `id` once its reply, or a fault, is there.
    std::optional<tl::expected<QVariant, OSKCallError>> readReply(qint64 id);
    tl::expected<QVariant, OSKCallError> breakOff(OSKConnectionError error, const QString &why);
};

std::optional<tl::expected<QVariant, OSKCallError>> OSKClientConnection::Private::readReply(qint64 id)
{
    for (;;) {
        // Reads no more than the codec asks for, so the bytes of a following frame stay in the
        // socket for the next round.
        if (socket->bytesAvailable() > 0)
            codec.append(socket->read(qMin(codec.bytesWanted(), socket->bytesAvailable())));
        QVariant message;
        switch (codec.takeFrame(&message)) {
        case OSKFrameCodec::Status::Incomplete:
            // An incomplete frame with nothing left to read means waiting for the next readyRead;
            // with bytes still buffered the loop reads more.
            if (socket->bytesAvailable() <= 0)
                return std::nullopt;
            continue;
        case OSKFrameCodec::Status::Oversized:
            return breakOff(OSKConnectionError::ProtocolError, QStringLiteral("reply frame too large"));
        case OSKFrameCodec::Status::Malformed:
            return breakOff(OSKConnectionError::ProtocolError,
                            QStringLiteral("reply is not a binary property list"));
        case OSKFrameCodec::Status::Complete:
            break;
        }
        const std::optional<OSKFrameCodec::Reply> reply = OSKFrameCodec::replyFromMessage(message);
        if (!reply)
            return breakOff(OSKConnectionError::ProtocolError, QStringLiteral("malformed reply"));
        // The server's error text, if it sent one, becomes the message.
        if (!reply->id) // the server could not read our request
            return breakOff(OSKConnectionError::ProtocolError, reply->error.value_or(QString()));
        if (*reply->id < id)
            continue; // the late answer to a call that timed out
        if (*reply->id > id)
            return breakOff(OSKConnectionError::ProtocolError, QStringLiteral("reply to a call never made"));
        // A remote error leaves the connection open, unlike the protocol faults above.
        if (reply->error)
            return tl::unexpected(OSKCallError{OSKConnectionError::RemoteError, *reply->error});
        return QVariant(reply->result);
    }
}

tl::expected<QVariant, OSKCallError> OSKClientConnection::Private::breakOff(OSKConnectionError error,
                                                                            const QString &why)
{
    qCDebug(lcIpcTransport, "dropping connection to pid %lld: %s", server.pid, qUtf8Printable(why));
    // Silently: the waiting call takes this outcome, not the disconnection that aborting reports.
    const QSignalBlocker blocker(socket.get());
    // After the abort the socket is no longer connected, so any later call on this object ends at
    // once with PeerLost.
    socket->abort();
    return tl::unexpected(OSKCallError{error, why});
}

OSKClientConnection::OSKClientConnection(std::unique_ptr<Private> d)
    : d(std::move(d))
{}

OSKClientConnection::~OSKClientConnection() = default;

tl::expected<std::unique_ptr<OSKClientConnection>, OSKConnectionError>
OSKClientConnection::connect(const OSKUnixSocketPort &port, std::optional<qint64> expectedUid,
                             int requestTimeoutMs)
{
    // Wraps a reason as the error side of connect's result.
    auto fail = [](OSKConnectionError reason) {
        return tl::unexpected(reason);
    };
    // A relative name would be looked up in the temporary folder.
    const QString path = port.portName();
    if (port.type() != OSKUnixSocketPort::Client || !port.isValid() || !QFileInfo(path).isAbsolute() ||
        !QFileInfo::exists(path))
        return fail(OSKConnectionError::NoSuchPeer);

    auto d = std::make_unique<Private>();
    d->requestTimeoutMs = requestTimeoutMs;
    // Made before the socket: a thread that never ran an event loop gets its dispatcher here.
    QEventLoop loop;
    d->socket = std::make_unique<QLocalSocket>();
    QLocalSocket *socket = d->socket.get();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early: 4.75 s for a 5 s limit
    timer.setSingleShot(true);
    QObject::connect(socket, &QLocalSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    socket->connectToServer(path);
    // connectToServer may succeed or fail at once. The loop is entered only while the connection
    // is pending, and it ends on connected, on an error or at the time-out.
    if (socket->state() == QLocalSocket::ConnectingState) {
        timer.start(requestTimeoutMs);
        waitIn(loop);
    }
    if (socket->state() != QLocalSocket::ConnectedState) {
        // A missing server maps to NoSuchPeer, as when the file vanished after the existence
        // check; a refusal, or a time-out that leaves the socket still connecting, gives
        // ConnectFailed.
        const bool gone = socket->error() == QLocalSocket::ServerNotFoundError;
        qCDebug(lcIpcTransport, "cannot connect to %s: %s", qUtf8Printable(path),
                qUtf8Printable(socket->errorString()));
        return fail(gone ? OSKConnectionError::NoSuchPeer : OSKConnectionError::ConnectFailed);
    }
    // The loop is about to go out of scope, so its links to the socket are cut here.
    socket->disconnect(&loop);
    socket->setReadBufferSize(readBufferSize);

    d->server = OSKPeerCredentials::ofSocket(socket->socketDescriptor());
    // Without credentials the uid cannot be compared, so the connection counts as failed.
    if (!d->server.isKnown())
        return fail(OSKConnectionError::ConnectFailed);
    if (expectedUid && d->server.uid != *expectedUid) {
        qCDebug(lcIpcTransport, "%s is served by uid %lld, not %lld", qUtf8Printable(path), d->server.uid,
                *expectedUid);
        return fail(OSKConnectionError::WrongPeerUser);
    }
    // The constructor is private, hence new instead of make_unique.
    return std::unique_ptr<OSKClientConnection>(new OSKClientConnection(std::move(d)));
}

void OSKClientConnection::setRequestTimeout(int ms)
{
    d->requestTimeoutMs = ms;
}

void OSKClientConnection::setReplyTimeout(int ms)
{
    // Read when a call's request has been fully written, so a change takes effect from the next
    // call.
    d->replyTimeoutMs = ms;
}

void OSKClientConnection::setInteractive(bool interactive)
{
    d->interactive = interactive;
}

OSKPeerCredentials OSKClientConnection::server() const
{
    return d->server;
}

bool OSKClientConnection::isWaitingOnCurrentThread()
{
    // True inside connect's wait as well as inside a call's.
    return waitingDepth > 0;
}

tl::expected<QVariant, OSKCallError>
OSKClientConnection::call(const QString &target, const QString &operation, const QVariantList &arguments)
{
    if (d->calling)
        return tl::unexpected(OSKCallError{OSKConnectionError::ProtocolError,
                                           QStringLiteral("a call is already waiting on this connection")});
    QLocalSocket *socket = d->socket.get();
    if (socket->state() != QLocalSocket::ConnectedState)
        return tl::unexpected(OSKCallError{OSKConnectionError::PeerLost, {}});
    // The id is taken even if encoding then fails, so ids may skip numbers.
    const qint64 id = d->nextId++;
    const QByteArray frame = OSKFrameCodec::requestFrame({id, target, operation, arguments, d->interactive});
    if (frame.isEmpty())
        return tl::unexpected(
            OSKCallError{OSKConnectionError::ProtocolError,
                         QStringLiteral("the arguments of \"%1\" cannot be sent").arg(operation)});

    d->calling = true;
    std::optional<tl::expected<QVariant, OSKCallError>> outcome;
    bool written = false;
    // The loop serves everything but user input while we wait, our own server's requests included, so
    // that two processes calling each other both get their answers.
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early: 4.75 s for a 5 s limit
    timer.setSingleShot(true);
    // The first outcome wins, and every settle ends the loop. For example, when the disconnection
    // handler first settles on a reply that arrived with the close, its following PeerLost is
    // ignored.
    auto settle = [&](tl::expected<QVariant, OSKCallError> result) {
        if (!outcome)
            outcome = std::move(result);
        loop.quit();
    };
    auto checkWritten = [&] {
        // Once the socket's write buffer is empty, the request counts as written and the timer
        // restarts with the reply time-out; written keeps that to one restart. Example: with both
        // limits at 5000 ms and the write done after 2 s, the reply may arrive until about 7 s.
        if (!written && socket->bytesToWrite() == 0) {
            written = true;
            timer.start(d->replyTimeoutMs);
        }
    };
    QObject::connect(socket, &QLocalSocket::bytesWritten, &loop, checkWritten);
    QObject::connect(socket, &QLocalSocket::readyRead, &loop, [&] {
        if (std::optional<tl::expected<QVariant, OSKCallError>> result = d->readReply(id))
            settle(*result);
    });
    QObject::connect(socket, &QLocalSocket::disconnected, &loop, [&] {
        // A reply that arrived together with the close is still taken before PeerLost.
        if (std::optional<tl::expected<QVariant, OSKCallError>> result = d->readReply(id))
            settle(*result);
        settle(tl::unexpected(OSKCallError{OSKConnectionError::PeerLost, {}}));
    });
    // A time-out leaves the socket connected. A late reply, if any, has a smaller id than the next
    // call's, and readReply skips it.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        settle(tl::unexpected(OSKCallError{
            written ? OSKConnectionError::ReplyTimeout : OSKConnectionError::RequestTimeout, {}}));
    });

    // Armed first: flushing may report the request written at once, which switches to the reply time-out.
    timer.start(d->requestTimeoutMs);
    socket->write(frame);
    socket->flush();
    checkWritten();
    // The reply may already be readable after the flush, or the peer may already be gone; either
    // one decides the call without entering the loop.
    if (std::optional<tl::expected<QVariant, OSKCallError>> result = d->readReply(id))
        outcome = *result;
    if (!outcome && socket->state() != QLocalSocket::ConnectedState)
        outcome = tl::unexpected(OSKCallError{OSKConnectionError::PeerLost, {}});
    if (!outcome)
        waitIn(loop);
    // Cuts this call's handlers, which refer to its locals, before the next call connects its own.
    socket->disconnect(&loop);
    d->calling = false;
    // Every path has set outcome by now: either before the loop, or through settle, which also
    // quit it.
    if (!*outcome)
        qCDebug(lcIpcTransport, "call %s on %s failed: %s", qUtf8Printable(operation), qUtf8Printable(target),
                qUtf8Printable(outcome->error().message));
    return *outcome;
}
