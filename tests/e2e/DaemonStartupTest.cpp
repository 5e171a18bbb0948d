/*
 * End-to-end tests of how the staged daemon starts: the launch line it logs, a second daemon
 * refused, a same-named user program that does not block it, and a non-root user refused. Each
 * test gets a fresh StagedSystem from the fixture. SetUp skips the test unless it runs as root,
 * and fails it if staging failed. startFirstDaemon starts one daemon and waits for its launch line
 * before the test reads the log.
 */
#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "system/OSKProcessInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class DaemonStartupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ChildProcess::isRoot())
            GTEST_SKIP() << "the daemon runs as root only; run the tests as root";
        ASSERT_TRUE(_system.isValid()) << "the staged root could not be copied";
    }

    QProcess *startFirstDaemon()
    {
        // The wait is an EXPECT, so a missing launch line still returns the process and lets the
        // later checks print the log.
        QProcess *daemon = _system.startDaemon();
        EXPECT_TRUE(_system.waitForLog(QStringLiteral("Lancement du demon (uid: 0).")));
        return daemon;
    }

    StagedSystem _system;
};

} // namespace

TEST_F(DaemonStartupTest, StartsAsRootLogsItsLaunchAndKeepsRunning)
{
    QProcess *daemon = startFirstDaemon();
    // With MultilineOption the anchors match one whole log line; capture 1 is the pid field, which
    // must equal the child's pid.
    const QRegularExpression line(
        QStringLiteral("^[A-Z][a-z]{2} \\d{2} \\d{2}:\\d{2}:\\d{2} \\((\\d+) - (\\d+) - 0 - "
                       "Daemon\\): Lancement du demon \\(uid: 0\\)\\.$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(_system.log());
    ASSERT_TRUE(match.hasMatch()) << qPrintable(_system.log());
    EXPECT_EQ(match.captured(1).toLongLong(), daemon->processId());

    // Half a second gives a daemon that quits soon after logging its launch time to show as not
    // running.
    QThread::msleep(500);
    EXPECT_EQ(daemon->state(), QProcess::Running);
    struct stat info
    {};
    ASSERT_EQ(::stat(_system.root().file(OSKPaths::logFile).toLocal8Bit().constData(), &info), 0);
    // Masking with 07777 drops the file-type bits, so only the permission, setuid, setgid and
    // sticky bits are compared with 0666.
    EXPECT_EQ(info.st_mode & 07777, mode_t(0666));
}

TEST_F(DaemonStartupTest, ASecondDaemonIsRefusedAndTheFirstGoesOn)
{
    QProcess *first = startFirstDaemon();
    // Runs a second daemon to completion in the same environment while the first keeps running.
    const ChildResult second = ChildProcess::run(_system.daemonPath(), {}, _system.environment());
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(_system.log().contains(
        QStringLiteral("Daemon): Tarnoly daemon already launched. Exiting... (%1)\n").arg(getpid())))
        << qPrintable(_system.log());
    // A single launch line shows that the second daemon never reached its own launch.
    EXPECT_EQ(_system.log().count(QStringLiteral("Lancement du demon")), 1);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(DaemonStartupTest, AUsersProgramNamedAsTheDaemonDoesNotStopIt)
{
    // Any user may run a program of that name; root's daemon must start beside it all the same.
    const QString impostor = _system.root().file(QStringLiteral("/tarnolyd"));
    // A copy of sleep named tarnolyd, run as nobody for 600 s, stands beside the daemon under the
    // same name.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), impostor));
    QProcess *squatter = _system.start(QStringLiteral("/usr/bin/setpriv"),
                                       {QStringLiteral("--reuid=%1").arg(ChildProcess::nobody),
                                        QStringLiteral("--regid=%1").arg(ChildProcess::nobody),
                                        QStringLiteral("--clear-groups"), QStringLiteral("--"), impostor,
                                        QStringLiteral("600")});
    // Polls every 50 ms for up to 10 s until a lookup by name finds the copy's pid, so the daemon
    // starts while it is visible.
    ASSERT_TRUE(waitUntil(
        [&] {
            return OSKProcessInfo::pidsOfProcessesWithName(QStringLiteral("tarnolyd"))
                .contains(squatter->processId());
        },
        10000, 50))
        << "the user's program did not start";

    QProcess *daemon = startFirstDaemon();
    EXPECT_FALSE(_system.log().contains(QStringLiteral("already launched"))) << qPrintable(_system.log());
    EXPECT_EQ(daemon->state(), QProcess::Running);
    EXPECT_EQ(squatter->state(), QProcess::Running);
}

TEST_F(DaemonStartupTest, AnOrdinaryUserIsRefused)
{
    // The refusal is logged by the user, so the log must be writable as on a machine where root made it.
    ASSERT_TRUE(_system.root().write(OSKPaths::logFile, {}));
    ::chmod(_system.root().file(OSKPaths::logFile).toLocal8Bit().constData(), 0666);
    const ChildResult result =
        ChildProcess::runAs(ChildProcess::nobody, _system.daemonPath(), {}, _system.environment());
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    // The field that holds 0 for root must hold nobody's uid here.
    EXPECT_TRUE(
        _system.log().contains(QStringLiteral(" - %1 - Daemon): Tarnoly daemon must be launched as root !\n")
                                   .arg(ChildProcess::nobody)))
        << qPrintable(_system.log());
}
