/*
 * Lists the calling user's live processes by reading /proc, records for each its executable,
 * kernel command name, start time and the desktop entry its launcher left in the environment, and
 * matches them against a name. launchedApplications walks every numeric /proc entry, and named
 * filters that list through answersToName, which tries the application path, the command name and
 * the desktop entry in turn. Nothing is cached: every call reads the process table again.
 */
#include "system/OSKLaunchedApplication.h"

#include "system/OSKApplicationFile.h"
#include "system/OSKProcessHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>

namespace {

// The kernel keeps at most this many characters of a command name, so a name of exactly this
// length may have been cut.
constexpr qsizetype commandNameLength = 15;

// Gives an empty array when the file cannot be opened, for example when the process has ended, so
// callers treat empty as gone.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? file.readAll() : QByteArray();
}

// In "Uid:\t1000\t1001\t1000\t1000" the first number is the real uid, which is the one returned
// (1000). A missing or unparsable line gives nothing.
std::optional<qint64> realUid(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n'))
        if (line.startsWith("Uid:")) {
            bool ok = false;
            const qint64 uid = line.mid(4).simplified().split(' ').value(0).toLongLong(&ok);
            return ok ? std::optional<qint64>(uid) : std::nullopt;
        }
    return std::nullopt;
}

// For "State:\tZ (zombie)" the first letter, 'Z', is returned. It is 0 when there is no such line.
char processState(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n'))
        if (line.startsWith("State:")) {
            const QByteArray state = line.mid(6).trimmed();
            return state.isEmpty() ? char(0) : state.at(0);
        }
    return 0;
}

} // namespace

// The last GIO_LAUNCHED_DESKTOP_FILE wins. A PID variable that does not match (or does not parse,
// reading as 0) rejects the entry whatever its position: with "…_PID=1200", pid 1200 gets the path
// and its child 1201 gets nothing.
QString OSKLaunchedApplication::desktopEntryFromEnvironment(const QByteArray &environment, qint64 pid)
{
    static const QByteArray fileKey = "GIO_LAUNCHED_DESKTOP_FILE=";
    static const QByteArray pidKey = "GIO_LAUNCHED_DESKTOP_FILE_PID=";
    QString entry;
    for (const QByteArray &variable : environment.split('\0')) {
        if (variable.startsWith(fileKey))
            entry = QString::fromLocal8Bit(variable.mid(fileKey.size()));
        // The children of the launched process inherit the entry; the launcher's pid tells them apart.
        else if (variable.startsWith(pidKey) && variable.mid(pidKey.size()).toLongLong() != pid)
            return {};
    }
    return entry;
}

QString OSKLaunchedApplication::applicationPath() const
{
    // ".../Name.app/Contents/Linux/<executable>": the application is the bundle. Paths only: the
    // executable may be gone already.
    const QStringList parts = executablePath.split(u'/');
    // Checking "/opt/Viewer.app/Contents/Linux/viewer" splits into 6 parts: part 4 is "Linux",
    // part 3 is "Contents", and parts 0–2 rejoin as "/opt/Viewer.app".
    if (parts.size() >= 4 && parts.at(parts.size() - 2) == QLatin1String("Linux") &&
        parts.at(parts.size() - 3) == QLatin1String("Contents")) {
        QString bundle = parts.mid(0, parts.size() - 3).join(u'/');
        if (bundle.endsWith(QLatin1String(".app")) || bundle.endsWith(QLatin1String(".APP")))
            return bundle;
    }
    return executablePath;
}

bool OSKLaunchedApplication::answersToName(const QString &name) const
{
    if (name.isEmpty())
        return false;
    if (!executablePath.isEmpty() && OSKApplicationFile::applicationName(applicationPath()) == name)
        return true;
    if (!commandName.isEmpty()) {
        if (OSKApplicationFile::applicationName(commandName) == name)
            return true;
        // The kernel cut the name: its extension may be gone too, so compare the kept characters.
        if (commandName.size() == commandNameLength && name.size() > commandNameLength &&
            name.startsWith(commandName))
            return true;
    }
    return !desktopEntryPath.isEmpty() && OSKApplicationFile::applicationName(desktopEntryPath) == name;
}

QList<OSKLaunchedApplication> OSKLaunchedApplication::launchedApplications()
{
    QList<OSKLaunchedApplication> result;
    const qint64 uid = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QByteArray status = readWhole(QStringLiteral("/proc/%1/status").arg(pid));
        // An empty status, from a process that ended after the listing, gives no uid and is
        // skipped. Zombies are skipped too.
        if (realUid(status) != uid || processState(status) == 'Z')
            continue;
        OSKLaunchedApplication application;
        application.pid = pid;
        const std::optional<quint64> startTime = OSKProcessHandle::startTimeOf(pid);
        if (!startTime)
            continue;
        application.startTime = *startTime;
        // Kernel threads have no exe link, so they end here with an empty path. Ten characters is
        // the length of " (deleted)".
        application.executablePath = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (application.executablePath.isEmpty())
            continue;
        // A replaced executable keeps its path with this mark; the name is still the user's.
        if (application.executablePath.endsWith(QLatin1String(" (deleted)")))
            application.executablePath.chop(10);
        application.commandName =
            QString::fromLocal8Bit(readWhole(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
        application.desktopEntryPath =
            desktopEntryFromEnvironment(readWhole(QStringLiteral("/proc/%1/environ").arg(pid)), pid);
        result.append(application);
    }
    // The directory listing's order is not numeric, so this sort puts the result in pid order,
    // which named keeps.
    std::sort(result.begin(), result.end(),
              [](const OSKLaunchedApplication &a, const OSKLaunchedApplication &b) { return a.pid < b.pid; });
    return result;
}

QList<OSKLaunchedApplication> OSKLaunchedApplication::named(const QString &name)
{
    QList<OSKLaunchedApplication> result = launchedApplications();
    result.removeIf(
        [&name](const OSKLaunchedApplication &application) { return !application.answersToName(name); });
    return result;
}

bool OSKLaunchedApplication::isRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QByteArray status = readWhole(QStringLiteral("/proc/%1/status").arg(pid));
    return !status.isEmpty() && processState(status) != 'Z';
}
