/*
 * Tests the local-socket call mechanism end to end. Each test serves an OSKTestServedObject as the
 * root of a server on the Unix socket port "main" inside a temporary root, with a second object
 * registered as "center". It then talks to that server through client connections, or through raw
 * sockets that write hand-made frames. SetUp must run prepareRoot before serve, so the socket
 * folder is ready before the server binds. waitUntil runs short nested event loops, so the server,
 * which lives on the test thread, keeps accepting and answering while a test waits. The
 * two-process fixture waits for a helper program's "ready" before it serves its own port.
 */
#include "OSKTestServedObject.h"
#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "ipc/OSKClientConnection.h"
#include "ipc/OSKFrameCodec.h"
#include "ipc/OSKRemoteReference.h"
#include "ipc/OSKServerConnection.h"
#include "ipc/OSKServerConversation.h"
#include "ipc/OSKUnixSocketPort.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QVariantMap>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Port name of the fixture's server and name given to its root object; the relay test passes it to
// the peer so the peer can call this process back.
const QString mainName = QStringLiteral("main");
// Call target that addresses the server's root object; other targets must be names given to
// registerObject.
const QString root = OSKServerConnection::rootTarget;

// Runs the event loop until the condition holds; false when it still does not after the time-out.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    // The clock is checked only after the condition has failed, so a condition that already holds
    // returns true even with a time-out of zero.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        // A fresh 5 ms loop on each pass lets queued socket and timer events run. A condition that
        // can never hold therefore turns this into a plain wait that still serves, as several
        // tests use it.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Four-byte big-endian length prefix that precedes a frame's payload; for example, header(5) gives
// the bytes 00 00 00 05.
QByteArray header(quint32 length)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(length, out.data());
    return out;
}

// A peer that writes whatever bytes a test gives it and keeps all that the server sends back.
class RawPeer
{
public:
    // Connects at once, waiting up to 2 s. On failure the socket is left unconnected, which
    // callers check through isConnected.
    explicit RawPeer(const QString &path)
    {
        // Every readyRead appends to _received, so reply can look at all bytes the server sent,
        // even after it has hung up.
        QObject::connect(&_socket, &QLocalSocket::readyRead, [this] { _received += _socket.readAll(); });
        _socket.connectToServer(path);
        _socket.waitForConnected(2000);
    }
    bool isConnected() const { return _socket.state() == QLocalSocket::ConnectedState; }
    void send(const QByteArray &bytes)
    {
        // flush hands the bytes to the socket immediately, without waiting for the event loop to
        // write them.
        _socket.write(bytes);
        _socket.flush();
    }
    // Disconnection is only noticed while the event loop runs, which waitUntil provides for up to
    // its default 5 s.
    bool waitForHangUp()
    {
        return waitUntil([this] { return !isConnected(); });
    }
    // The first frame received, as a reply.
    std::optional<OSKFrameCodec::Reply> reply() const
    {
        // A fresh codec on each call decodes only the first frame. It yields nothing when the
        // bytes so far do not make a complete frame.
        OSKFrameCodec codec;
        codec.append(_received);
        QVariant message;
        if (codec.takeFrame(&message) != OSKFrameCodec::Status::Complete)
            return std::nullopt;
        return OSKFrameCodec::replyFromMessage(message);
    }

private:
    QLocalSocket _socket;
    QByteArray _received;
};

