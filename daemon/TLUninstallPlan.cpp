#include "TLUninstallPlan.h"

#include "foundation/OSKPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

#include <systemd/sd-daemon.h>

namespace {

const QString deletedSuffix = QStringLiteral(" (deleted)");

// The link's own text: Qt would clean it up as a path, and the kernel's suffix is no part of one.
QString executableOfProcess(qint64 pid)
{
    const QByteArray link = QFile::encodeName(OSKPaths::processTable + QLatin1Char('/') +
                                              QString::number(pid) + QStringLiteral("/exe"));
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(link.constData(), target.data(), std::size_t(target.size()));
    if (length <= 0 || length >= target.size())
        return {};
    return QFile::decodeName(target.left(length));
}

// Where the kernel names the program: a link anywhere in the install root is resolved.
QString kernelPath(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.dir().canonicalPath();
    return folder.isEmpty() ? path : folder + QLatin1Char('/') + info.fileName();
}

// What the kernel's link names, without the mark of a program file removed since the start.
QString programOf(const QString &executable)
{
    return executable.endsWith(deletedSuffix) ? executable.chopped(deletedSuffix.size()) : executable;
}

QString executableOrEmpty(const QString &path)
{
    return QFileInfo(path).isExecutable() ? path : QString();
}

} // namespace

TLUninstallPlan TLUninstallPlan::forFacts(const Facts &facts)
{
    if (!facts.packageListed)
        return {Method::DeleteApplication, {}, {}};
    if (facts.dpkg.isEmpty())
        return {Method::LeaveInPlace, {}, {}};
    if (!facts.root.isEmpty()) {
        // A root of its own with its own package database: its packages are removed there, and the
        // machine's service manager runs none of its services.
        return {Method::StartDetachedCommand,
                facts.dpkg,
                {QStringLiteral("--root=") + facts.root, QStringLiteral("--remove"), packageName}};
    }
    if (facts.systemdBooted && !facts.systemdRun.isEmpty()) {
        // The package's removal script stops tarnolyd.service, and stopping a service kills every
        // process in it: the removal runs as a transient unit of its own, which --collect discards
        // afterwards even if it failed (its journal keeps what happened).
        return {Method::RunCommand,
                facts.systemdRun,
                {QStringLiteral("--no-block"), QStringLiteral("--quiet"), QStringLiteral("--collect"),
                 QStringLiteral("--unit=") + removalUnit,
                 QStringLiteral("--description=Removal of the %1 package").arg(packageName),
                 QStringLiteral("--setenv=DEBIAN_FRONTEND=noninteractive"), facts.dpkg,
                 QStringLiteral("--remove"), packageName}};
    }
    return {Method::StartDetachedCommand, facts.dpkg, {QStringLiteral("--remove"), packageName}};
}

TLUninstallPlan::Facts TLUninstallPlan::probe()
{
    Facts facts;
    facts.root = OSKPaths::root();
    facts.packageListed = QFileInfo(OSKPaths::resolve(OSKPaths::packageFileList)).isFile();
    facts.dpkg = executableOrEmpty(OSKPaths::resolve(OSKPaths::dpkg));
    facts.systemdRun = executableOrEmpty(OSKPaths::resolve(OSKPaths::systemdRun));
    facts.systemdBooted = sd_booted() > 0;
    return facts;
}

QStringList TLUninstallPlan::userSideExecutables()
{
    return {kernelPath(OSKPaths::resolve(OSKPaths::agentExecutable)),
            kernelPath(OSKPaths::resolve(OSKPaths::hostExecutable))};
}

QList<TLUninstallPlan::RunningProcess>
TLUninstallPlan::processesRunning(const QList<RunningProcess> &processes, const QStringList &executables)
{
    QList<RunningProcess> running;
    for (const RunningProcess &process : processes) {
        const QString program = programOf(process.executable);
        if (process.pid > 0 && !program.isEmpty() && executables.contains(program))
            running.append({process.pid, program});
    }
    return running;
}

QList<TLUninstallPlan::RunningProcess> TLUninstallPlan::probeProcesses()
{
    QList<RunningProcess> processes;
    const QStringList entries = QDir(OSKPaths::processTable).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && pid > 0)
            processes.append({pid, executableOfProcess(pid)});
    }
    return processes;
}

bool TLUninstallPlan::stopProcess(qint64 pid, const QString &executable)
{
    const int descriptor = int(::syscall(SYS_pidfd_open, pid_t(pid), 0U));
    if (descriptor < 0)
        return false; // gone already
    // Checked once the descriptor holds the process: the pid now names this one process, or none.
    const bool same = programOf(executableOfProcess(pid)) == executable;
    const bool killed = same && ::syscall(SYS_pidfd_send_signal, descriptor, SIGKILL, nullptr, 0U) == 0;
    ::close(descriptor);
    return killed;
}
