#include "system/OSKLog.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPlainFile.h"
#include "system/OSKJournal.h"
#include "system/OSKProcessInfo.h"

#include <QDateTime>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t sharedLogMode = 0666;

QString logPath()
{
    return OSKPaths::resolve(OSKPaths::logFile);
}

// Root's lines also go where users cannot reach them.
void journalRootLine(const QString &role, const QString &message)
{
    if (geteuid() == 0)
        OSKSendToJournal(OSKProcessInfo::processName(), role, message);
}

// The file is not there to say it: the console says it, and root's journal.
void reportRefusedLogFile(const QString &path)
{
    const QString message = OSKPlainFile::refusalMessage(path);
    std::fprintf(stderr, "%s\n", qPrintable(message));
    journalRootLine(OSKProcessInfo::processName(), message);
}

void appendRoleBody(const char *role, const QString &message)
{
    const QString body =
        QString::asprintf("(%d - %d - %d - %s): ", int(getpid()), int(getppid()), int(geteuid()), role) +
        message + QLatin1Char('\n');
    OSKAppendStringToFile(body, logPath());
    journalRootLine(QString::fromLatin1(role), message);
}

} // namespace

void OSKLogDaemon(const QString &message)
{
    appendRoleBody("Daemon", message);
}

void OSKLogUserAgent(const QString &message)
{
    appendRoleBody("User Agent", message);
}

void OSKLogPrefPane(const QString &message)
{
    appendRoleBody("App", message);
}

void OSKLogAdmin(const QString &message)
{
    appendRoleBody("Admin", message);
}

void OSKAppendStringToFile(const QString &string, const QString &path)
{
    // Like stdio's "a": created with the default permissions, every write lands at the end of the file,
    // so entries of concurrent writers never interleave within a line. Root never follows a link there.
    const OSKPlainFile file = OSKPlainFile::open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
    const int fd = file.descriptor;
    // The daemon creates the file as root; the agents and the pane, which run as users, must still append.
    // The mode is looked at on the open file (a path could name another by now), and changed only when it
    // is not yet what they need.
    const bool root = geteuid() == 0;
    if (fd >= 0) {
        // The C locale keeps the month abbreviation English whatever the user's language.
        const QString stamp = QLocale::c().toString(QDateTime::currentDateTime(), u"MMM dd HH:mm:ss");
        const QByteArray entry = (stamp + QLatin1Char(' ') + string).toUtf8();
        qsizetype written = 0;
        while (written < entry.size()) {
            const ssize_t n = ::write(fd, entry.constData() + written, size_t(entry.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        struct stat info
        {};
        if (root && (::fstat(fd, &info) != 0 || (info.st_mode & 07777) != sharedLogMode))
            ::fchmod(fd, sharedLogMode);
        ::close(fd);
    } else if (file.refused) {
        reportRefusedLogFile(path);
    } else {
        std::fprintf(stderr, "Could not open file for writing (errno: %d)\n", errno);
    }
}

void OSKLogMessage(const QString &message)
{
    // A process keeps its name: read once, not for every line.
    static const QString name = OSKProcessInfo::processName();
    if (name == QLatin1String("tarnolyd"))
        OSKLogDaemon(message);
    else if (name == QLatin1String("Tarnoly Agent"))
        OSKLogUserAgent(message);
    else if (name == QLatin1String("Tarnoly"))
        OSKLogPrefPane(message);
    else if (name == QLatin1String("Tarnoly Admin"))
        OSKLogAdmin(message);
    else {
        OSKAppendStringToFile(name + QLatin1Char(' ') + message + QLatin1Char('\n'), logPath());
        journalRootLine(name, message);
    }
}