// Members are destroyed in reverse order: _server first, then _port, then the served objects, and
// _root last, so nothing the server uses goes away before it.
class OSKConnectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        prepareRoot();
        serve();
    }

    void prepareRoot()
    {
        ASSERT_TRUE(_root.isValid());
        ASSERT_TRUE(_root.makeParent(OSKPaths::logFile));
        OSKUnixSocketPort::initializeClass(); // a root test process clears the folder before its first server
        OSKUnixSocketPort::clearExistingSockets();
    }

    void serve()
    {
        // The server is built from *_port, so _port is kept as a member for the server's whole
        // life.
        _port = OSKUnixSocketPort::serverWithName(OSKUnixSocketPort::ownFolder(), mainName);
        ASSERT_TRUE(_port);
        _server = std::make_unique<OSKServerConnection>(*_port);
        ASSERT_TRUE(_server->isValid());
        _server->setRootObject(&_object);
        // Registering "center" lets the reference test ask the root object for a reference to it
        // by name.
        _server->registerObject(QStringLiteral("center"), &_center);
    }

    // uid is the user the server must run as; nullopt skips that check. A port that cannot be made
    // maps to NoSuchPeer without any connect attempt. The port is destroyed on return, after
    // connect has used it.
    static tl::expected<std::unique_ptr<OSKClientConnection>, OSKConnectionError>
    connectAs(const QString &name, std::optional<qint64> uid)
    {
        const std::unique_ptr<OSKUnixSocketPort> port =
            OSKUnixSocketPort::clientWithName(OSKUnixSocketPort::ownFolder(), name);
        if (!port)
            return tl::unexpected(OSKConnectionError::NoSuchPeer);
        return OSKClientConnection::connect(*port, uid);
    }

    // Expects the server to run as this process's effective uid and turns any connection error
    // into a null pointer.
    static std::unique_ptr<OSKClientConnection> connectTo(const QString &name)
    {
        auto connection = connectAs(name, qint64(::geteuid()));
        return connection ? std::move(*connection) : nullptr;
    }

    QString socketFile(const QString &name) const
    {
        return OSKUnixSocketPort::socketPath(OSKUnixSocketPort::ownFolder(), name);
    }

    TemporaryRoot _root;
    OSKTestServedObject _object{mainName};
    OSKTestServedObject _center;
    std::unique_ptr<OSKUnixSocketPort> _port;
    std::unique_ptr<OSKServerConnection> _server;
};

// Round-trips every value kind through the "echo" operation, which returns its argument list.
TEST_F(OSKConnectionTest, CallsCarryEveryPropertyListValue)
{
    const std::unique_ptr<OSKClientConnection> connection = connectTo(mainName);
    ASSERT_TRUE(connection);
    // One value of each property-list kind, including an empty string, both qint64 extremes,
    // quint64's maximum, a UTC date with milliseconds, bytes holding zero and 0xff, and 200 KiB of
    // bytes. The whole list must come back equal.
    const QVariantList values{
        QVariantMap{{QStringLiteral("Name"), QStringLiteral("DaemonMustReloadPrefs")},
                    {QStringLiteral("Nested"), QVariantList{qint64(1), QVariantMap{}}}},
        QVariantList{},
        QStringLiteral("é ∆ 日本"),
        QString(),
        qint64(-42),
        std::numeric_limits<qint64>::max(),
        quint64(std::numeric_limits<quint64>::max()),
        3.25,
        true,
        false,
        QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC),
        QByteArray("\x00\x01\xff", 3),
        QByteArray(qsizetype(200) * 1024, 'z'),
    };
    const tl::expected<QVariant, OSKCallError> result =
        connection->call(root, QStringLiteral("echo"), values);
    ASSERT_TRUE(result.has_value()) << qPrintable(result.error().message);
    EXPECT_EQ(*result, QVariant(values));

    // Several calls share one connection; an operation without a value answers nothing.
    const tl::expected<QVariant, OSKCallError> nothing = connection->call(root, QStringLiteral("nothing"));
    ASSERT_TRUE(nothing.has_value());
    // An invalid QVariant is how a call without a return value shows up on the client.
    EXPECT_FALSE(nothing->isValid());
}

TEST_F(OSKConnectionTest, ReferenceResultNamesAnotherServedObject)
{
    const std::unique_ptr<OSKClientConnection> connection = connectTo(mainName);
    ASSERT_TRUE(connection);
    const tl::expected<QVariant, OSKCallError> result =
        connection->call(root, QStringLiteral("reference"), {QStringLiteral("center")});
    ASSERT_TRUE(result.has_value());
    // A reference arrives as an OSKRemoteReference value. Its target string can be used directly
    // as a call target on the same connection.
    ASSERT_EQ(result->metaType(), QMetaType::fromType<OSKRemoteReference>());
    const OSKRemoteReference center = result->value<OSKRemoteReference>();
    EXPECT_EQ(center.target, QStringLiteral("center"));
    const tl::expected<QVariant, OSKCallError> echoed =
        connection->call(center.target, QStringLiteral("echo"), {qint64(5)});
    ASSERT_TRUE(echoed.has_value());
    EXPECT_EQ(*echoed, QVariant(QVariantList{qint64(5)}));
}

