#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "ipc/TLCommunicationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A stand-in for a user-side process: a copy of sleep(1) at `program`.
std::unique_ptr<QProcess> startSleeperAt(const QString &program)
{
    QFile::remove(program);
    if (!QFile::copy(QStringLiteral("/bin/sleep"), program))
        return nullptr;
    auto process = std::make_unique<QProcess>();
    process->start(program, {QStringLiteral("300")});
    return process->waitForStarted() ? std::move(process) : nullptr;
}

// Starts the user-side stand-ins and the daemon, asks the daemon to uninstall, and checks that the
// stand-ins were killed, a process merely named like them was not, and the daemon ended with status 0.
void uninstallAndExpectTheDaemonGone(StagedSystem &system)
{
    const TemporaryRoot &root = system.root();
    const std::unique_ptr<QProcess> agent = startSleeperAt(root.file(OSKPaths::agentExecutable));
    const std::unique_ptr<QProcess> host = startSleeperAt(root.file(OSKPaths::hostExecutable));
    // Anyone may name a program so; only the installation's own are stopped.
    QTemporaryDir elsewhere;
    const std::unique_ptr<QProcess> namesake =
        startSleeperAt(elsewhere.filePath(QFileInfo(OSKPaths::agentExecutable).fileName()));
    ASSERT_TRUE(agent && host && namesake);
    // A program replaced since it started is still the installation's own.
    ASSERT_TRUE(QFile::remove(root.file(OSKPaths::hostExecutable)));

    QProcess *daemon = system.startDaemon();
    ASSERT_TRUE(system.waitForLog(QStringLiteral("No scheduled event"))) << qPrintable(system.log());

    std::optional<TLRemoteObject> controller = TLCommunicationCenter::sharedInstance().daemonObject();
    ASSERT_TRUE(controller);
    // The daemon ends inside the call, so the caller sees its connection close rather than a reply.
    const tl::expected<QVariant, OSKCallError> result = controller->call(QStringLiteral("uninstall"));
    EXPECT_FALSE(result.has_value());

    // waitForFinished() answers false for a process already known to have ended.
    ASSERT_TRUE(daemon->state() == QProcess::NotRunning || daemon->waitForFinished(10000));
    EXPECT_EQ(daemon->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon->exitCode(), 0);
    for (QProcess *sideProcess : {agent.get(), host.get()}) {
        ASSERT_TRUE(sideProcess->state() == QProcess::NotRunning || sideProcess->waitForFinished(5000));
        EXPECT_EQ(sideProcess->exitStatus(), QProcess::CrashExit) << "killed by a signal";
    }
    EXPECT_EQ(namesake->state(), QProcess::Running);
}

} // namespace

TEST(DaemonUninstallTest, StopsTheUserSideProcessesRemovesTheApplicationAndEnds)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon runs as root only; run the tests as root";
    StagedSystem system;
    ASSERT_TRUE(system.isValid());
    uninstallAndExpectTheDaemonGone(system);
    EXPECT_FALSE(QDir(system.root().file(OSKPaths::applicationBundle)).exists());
}

// A root whose package database lists the installation, with a package manager that only records how it
// was called: the daemon leaves the package's files to it, and it outlives the daemon.
TEST(DaemonUninstallTest, HandsAPackagedInstallationToThePackageManager)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon runs as root only; run the tests as root";
    StagedSystem system;
    ASSERT_TRUE(system.isValid());
    const TemporaryRoot &root = system.root();
    const QString calls = root.file(OSKPaths::dpkg) + QStringLiteral(".calls");
    // It waits a little first, so that it is still running when the daemon has gone, and renames its
    // record into place, so that the record is whole once it is there.
    ASSERT_TRUE(
        root.write(OSKPaths::dpkg,
                   "#!/bin/sh\nsleep 1\nprintf '%s\\n' \"$@\" > \"$0.part\"\nmv \"$0.part\" \"$0.calls\"\n"));
    ASSERT_TRUE(QFile(root.file(OSKPaths::dpkg))
                    .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(root.write(OSKPaths::packageFileList, OSKPaths::applicationBundle.toUtf8() + '\n'));

    uninstallAndExpectTheDaemonGone(system);
    EXPECT_TRUE(QDir(root.file(OSKPaths::applicationBundle)).exists()) << "the package manager's files";
    waitUntil([&] { return QFile::exists(calls); }, 30000);
    QFile record(calls);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "the package manager was not called";
    EXPECT_EQ(record.readAll(), QStringLiteral("--root=%1\n--remove\ntarnoly\n").arg(root.path()).toUtf8());
}
