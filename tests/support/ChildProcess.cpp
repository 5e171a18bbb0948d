#include "ChildProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

ChildResult ChildProcess::run(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ChildResult result;
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

ChildResult ChildProcess::runAs(uid_t uid, const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &environment, int timeoutMs)
{
    const QString id = QString::number(uid);
    return run(QStringLiteral("/usr/bin/setpriv"),
               QStringList{QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                           QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
                   arguments,
               environment, timeoutMs);
}

bool ChildProcess::isRoot()
{
    return geteuid() == 0;
}

bool ChildProcess::reachableByOthers(const QString &path)
{
    QFileInfo file(QFileInfo(path).canonicalFilePath());
    if (!file.exists() || !(file.permissions() & QFileDevice::ExeOther))
        return false;
    for (QDir dir = file.absoluteDir(); !dir.isRoot(); dir.cdUp()) {
        if (!(QFileInfo(dir.absolutePath()).permissions() & QFileDevice::ExeOther))
            return false;
    }
    return true;
}
