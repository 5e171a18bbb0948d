/*
 * Runs shell texts and script files through /bin/sh and logs how they ended, and asks an
 * application held by a process handle to quit. runShell blocks until the shell ends and collects
 * its status and trimmed output into an Outcome. logOutcome turns that into an error, a result
 * message or nothing. executeScript runs the text twice: once with -n, so text that does not parse
 * is never executed, then for real.
 */
#include "system/OSKScript.h"

#include "system/OSKLog.h"
#include "system/OSKProcessHandle.h"
#include "system/backends/OSKSessionBusQuitAction.h"
#include "system/backends/OSKX11WindowCloser.h"

#include <QFileInfo>
#include <QProcess>

namespace {

const QString shell = QStringLiteral("/bin/sh");

void logError(const QString &message)
{
    OSKLog("Erreur lors de l'execution du script AS: %@", message);
}

struct Outcome
{
    bool started = false;
    // Stays -1 when the shell never started, because exitCode is read only after a start.
    int status = -1;
    bool crashed = false;
    QString output;
    QString error;
};

Outcome runShell(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(shell);
    process.setArguments(arguments);
    // A script that reads its input gets end of file at once instead of waiting on the caller's
    // input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    Outcome outcome;
    if (!process.waitForStarted(-1))
        return outcome;
    outcome.started = true;
    // No timeout: a script that never ends blocks the calling thread forever.
    process.waitForFinished(-1);
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.status = process.exitCode();
    outcome.output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    outcome.error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return outcome;
}

void logOutcome(const Outcome &outcome)
{
    if (!outcome.started) {
        logError(QStringLiteral("%1 could not be started").arg(shell));
    } else if (outcome.crashed || outcome.status != 0) {
        QString message = outcome.crashed ? QStringLiteral("the script was killed")
                                          : QStringLiteral("exit status %1").arg(outcome.status);
        // Example: status 2 with error output "x: not found" is logged as "x: not found (exit
        // status 2)".
        if (!outcome.error.isEmpty())
            message = outcome.error + QStringLiteral(" (") + message + u')';
        logError(message);
    } else if (!outcome.output.isEmpty()) {
        OSKLog("Resultat de l'execution du script AS: %@", outcome.output);
    }
}

} // namespace

void OSKScript::executeScriptInNSTask(const QString &text)
{
    QProcess::startDetached(shell, {QStringLiteral("-c"), text});
}

void OSKScript::executeScript(const QString &text)
{
    const Outcome check = runShell({QStringLiteral("-n"), QStringLiteral("-c"), text});
    if (!check.started || check.crashed || check.status != 0) {
        OSKLog("Impossible de compiler le script");
        return;
    }
    logOutcome(runShell({QStringLiteral("-c"), text}));
}

void OSKScript::executeScriptFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        logError(QStringLiteral("cannot read the script file %1").arg(path));
        return;
    }
    logOutcome(runShell({path}));
}

void OSKScript::quitApplication(const QString &name, const OSKProcessHandle &process)
{
    const qint64 pid = process.pid();
    // Ended since it was chosen: its pid, its windows and its bus names may be another's by now.
    if (process.waitForEnd(0))
        return;
    const tl::expected<int, QString> windows = OSKX11WindowCloser().closeWindowsOf(pid);
    const bool quitAction = OSKSessionBusQuitAction::activate(pid);
    // value_or(0) counts a closer error as zero windows, so only a closed window or an activated
    // quit action leads on to the wait.
    if (windows.value_or(0) <= 0 && !quitAction) {
        logError(
            !windows
                ? QStringLiteral("%1 (%2): %3").arg(name).arg(pid).arg(windows.error())
                : QStringLiteral("%1 (%2) has no window to close and no quit action").arg(name).arg(pid));
        return;
    }
    if (!process.waitForEnd(quitWaitMs))
        logError(QStringLiteral("%1 (%2) did not quit").arg(name).arg(pid));
}
