#include "system/OSKProcessInfo.h"

#include "foundation/OSKPaths.h"

#include <QByteArray>
#include <QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

struct ProcessEntry
{
    qint64 pid = 0;
    qint64 uid = 0;
};

// The whole of a small /proc file; nothing when it cannot be read, which for a process that ended
// during the scan is the normal case.
std::optional<QByteArray> readProcFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray contents;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        contents.append(buffer, count);
    }
    ::close(fd);
    return contents;
}

// The comm file ends with a newline that is not part of the name.
QByteArray withoutNewline(QByteArray comm)
{
    if (comm.endsWith('\n'))
        comm.chop(1);
    return comm;
}

// The real uid: the first of the four ids on the "Uid:" line.
std::optional<qint64> realUidFromStatus(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qint64 uid = fields.value(0).toLongLong(&ok);
        return ok ? std::optional<qint64>(uid) : std::nullopt;
    }
    return std::nullopt;
}

bool isProcessId(const char *entryName)
{
    if (*entryName == '\0')
        return false;
    for (const char *c = entryName; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

// One pass over the process table. A name that is not valid UTF-8 cannot equal any QString, so it is
// decoded strictly rather than with replacement characters, which could otherwise match.
QList<ProcessEntry> processesWithName(const QString &name)
{
    QList<ProcessEntry> found;
    const QByteArray table = OSKPaths::processTable.toLocal8Bit();
    DIR *directory = ::opendir(table.constData());
    if (!directory)
        return found;
    while (const dirent *entry = ::readdir(directory)) {
        if (!isProcessId(entry->d_name))
            continue;
        const QByteArray folder = table + '/' + entry->d_name;
        const std::optional<QByteArray> comm = readProcFile(folder + "/comm");
        if (!comm)
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString command = decoder.decode(withoutNewline(*comm));
        if (decoder.hasError() || command != name)
            continue;
        const std::optional<QByteArray> status = readProcFile(folder + "/status");
        const std::optional<qint64> uid = status ? realUidFromStatus(*status) : std::nullopt;
        if (!uid)
            continue;
        found.append({QByteArray(entry->d_name).toLongLong(), *uid});
    }
    ::closedir(directory);
    return found;
}

} // namespace

QList<qint64> OSKProcessInfo::pidsOfProcessesWithName(const QString &name)
{
    QList<qint64> pids;
    for (const ProcessEntry &entry : processesWithName(name))
        pids.append(entry.pid);
    return pids;
}

QList<qint64> OSKProcessInfo::uidsOfProcessesWithName(const QString &name)
{
    QList<qint64> uids;
    for (const ProcessEntry &entry : processesWithName(name))
        uids.append(entry.uid);
    return uids;
}

QString OSKProcessInfo::processName()
{
    const QByteArray self = OSKPaths::processTable.toLocal8Bit() + "/self/comm";
    if (const std::optional<QByteArray> comm = readProcFile(self))
        return QString::fromUtf8(withoutNewline(*comm));
    // Without /proc, the kernel's name is still the start of the executable's file name.
    return QString::fromUtf8(QByteArray(program_invocation_short_name).left(15));
}