TEST_F(OSKConnectionTest, RefusedRequestEndsTheConversationWithRemoteError)
{
    // Covers an unknown operation on a known target and any call to an unregistered target. Each
    // pass takes a new connection, because after a RemoteError the server ends the conversation
    // and the next call fails with PeerLost.
    for (const QString &target : {root, QStringLiteral("nowhere")}) {
        const std::unique_ptr<OSKClientConnection> connection = connectTo(mainName);
        ASSERT_TRUE(connection);
        const tl::expected<QVariant, OSKCallError> refused =
            connection->call(target, QStringLiteral("frobnicate"));
        EXPECT_EQ(refused.error().kind, OSKConnectionError::RemoteError);
        EXPECT_FALSE(refused.error().message.isEmpty());
        EXPECT_EQ(connection->call(root, QStringLiteral("echo")).error().kind, OSKConnectionError::PeerLost);
    }
    // The error text reaches the client unchanged.
    const std::unique_ptr<OSKClientConnection> connection = connectTo(mainName);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->call(root, QStringLiteral("frobnicate")).error().message,
              QStringLiteral("unknown operation frobnicate"));
}

TEST_F(OSKConnectionTest, BothEndsKnowWhoIsAtTheOther)
{
    const std::unique_ptr<OSKClientConnection> connection = connectTo(mainName);
    ASSERT_TRUE(connection);
    // The server runs in this same process, so the credentials the client learns are the test's
    // own pid and uid.
    EXPECT_EQ(connection->server().pid, ::getpid());
    EXPECT_EQ(connection->server().uid, ::geteuid());
    // whoAsked returns the caller's credentials as the server saw them, so the server side is
    // checked too.
    const tl::expected<QVariant, OSKCallError> result = connection->call(root, QStringLiteral("whoAsked"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QVariant(QVariantMap{{QStringLiteral("pid"), qint64(::getpid())},
                                            {QStringLiteral("uid"), qint64(::geteuid())},
                                            {QStringLiteral("gid"), qint64(::getegid())}}));
}

TEST_F(OSKConnectionTest, ServerOfAnotherUserCountsAsAbsent)
{
    // Any expected uid other than the server's real one is refused with WrongPeerUser before a
    // connection is handed out.
    const auto stranger = connectAs(mainName, qint64(12345));
    ASSERT_FALSE(stranger);
    EXPECT_EQ(stranger.error(), OSKConnectionError::WrongPeerUser);
    EXPECT_TRUE(connectAs(mainName, qint64(::geteuid())));
    EXPECT_TRUE(connectAs(mainName, std::nullopt));
}

// The client port is made while the server is still up. The test then stops the server and shows
// that a socket file nobody listens on gives ConnectFailed, while a missing file gives NoSuchPeer.
TEST_F(OSKConnectionTest, StoppedServerLeavesItsFileAndAGoneOneIsNoPeer)
{
    const std::unique_ptr<OSKUnixSocketPort> port =
        OSKUnixSocketPort::clientWithName(OSKUnixSocketPort::ownFolder(), mainName);
    ASSERT_TRUE(port);
    _server->invalidate();
    EXPECT_FALSE(_server->isValid());
    // Both the server and its port are stopped, yet the socket file stays on disk.
    _server.reset();
    _port->invalidate();
    EXPECT_TRUE(QFile::exists(socketFile(mainName)));
    EXPECT_EQ(OSKClientConnection::connect(*port, std::nullopt).error(), OSKConnectionError::ConnectFailed);

    ASSERT_TRUE(QFile::remove(socketFile(mainName)));
    EXPECT_EQ(OSKClientConnection::connect(*port, std::nullopt).error(), OSKConnectionError::NoSuchPeer);
}

TEST_F(OSKConnectionTest, SilentServerTimesOut)
{
    EXPECT_EQ(OSKClientConnection::defaultTimeoutMs, 5000);
    // A bound port that nobody serves: connections queue in the kernel and nothing ever answers.
    const std::unique_ptr<OSKUnixSocketPort> silent =
        OSKUnixSocketPort::serverWithName(OSKUnixSocketPort::ownFolder(), QStringLiteral("silent"));
    ASSERT_TRUE(silent);

    // The kernel completes the connect from its backlog even though nothing accepts, so the
    // failure shows up only as a reply time-out.
    const std::unique_ptr<OSKClientConnection> waiting = connectTo(QStringLiteral("silent"));
    ASSERT_TRUE(waiting);
    // With a 200 ms reply time-out, the bounds of 190 and 3000 ms allow for timer slack but
    // exclude the 5000 ms default.
    waiting->setReplyTimeout(200);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(waiting->call(root, QStringLiteral("echo")).error().kind, OSKConnectionError::ReplyTimeout);
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_LT(clock.elapsed(), 3000);

    // A request larger than the socket's buffers cannot even be written.
    const std::unique_ptr<OSKClientConnection> writing = connectTo(QStringLiteral("silent"));
    ASSERT_TRUE(writing);
    writing->setRequestTimeout(200);
    EXPECT_EQ(
        writing->call(root, QStringLiteral("echo"), {QByteArray(qsizetype(900) * 1024, 'x')}).error().kind,
        OSKConnectionError::RequestTimeout);
}

TEST_F(OSKConnectionTest, BadFrameEndsOnlyItsOwnConversation)
{
    // Has Id, Target and Arguments but no operation. The server can still read the id, so its
    // error reply carries 5.
    const QVariantMap noOperation{{QStringLiteral("Id"), qint64(5)},
                                  {QStringLiteral("Target"), root},
                                  {QStringLiteral("Arguments"), QVariantList()}};
    const QByteArray xml = OSKPropertyList::toData(noOperation, OSKPropertyList::Format::Xml);
    const QByteArray garbage("this is no property list");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<qint64> answeredId;
    };
    // Each case expects one error reply followed by a hang-up. Only frames that decode into a
    // dictionary with an Id get that id back. The oversized case declares 2 MiB but sends just 64
    // KiB, so it must be refused from its header alone. The XML property list is refused as well.
    const Case cases[] = {
        {"oversized", header(2 * 1024 * 1024) + QByteArray(qsizetype(64) * 1024, 'x'), std::nullopt},
        {"garbage", header(quint32(garbage.size())) + garbage, std::nullopt},
        {"xml", header(quint32(xml.size())) + xml, std::nullopt},
        {"not a dictionary", OSKFrameCodec::frame(QVariantList{qint64(5)}), std::nullopt},
        {"no operation", OSKFrameCodec::frame(noOperation), qint64(5)},
        {"unknown target",
         OSKFrameCodec::requestFrame({6, QStringLiteral("nowhere"), QStringLiteral("echo"), {}}), qint64(6)},
    };

    // The bystander connects before any bad frame and keeps its conversation throughout, proving
    // that the others do not disturb it.
    const std::unique_ptr<OSKClientConnection> bystander = connectTo(mainName);
    ASSERT_TRUE(bystander);
    // A peer that stops halfway through a header holds up nobody.
    RawPeer lingering(socketFile(mainName));
    lingering.send(QByteArray(2, '\0'));

    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets its own raw connection, since the server hangs up after answering a bad
        // frame.
        RawPeer peer(socketFile(mainName));
        ASSERT_TRUE(peer.isConnected());
        peer.send(test.bytes);
        // The reply is read only after the hang-up, so every byte the server wrote has arrived.
        ASSERT_TRUE(peer.waitForHangUp());
        const std::optional<OSKFrameCodec::Reply> reply = peer.reply();
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->error);
        EXPECT_EQ(reply->id, test.answeredId);
        // A successful call after each case shows that the server keeps serving everyone else.
        const tl::expected<QVariant, OSKCallError> served =
            bystander->call(root, QStringLiteral("echo"), {QString::fromLatin1(test.name)});
        ASSERT_TRUE(served.has_value()) << qPrintable(served.error().message);
        EXPECT_EQ(*served, QVariant(QVariantList{QString::fromLatin1(test.name)}));
    }
    // The peer that stopped after 2 of the 4 header bytes is still connected, so the server never
    // waited on it.
    EXPECT_TRUE(lingering.isConnected());
    EXPECT_TRUE(_server->isValid());
}

