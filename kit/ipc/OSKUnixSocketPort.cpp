#include "ipc/OSKUnixSocketPort.h"

#include "foundation/OSKOwnedFolder.h"
#include "foundation/OSKPaths.h"
#include "ipc/OSKIpcLogging.h"
#include "system/OSKLog.h"
#include "system/OSKProcessInfo.h"
#include "system/OSKStringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcIpcTransport, "tarnoly.ipc", QtWarningMsg)

namespace {

constexpr int listenBacklog = 64;
// Every user reaches the daemon; nobody but root creates a name beside it.
constexpr mode_t systemFolderMode = 0755;
// Only the user (and root, the daemon) reaches a user's agent and pane.
constexpr mode_t userFolderMode = 0700;
// The folder decides who may connect; the socket itself keeps no one out.
constexpr mode_t socketFileMode = 0666;
const QString userFolderName = QStringLiteral("tarnoly");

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

// The refusal last logged for each path: a server retries every second, and one line says it all
// until it publishes there or the reason changes.
std::mutex reportedMutex;
QHash<QString, QString> reportedRefusals;

void reportOnce(const QString &path, const QString &message)
{
    {
        std::lock_guard lock(reportedMutex);
        if (reportedRefusals.value(path) == message)
            return;
        reportedRefusals.insert(path, message);
    }
    OSKLog("%@", message);
}

void forgetReport(const QString &path)
{
    std::lock_guard lock(reportedMutex);
    reportedRefusals.remove(path);
}

// Whether this process may publish in `folder`, made when missing. A user folder's runtime folder counts
// too: whoever may write it may put another folder in place of ours.
bool isOwnFolder(const QString &folder)
{
    const uid_t euid = ::geteuid();
    const bool system = folder == OSKUnixSocketPort::systemFolder();
    const QString runtime = QFileInfo(folder).path();
    OSKOwnedFolder::Problem problem =
        system ? OSKOwnedFolder::Problem::None : OSKOwnedFolder::check(runtime, euid);
    const QString refused = problem == OSKOwnedFolder::Problem::None ? folder : runtime;
    if (problem == OSKOwnedFolder::Problem::None)
        problem = OSKOwnedFolder::prepare(folder, system ? systemFolderMode : userFolderMode, euid, system);
    if (problem == OSKOwnedFolder::Problem::None)
        return true;
    reportOnce(refused, OSKOwnedFolder::refusalMessage(refused, problem, euid));
    return false;
}

} // namespace

QString OSKUnixSocketPort::systemFolder()
{
    return OSKPaths::resolve(OSKPaths::socketFolder);
}

QString OSKUnixSocketPort::userFolder(uid_t uid)
{
    return OSKFormat(u"%@/%d/%@",
                     {OSKPaths::resolve(OSKPaths::userRuntimeFolders), qint64(uid), userFolderName});
}

QString OSKUnixSocketPort::ownFolder()
{
    return ::geteuid() == 0 ? systemFolder() : userFolder(::geteuid());
}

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

std::unique_ptr<OSKUnixSocketPort> OSKUnixSocketPort::serverWithName(const QString &folder,
                                                                     const QString &name)
{
    initializeClass();
    if (!isUsableName(name) || !isOwnFolder(folder))
        return nullptr;
    forgetReport(folder);
    forgetReport(QFileInfo(folder).path());
    const QString path = socketPath(folder, name);
    const QByteArray encoded = path.toUtf8();
    // Nobody else can create a name here: what is in the way was left by this user's own processes.
    if (pathExists(encoded) && ::unlink(encoded.constData()) != 0) {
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

std::unique_ptr<OSKUnixSocketPort> OSKUnixSocketPort::clientWithName(const QString &folder,
                                                                     const QString &name)
{
    if (!isUsableName(name))
        return nullptr;
    const QString path = socketPath(folder, name);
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
        shared = serverWithName(ownFolder(), name);
    }
    return shared.get();
}

void OSKUnixSocketPort::clearExistingSockets()
{
    const QString folder = systemFolder();
    if (!isOwnFolder(folder))
        return;
    // Only this user writes here, so nothing in the folder can be swapped for a link meanwhile.
    QDir directory(folder);
    for (const QFileInfo &entry :
         directory.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            directory.remove(entry.fileName());
    }
    OSKLog("Cleared sockets folder");
}

QString OSKUnixSocketPort::socketPath(const QString &folder, const QString &name)
{
    return OSKFormat(u"%@/%@", {folder, name});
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
