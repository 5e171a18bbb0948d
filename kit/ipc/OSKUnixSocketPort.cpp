#include "ipc/OSKUnixSocketPort.h"

#include "foundation/OSKPaths.h"
#include "ipc/OSKIpcLogging.h"
#include "system/OSKLog.h"
#include "system/OSKProcessInfo.h"
#include "system/OSKStringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcIpcTransport, "tarnoly.ipc", QtWarningMsg)

namespace {

constexpr int listenBacklog = 64;
// Sticky like /tmp: every user may create a socket here, but only its owner may remove or replace it.
constexpr mode_t socketFolderMode = 01777;
constexpr mode_t socketFileMode = 0666;

// A name is one file in the socket folder; a slash or a zero byte would make it name another file.
bool isUsableName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

bool pathExists(const QByteArray &path)
{
    struct stat info
    {};
    return ::lstat(path.constData(), &info) == 0;
}

// The Linux address has no length byte; a path that does not fit with its terminating zero is refused
// rather than cut, since a cut path would name another file.
bool fillAddress(const QByteArray &path, sockaddr_un *address)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address->sun_path))
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

int bindAndListen(const QByteArray &path)
{
    sockaddr_un address;
    if (!fillAddress(path, &address)) {
        qCDebug(lcIpcTransport, "socket path too long: %s", path.constData());
        return -1;
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(descriptor, listenBacklog) != 0) {
        qCDebug(lcIpcTransport, "cannot listen at %s: %s", path.constData(), std::strerror(errno));
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Deeper than any socket folder needs; what lies below is left in place rather than risk the stack or
// running out of descriptors on a tree a user built to that end.
constexpr int maximumClearingDepth = 16;

// Empties the directory open at `folder` and closes it. Every user may create entries in the socket
// folder and swap them while root works, so nothing is reached by path: each subdirectory is opened
// relative to its parent and never through a symbolic link, which is removed as the link it is.
void removeContents(int folder, int depth)
{
    DIR *directory = ::fdopendir(folder);
    if (!directory) {
        ::close(folder);
        return;
    }
    const int parent = ::dirfd(directory);
    while (const dirent *entry = ::readdir(directory)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (::unlinkat(parent, name, 0) == 0 || errno != EISDIR || depth >= maximumClearingDepth)
            continue;
        const int child = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        removeContents(child, depth + 1);
        ::unlinkat(parent, name, AT_REMOVEDIR);
    }
    ::closedir(directory);
}

// Names whose removal failed and was logged: a server retries every second, and one line says it all
// until the name is ours again.
std::mutex reportedMutex;
QSet<QString> reportedNames;

void reportOnce(const QString &path, const QString &message)
{
    {
        std::lock_guard lock(reportedMutex);
        if (reportedNames.contains(path))
            return;
        reportedNames.insert(path);
    }
    OSKLog("%@", message);
}

void forgetReport(const QString &path)
{
    std::lock_guard lock(reportedMutex);
    reportedNames.remove(path);
}

} // namespace

OSKUnixSocketPort::~OSKUnixSocketPort()
{
    if (isValid())
        invalidate();
    _portName.clear();
    _type = Destroyed;
}

void OSKUnixSocketPort::initializeClass()
{
    // Sockets of processes that died with an earlier daemon must not be mistaken for live peers.
    static std::once_flag once;
    std::call_once(once, [] {
        if (::geteuid() == 0)
            clearExistingSockets();
    });
}

std::unique_ptr<OSKUnixSocketPort> OSKUnixSocketPort::serverWithName(const QString &name)
{
    initializeClass();
    if (!isUsableName(name))
        return nullptr;
    const QString path = socketPathForName(name);
    const QByteArray encoded = path.toUtf8();
    struct stat previous
    {};
    if (::lstat(encoded.constData(), &previous) == 0 && ::unlink(encoded.constData()) != 0) {
        // Another user's file in the sticky folder is theirs to remove, or root's: the daemon's next
        // self-check removes it, and the center retries until then.
        if (previous.st_uid != ::geteuid())
            reportOnce(path, OSKFormat(u"Socket file held by uid %d, waiting for it to be freed: %@",
                                       {qint64(previous.st_uid), path}));
        else
            reportOnce(path, OSKFormat(u"Could not remove previous socket file: %@", {path}));
        return nullptr;
    }
    forgetReport(path);
    const int descriptor = bindAndListen(encoded);
    if (descriptor < 0)
        return nullptr;
    std::unique_ptr<OSKUnixSocketPort> port(new OSKUnixSocketPort);
    port->_descriptor = descriptor;
    port->_valid = true;
    // bind() honours the umask; peers of every user must be able to connect.
    if (::chmod(encoded.constData(), socketFileMode) != 0) {
        OSKLog("Could not chmod 0666 socket file at path: %@", path);
        return nullptr;
    }
    return port;
}

std::unique_ptr<OSKUnixSocketPort> OSKUnixSocketPort::clientWithName(const QString &name)
{
    if (!isUsableName(name))
        return nullptr;
    const QString path = socketPathForName(name);
    const QByteArray encoded = path.toUtf8();
    sockaddr_un address;
    if (!pathExists(encoded) || !fillAddress(encoded, &address))
        return nullptr;
    std::unique_ptr<OSKUnixSocketPort> port(new OSKUnixSocketPort);
    port->_portName = path;
    port->_type = Client;
    port->_valid = true;
    return port;
}

OSKUnixSocketPort *OSKUnixSocketPort::port()
{
    initializeClass();
    static std::unique_ptr<OSKUnixSocketPort> shared;
    if (!shared) {
        const QString name = OSKFormat(u"%@.%d.%@", {OSKProcessInfo::processName(), qint64(::geteuid()),
                                                     OSKStringExtensions::randomStringWithLength(3)});
        shared = serverWithName(name);
    }
    return shared.get();
}

void OSKUnixSocketPort::clearExistingSockets()
{
    const QString folder = OSKPaths::resolve(OSKPaths::socketFolder);
    const QByteArray encoded = folder.toUtf8();
    // Failures are ignored throughout: a folder that cannot be cleared or made leaves servers unable to
    // publish, which they retry, and nothing else.
    const int existing = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (existing >= 0) {
        removeContents(existing, 0);
        ::rmdir(encoded.constData());
    } else if (errno == ELOOP || errno == ENOTDIR) {
        ::unlink(encoded.constData()); // a link or a file in the folder's place goes, never its target
    }
    QDir().mkpath(QFileInfo(folder).path());
    ::mkdir(encoded.constData(), 0700);
    // Set through the descriptor, so that a link put in the folder's place meanwhile is not followed.
    const int created = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (created >= 0) {
        // A folder that a user made and kept in our way must not stay theirs: its owner could replace
        // any socket in it despite the sticky bit.
        if (::fchown(created, ::geteuid(), ::getegid()) != 0 || ::fchmod(created, socketFolderMode) != 0)
            qCDebug(lcIpcTransport, "cannot set up the socket folder: %s", std::strerror(errno));
        ::close(created);
    }
    OSKLog("Cleared sockets folder");
}

void OSKUnixSocketPort::removeSquattedSockets(const OwnerPromise &promise)
{
    const QByteArray encoded = OSKPaths::resolve(OSKPaths::socketFolder).toUtf8();
    const int folder = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    DIR *directory = ::fdopendir(folder);
    if (!directory) {
        ::close(folder);
        return;
    }
    while (const dirent *entry = ::readdir(directory)) {
        const QString name = QString::fromUtf8(entry->d_name);
        const std::optional<uid_t> owner = promise(name);
        struct stat info
        {};
        if (!owner || ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            info.st_uid == *owner)
            continue;
        // Whatever the file is (a socket, a link, a folder): the name is not its owner's to hold.
        if (::unlinkat(folder, entry->d_name, 0) != 0 && errno == EISDIR) {
            const int child =
                ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                removeContents(child, 1);
            ::unlinkat(folder, entry->d_name, AT_REMOVEDIR);
        }
        OSKLog("Fichier de socket usurpe supprime : %@ (proprietaire : %d)", socketPathForName(name),
               qint64(info.st_uid));
    }
    ::closedir(directory);
}

QString OSKUnixSocketPort::socketPathForName(const QString &name)
{
    return OSKFormat(u"%@/%@", {OSKPaths::resolve(OSKPaths::socketFolder), name});
}

bool OSKUnixSocketPort::isValid() const
{
    return _valid;
}

void OSKUnixSocketPort::invalidate()
{
    if (_descriptor >= 0)
        ::close(_descriptor);
    _descriptor = -1;
    _valid = false;
}

QString OSKUnixSocketPort::description() const
{
    return OSKFormat(u"%ld @ %@", {qint64(_type), _portName.isNull() ? QVariant() : QVariant(_portName)});
}
