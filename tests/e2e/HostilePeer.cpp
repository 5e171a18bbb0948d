// What an ordinary local user could throw at the daemon and at other users' processes, for the
// whole-system hardening tests. Run as whichever user the test chooses.
//
//   HostilePeer refuse <length> <count>   calls, count times on one connection, an operation whose name
//                                         is length characters of "x" and line feeds; prints how many
//                                         calls the daemon refused
//   HostilePeer bomb                      sends the daemon one frame whose property list holds one
//                                         dictionary 250,000 times; prints "answered <ms>" once the
//                                         daemon answers or closes, with the time it took
//   HostilePeer squat <path>...           every 2 ms, tries to take each path: a plain file or a folder
//                                         20 deep by turns, and a socket bound and listening; prints
//                                         "trying" after the first round, and "<rounds> <times a path
//                                         was taken>" once its input ends
//   HostilePeer post-agent <uid> <length> <count>
//                                         posts, count times on one connection, a notification whose name
//                                         is length characters of "x" and line feeds to the agent of uid;
//                                         prints how many posts the agent refused
//
// Exit status 0 when done, 1 when the daemon could not be reached, 2 for bad arguments.
#include "HostilePropertyList.h"
#include "ipc/OSKFrameCodec.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLCommunicationProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A process reaches its peers only while it has an object of its own to publish.
class HostileController : public QObject, public TLCommunicationProtocol
{};

int connectTo(const QString &socketPath)
{
    const QByteArray path = socketPath.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor >= 0 &&
        ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0)
        return descriptor;
    if (descriptor >= 0)
        ::close(descriptor);
    return -1;
}

bool writeAll(int descriptor, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

int bomb()
{
    const int descriptor = connectTo(TLCommunicationCenter::daemonSocketPath());
    if (descriptor < 0)
        return 1;
    const QByteArray payload = referenceBombPropertyList(250000);
    if (!writeAll(descriptor, bigEndianBytes(quint64(payload.size()), 4) + payload))
        return 1;
    QElapsedTimer timer;
    timer.start();
    // Any byte back (a reply to a frame it could not read) or the end of the conversation will do.
    pollfd waiting{descriptor, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, 60000);
    std::printf("answered %lld\n", ready > 0 ? qint64(timer.elapsed()) : -1LL);
    ::close(descriptor);
    return ready > 0 ? 0 : 1;
}

// Whether the path was taken: as a plain file or as a folder 20 deep (by turns, since the first one made
// stands in the other's way), or as a bound and listening socket. What is taken stays, as a squatter's would.
bool takePath(const QByteArray &path, bool asFolder)
{
    bool taken = false;
    if (asFolder) {
        QByteArray deep = path;
        for (int depth = 0; depth < 20 && ::mkdir(deep.constData(), 0755) == 0; ++depth) {
            taken = true;
            deep += "/d";
        }
    } else if (const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
               file >= 0) {
        ::close(file);
        taken = true;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor >= 0 &&
            ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 &&
            ::listen(descriptor, 1) == 0)
            taken = true; // kept open: it serves nobody, but holds the name
        else if (descriptor >= 0)
            ::close(descriptor);
    }
    return taken;
}

int squat(const QStringList &paths)
{
    qint64 rounds = 0;
    qint64 taken = 0;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // The pause between rounds is the wait for the end of the input.
    do {
        for (const QString &path : paths)
            taken += takePath(QFile::encodeName(path), rounds % 2 == 0) ? 1 : 0;
        if (++rounds == 1) {
            std::puts("trying");
            std::fflush(stdout);
        }
    } while (::poll(&input, 1, 2) == 0);
    std::printf("%lld %lld\n", rounds, taken);
    return 0;
}

int refuse(qsizetype length, int count)
{
    HostileController controller;
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(&controller);
    const QString name = QStringLiteral("x\n").repeated(length / 2 + 1).left(length);
    std::optional<TLRemoteObject> daemon;
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        // The daemon may end a conversation after a refusal: the next call then starts another.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!daemon && !(daemon = center.daemonObject()))
                return 1;
            const tl::expected<QVariant, OSKCallError> result = daemon->call(name);
            if (!result && result.error().kind == OSKConnectionError::RemoteError) {
                ++refused;
                break;
            }
            daemon.reset();
        }
    }
    std::printf("%d\n", refused);
    return 0;
}

int postToAgent(uint uid, qsizetype length, int count)
{
    HostileController controller;
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(&controller);
    const QString name = QStringLiteral("x\n").repeated(length / 2 + 1).left(length);
    const QVariantMap notification = TLCommunicationCenter::encodeNotification(
        OSKNotification(name, QStringLiteral("com.tarnoly.UserAgent")));
    std::optional<TLRemoteObject> agent = center.agentObjectOfUser(uid);
    if (!agent)
        return 1;
    std::optional<TLRemoteObject> agentCenter =
        agent->referenced(agent->call(TLCommunicationProtocol::communicationCenterOperation));
    if (!agentCenter)
        return 1;
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        const tl::expected<QVariant, OSKCallError> result =
            agentCenter->call(TLCommunicationCenter::postNotificationOperation, {notification});
        if (!result)
            return 1;
        refused += result->toBool() ? 0 : 1;
    }
    std::printf("%d\n", refused);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 3 && arguments[0] == QLatin1String("refuse"))
        return refuse(arguments[1].toLongLong(), arguments[2].toInt());
    if (arguments.size() == 4 && arguments[0] == QLatin1String("post-agent"))
        return postToAgent(arguments[1].toUInt(), arguments[2].toLongLong(), arguments[3].toInt());
    if (arguments.size() == 1 && arguments[0] == QLatin1String("bomb"))
        return bomb();
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("squat"))
        return squat(arguments.mid(1));
    return 2;
}