// A stalled peer would hold a descriptor and a conversation for good; one that has not sent a whole
// request within the request time-out is let go, while the others are served all along.
TEST_F(OSKConnectionTest, StalledPeerIsDroppedAfterTheRequestTimeOut)
{
    // The stalled peer declares the largest allowed payload and then sends nothing more.
    EXPECT_EQ(OSKServerConversation::requestTimeoutMs, 5000);
    const std::unique_ptr<OSKClientConnection> bystander = connectTo(mainName);
    ASSERT_TRUE(bystander);
    RawPeer stalled(socketFile(mainName));
    ASSERT_TRUE(stalled.isConnected());
    stalled.send(header(quint32(OSKFrameCodec::maximumPayloadLength)));
    QElapsedTimer clock;
    clock.start();
    // The bystander's conversation outlives the time-out too, since each reply starts it anew.
    int served = 0;
    // The bystander calls about every 250 ms until the stalled peer is dropped, or 10 s pass. Over
    // the expected 5 s that is about 18 calls, so at least 10 leaves a margin. Bounds of 4500 to
    // 8000 ms bracket the 5000 ms time-out.
    while (stalled.isConnected() && !clock.hasExpired(10000)) {
        const tl::expected<QVariant, OSKCallError> result =
            bystander->call(root, QStringLiteral("echo"), {qint64(served)});
        ASSERT_TRUE(result.has_value()) << qPrintable(result.error().message);
        ++served;
        // An always-false condition makes this a 250 ms pause that keeps the event loop running,
        // so the server can also time out the stalled peer.
        waitUntil([] { return false; }, 250);
    }
    EXPECT_FALSE(stalled.isConnected());
    EXPECT_GE(clock.elapsed(), 4500);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_GE(served, 10);
    EXPECT_TRUE(bystander->call(root, QStringLiteral("echo")).has_value());
}

