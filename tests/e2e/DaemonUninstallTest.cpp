#include "ChildProcess.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "ipc/TLCommunicationCenter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A stand-in for a user-side process: a copy of sleep(1) under the process name uninstall looks for.
std::unique_ptr<QProcess> startNamedSleeper(const QTemporaryDir &folder, const QString &name)
{
    const QString program = folder.filePath(name);
    if (!QFile::copy(QStringLiteral("/bin/sleep"), program))
        return nullptr;
    auto process = std::make_unique<QProcess>();
    process->start(program, {QStringLiteral("300")});
    return process->waitForStarted() ? std::move(process) : nullptr;
}

} // namespace

TEST(DaemonUninstallTest, StopsTheUserSideProcessesRemovesTheApplicationAndEnds)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon runs as root only; run the tests as root";
    StagedSystem system;
    ASSERT_TRUE(system.isValid());
    QTemporaryDir programs;
    const std::unique_ptr<QProcess> agent = startNamedSleeper(programs, QStringLiteral("Tarnoly Agent"));
    const std::unique_ptr<QProcess> host = startNamedSleeper(programs, QStringLiteral("Tarnoly"));
    ASSERT_TRUE(agent && host);

    QProcess *daemon = system.startDaemon();
    ASSERT_TRUE(system.waitForLog(QStringLiteral("No scheduled event"))) << qPrintable(system.log());

    std::optional<TLRemoteObject> controller = TLCommunicationCenter::sharedInstance().daemonObject();
    ASSERT_TRUE(controller);
    // The daemon ends inside the call, so the caller sees its connection close rather than a reply.
    const OSKCallResult result = controller->call(QStringLiteral("uninstall"));
    EXPECT_FALSE(result.ok());

    ASSERT_TRUE(daemon->waitForFinished(10000));
    EXPECT_EQ(daemon->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon->exitCode(), 0);
    EXPECT_FALSE(QDir(system.root().file(OSKPaths::applicationBundle)).exists());
    for (QProcess *sideProcess : {agent.get(), host.get()}) {
        // waitForFinished() answers false for a process already known to have ended.
        ASSERT_TRUE(sideProcess->state() == QProcess::NotRunning || sideProcess->waitForFinished(5000));
        EXPECT_EQ(sideProcess->exitStatus(), QProcess::CrashExit) << "killed by a signal";
    }
}
