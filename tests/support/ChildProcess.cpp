/*
 * Runs a test's child program to its end through QProcess, optionally under another user id
 * through setpriv. runAs builds a ReachableProgram, which either keeps the given path or copies
 * the program and the staged framework folder into a temporary folder every user can reach.
 * prepare then points LD_LIBRARY_PATH at the copied library folders, and run starts setpriv on
 * that path. The ReachableProgram lives until runAs returns, because its temporary folder is
 * deleted with it.
 */
#include "ChildProcess.h"

#include "foundation/OSKPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <sys/stat.h>

#include <unistd.h>

ChildResult ChildProcess::run(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ChildResult result;
    // A program that never starts leaves the default result: not finished, exit code -1 and no
    // output.
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    // On time-out the child is killed and reaped before its output is read, so no process is left
    // running.
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    // A crash or a kill counts as -1, so a child killed after time-out also reports -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

ReachableProgram::ReachableProgram(const QString &program)
    : _path(program)
{
    // A clone in a private folder (a home folder is 0700) hides the build from other users: the program
    // and the Kit it links then run from a copy in a temporary folder that every user can reach.
    if (ChildProcess::reachableByOthers(program) || !_copy.isValid())
        return;
    ::chmod(_copy.path().toLocal8Bit().constData(), 0755);
    const QString frameworks =
        QStringLiteral(TARNOLY_STAGE_DIR) + QFileInfo(OSKPaths::frameworkFolder).path();
    const QString libraries = _copy.path() + QStringLiteral("/lib");
    std::error_code error;
    // Symbolic links are copied as links, so linked library names still resolve inside the copy. A
    // failed copy is held in error, and the program copy below is then not attempted.
    std::filesystem::copy(
        frameworks.toStdString(), libraries.toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    const QString copied = _copy.path() + u'/' + QFileInfo(program).fileName();
    if (error || !QFile::copy(program, copied))
        return;
    // _path moves to the copy only once both copies have succeeded.
    _path = copied;
    QStringList folders;
    // Each subfolder of lib goes on the search path, joined with colons as LD_LIBRARY_PATH
    // expects.
    for (const QFileInfo &framework : QDir(libraries).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders.append(framework.absoluteFilePath());
    _libraryPath = folders.join(u':');
}

void ReachableProgram::prepare(QProcessEnvironment &environment) const
{
    if (!_libraryPath.isEmpty())
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), _libraryPath);
}

ChildResult ChildProcess::runAs(uid_t uid, const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &environment, int timeoutMs)
{
    const ReachableProgram reachable(program);
    QProcessEnvironment childEnvironment = environment;
    reachable.prepare(childEnvironment);
    // Both real and effective user and group ids become uid, and supplementary groups are dropped;
    // the group id reuses the numeric user id.
    const QString id = QString::number(uid);
    return run(QStringLiteral("/usr/bin/setpriv"),
               QStringList{QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                           QStringLiteral("--clear-groups"), QStringLiteral("--"), reachable.path()} +
                   arguments,
               childEnvironment, timeoutMs);
}

bool ChildProcess::isRoot()
{
    return geteuid() == 0;
}

bool ChildProcess::reachableByOthers(const QString &path)
{
    // Links are resolved first so that the check covers the real file; a missing file or one
    // others cannot execute fails at once.
    QFileInfo file(QFileInfo(path).canonicalFilePath());
    if (!file.exists() || !(file.permissions() & QFileDevice::ExeOther))
        return false;
    // Every folder up to, but not including, the root must grant search to others.
    for (QDir dir = file.absoluteDir(); !dir.isRoot(); dir.cdUp()) {
        if (!(QFileInfo(dir.absolutePath()).permissions() & QFileDevice::ExeOther))
            return false;
    }
    return true;
}