// An ordinary user holding connections open without a word cannot take every descriptor of the server:
// past its share, its connections are closed at once, and everyone else is still served.
TEST_F(OSKConnectionTest, OneUserCannotHoldMoreThanItsShareOfConversations)
{
    // Switching the child to another uid and gid needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    ::chmod(QFile::encodeName(_root.path()).constData(), 0755);
    // Eight connections more than the per-user share, so exactly 8 are expected to be closed.
    constexpr int attempts = int(OSKServerConnection::maximumConversationsPerUser) + 8;
    const QByteArray path = QFile::encodeName(socketFile(mainName));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-filled and the path is shorter than sun_path, so the copied path stays
    // zero-terminated.
    ASSERT_LT(std::size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    // go tells the child when to inspect its sockets; result carries its count back to the parent.
    int go[2];
    int result[2];
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(result, O_CLOEXEC), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on: the test's other threads did not come along.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        int sockets[attempts];
        for (int &socket : sockets) {
            socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
                ::_exit(3);
        }
        char byte = 0;
        // Blocks until the parent has run its event loop long enough to accept every connection.
        if (::read(go[0], &byte, 1) != 1)
            ::_exit(4);
        int closed = 0;
        // On a non-blocking recv, 0 means the server closed the connection; a connection still
        // open and silent fails with EAGAIN instead, so only closed ones are counted.
        for (const int socket : sockets)
            if (::recv(socket, &byte, 1, MSG_DONTWAIT) == 0)
                ++closed;
        ::_exit(::write(result[1], &closed, sizeof(closed)) == sizeof(closed) ? 0 : 5);
    }
    ::close(go[0]);
    ::close(result[1]);
    // Serve the connections as they come, then let the child look at which of them are still open.
    waitUntil([] { return false; }, 1500);
    // For 1500 ms before this write the server has accepted the child's connections and closed
    // those beyond the share.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    waitUntil([] { return false; }, 200);
    int closed = -1;
    // Blocks until the child writes its count; closed stays -1 if nothing arrives.
    EXPECT_EQ(::read(result[0], &closed, sizeof(closed)), ssize_t(sizeof(closed)));
    int status = 0;
    // Reaps the child so its exit status can be checked.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(go[1]);
    ::close(result[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(closed, attempts - int(OSKServerConnection::maximumConversationsPerUser));

    // A connection from the test's own user is still accepted and served after the other user's
    // excess is refused.
    const std::unique_ptr<OSKClientConnection> other = connectTo(mainName);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->call(root, QStringLiteral("echo")).has_value());
}

TEST_F(OSKConnectionTest, BadReplyIsAProtocolError)
{
    // A server that answers each request with the bytes of the case.
    QLocalServer fake;
    // A QLocalServer at the port's socket path stands in for a server, so a client port named
    // "fake" finds it.
    ASSERT_TRUE(fake.listen(socketFile(QStringLiteral("fake"))));
    QByteArray answer;
    QObject::connect(&fake, &QLocalServer::newConnection, [&] {
        QLocalSocket *socket = fake.nextPendingConnection();
        // answer is captured by reference, so each case's bytes are whatever answer holds when the
        // request arrives.
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &answer] {
            socket->readAll();
            socket->write(answer);
        });
    });
    const QByteArray garbage("no list");
    // Covers a frame larger than allowed, undecodable bytes, a non-dictionary reply, a reply with
    // id 99 for a call never made, and an error reply without any id. Each one fails the call with
    // ProtocolError.
    const std::pair<const char *, QByteArray> cases[] = {
        {"oversized", header(2 * 1024 * 1024)},
        {"garbage", header(quint32(garbage.size())) + garbage},
        {"not a dictionary", OSKFrameCodec::frame(QStringLiteral("yes"))},
        {"answer to a call never made", OSKFrameCodec::replyFrame({99, true, std::nullopt})},
        {"request unreadable",
         OSKFrameCodec::replyFrame({std::nullopt, {}, QStringLiteral("frame too large")})},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        answer = bytes;
        const std::unique_ptr<OSKClientConnection> connection = connectTo(QStringLiteral("fake"));
        ASSERT_TRUE(connection);
        EXPECT_EQ(connection->call(root, QStringLiteral("echo")).error().kind,
                  OSKConnectionError::ProtocolError);
        // After a protocol error the client drops the connection, so a second call fails with
        // PeerLost.
        EXPECT_EQ(connection->call(root, QStringLiteral("echo")).error().kind, OSKConnectionError::PeerLost);
    }

    // The late answer to an earlier call is passed over.
    answer = OSKFrameCodec::replyFrame({0, false, std::nullopt}) +
             OSKFrameCodec::replyFrame({1, true, std::nullopt});
    const std::unique_ptr<OSKClientConnection> connection = connectTo(QStringLiteral("fake"));
    ASSERT_TRUE(connection);
    // The frame with id 0 is skipped and the call takes true from the frame with id 1, whereas id
    // 99 above was a protocol error.
    const tl::expected<QVariant, OSKCallError> result = connection->call(root, QStringLiteral("echo"));
    ASSERT_TRUE(result.has_value()) << qPrintable(result.error().message);
    EXPECT_EQ(*result, QVariant(true));
}

TEST_F(OSKConnectionTest, ServerThatCannotAcceptAnyMoreDies)
{
#ifdef TARNOLY_SANITIZED
    GTEST_SKIP() << "the sanitizers probe memory through pipes, which an exhausted descriptor table refuses";
#endif
    bool died = false;
    // died is set from the server's signal and polled by waitUntil below.
    QObject::connect(_server.get(), &OSKServerConnection::died, [&] { died = true; });
    // A client socket made while descriptors remain, connected once none does: the server's accept fails.
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    // dup returns the lowest free descriptor number. Every lower number is in use, so a soft limit
    // equal to that number leaves no room for a new one. For example, with 0 to 9 open, dup gives
    // 10 and the limit becomes 10, so the server's accept fails.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    rlimit exhausted = previous;
    exhausted.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketFile(mainName).toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const bool connected = ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    const bool noticed = waitUntil([&] { return died; }, 3000);
    ::setrlimit(RLIMIT_NOFILE, &previous);
    ::close(client);
    ASSERT_TRUE(connected);
    EXPECT_TRUE(noticed);
    EXPECT_FALSE(_server->isValid());
    // A server that dies leaves its socket file behind, as a stopped one does.
    EXPECT_TRUE(QFile::exists(socketFile(mainName)));
}

TEST_F(OSKConnectionTest, WorkerThreadWithoutItsOwnLoopCalls)
{
    tl::expected<QVariant, OSKCallError> result;
    // QThread::create runs the lambda without an event loop of its own, so the call must finish on
    // its own while the main thread's waitUntil keeps serving.
    std::unique_ptr<QThread> worker(QThread::create([&result] {
        const std::unique_ptr<OSKClientConnection> connection = connectTo(mainName);
        result = connection
                     ? connection->call(root, QStringLiteral("echo"), {QStringLiteral("from a worker")})
                     : tl::unexpected(OSKCallError{OSKConnectionError::ConnectFailed, {}});
    }));
    worker->start();
    // result is read only after the worker has finished.
    ASSERT_TRUE(waitUntil([&] { return worker->isFinished(); }));
    ASSERT_TRUE(result.has_value()) << qPrintable(result.error().message);
    EXPECT_EQ(*result, QVariant(QVariantList{QStringLiteral("from a worker")}));
}

// The second process serves the same object as "peer" and calls back on request. It starts first: as
// a root process it clears the socket folder at its first use of the ports.
class OSKConnectionTwoProcessTest : public OSKConnectionTest
{
protected:
    void SetUp() override
    {
        prepareRoot();
        // The peer's stderr goes to the test's output, while its stdout stays readable for the
        // "ready" and "ok" lines.
        _peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _peer.start(QStringLiteral(TARNOLY_CONNECTION_PEER),
                    {QStringLiteral("serve"), QStringLiteral("peer")});
        ASSERT_TRUE(_peer.waitForStarted());
        // The "ready" line shows the peer's port is served before this process binds its own port
        // and connects.
        ASSERT_EQ(readLine(), QByteArray("ready"));
        serve();
    }

    // "quit" ends the peer's event loop. If it has not exited after 3 s it is killed, and the
    // second wait reaps it.
    void TearDown() override
    {
        _peer.write("quit\n");
        if (!_peer.waitForFinished(3000))
            _peer.kill();
        _peer.waitForFinished();
    }

    // Waits up to 10 s for a whole line or for the peer to exit; gives an empty line if it exited
    // without one.
    QByteArray readLine()
    {
        waitUntil([this] { return _peer.canReadLine() || _peer.state() == QProcess::NotRunning; }, 10000);
        return _peer.readLine().trimmed();
    }

    QProcess _peer;
};

TEST_F(OSKConnectionTwoProcessTest, CallsBackAndForthWhileWaiting)
{
    const std::unique_ptr<OSKClientConnection> connection = connectTo(QStringLiteral("peer"));
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->server().pid, _peer.processId());
    // Each process serves the other's request while it waits for its own reply, four levels deep.
    const tl::expected<QVariant, OSKCallError> result =
        connection->call(root, QStringLiteral("relay"), {mainName, qint64(4)});
    ASSERT_TRUE(result.has_value()) << qPrintable(result.error().message);
    EXPECT_EQ(*result, QVariant(QStringLiteral("done")));
    // The last caller of this process's root object was the peer, running under the same uid.
    EXPECT_EQ(_object.lastPeer().pid, _peer.processId());
    EXPECT_EQ(_object.lastPeer().uid, ::geteuid());
}

TEST_F(OSKConnectionTwoProcessTest, CallsCrossingEachOtherBothSucceed)
{
    const std::unique_ptr<OSKClientConnection> connection = connectTo(QStringLiteral("peer"));
    ASSERT_TRUE(connection);
    // The peer handles "call main" by calling echo on this process and waiting for the reply.
    _peer.write("call main\n");
    ASSERT_TRUE(_peer.waitForBytesWritten());
    // Without serving anything meanwhile, so that the peer's call is surely waiting on us when ours starts.
    QThread::msleep(300);
    // Our call reaches the peer while the peer is waiting on us. Both calls succeed only if each
    // side serves incoming requests while it waits for its own reply.
    const tl::expected<QVariant, OSKCallError> result =
        connection->call(root, QStringLiteral("echo"), {QStringLiteral("crossing")});
    ASSERT_TRUE(result.has_value()) << qPrintable(result.error().message);
    EXPECT_EQ(*result, QVariant(QVariantList{QStringLiteral("crossing")}));
    // "ok" is the peer's report that its crossing call came back with the right value.
    EXPECT_EQ(readLine(), QByteArray("ok"));
    EXPECT_EQ(_object.lastPeer().pid, _peer.processId());
}

} // namespace
