#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "LogindStandIn.h"
#include "PrivateDBus.h"
#include "PrivateDesktop.h"
#include "ScheduleEntry.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "ipc/TLCommunicationCenter.h"
#include "system/OSKLaunchedApplication.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The quit-applications action as a user meets it: the staged daemon as root, the agent as the console
// user, openbox managing two real X11 applications on a private display. At the minute, the first is
// asked to quit through its window's close request, the second is sent the terminate signal. The first
// is named by a desktop file's id, as the chooser stores it, and matched by the program the file runs.
namespace {

constexpr uid_t agentUid = ChildProcess::nobody;
const QString agentExecutable = OSKPaths::agentExecutable;

QVariantMap application(const QString &name, qint64 kill)
{
    return {{u"Application name"_s, name}, {u"Kill"_s, kill}};
}

QVariantMap haltwiseEntry(const QDateTime &at, const QVariantList &applications, qint64 alertDelay = 0)
{
    QVariantMap parameters{{u"Applications to quit"_s, applications}, {u"Alert"_s, qint64(alertDelay > 0)}};
    if (alertDelay > 0)
        parameters.insert(u"Delay before alert"_s, alertDelay);
    return ScheduleEntry::at(u"com.tarnoly.plugin.Haltwise"_s, at, parameters);
}

// Beyond a warning's lead, the time to post a schedule and for the daemon to read it and arm its tick;
// the minute is chosen once the system is up, so start-up is not part of it. That takes well under a
// second; 20 s leave room for the sanitizers on a loaded 2-core machine.
constexpr int applyMarginSecs = 20;

class HaltwiseQuitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ChildProcess::isRoot())
            GTEST_SKIP() << "the daemon runs as root and the agent as another user: needs root";
        ASSERT_TRUE(system.isValid());
        ASSERT_TRUE(systemBus.isValid());
        ASSERT_TRUE(LogindStandIn::startWithConsoleUser(systemBus, agentUid, u"nobody"_s));
        ASSERT_TRUE(desktop.isValid()) << qPrintable(desktop.error());
        // openbox runs its start-up command once it manages the screen.
        const QString ready = desktop.home() + u"/openbox-ready"_s;
        desktop.start(u"openbox"_s, {u"--sm-disable"_s, u"--startup"_s, u"touch "_s + ready});
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }, 60000)) << "openbox did not start";
    }

    // Starts an X11 application as the user and waits until openbox manages its window.
    QProcess *startApplication(const QString &program)
    {
        const qsizetype before = windowCount(program);
        QProcess *process = desktop.start(program, {});
        if (!process->waitForStarted(30000))
            return nullptr;
        return waitForWindows(program, before + 1) ? process : nullptr;
    }

    qsizetype windowCount(const QString &instance) const
    {
        const QByteArray found =
            desktop.run(u"xdotool"_s, {u"search"_s, u"--classname"_s, instance}).trimmed();
        return found.isEmpty() ? 0 : found.split('\n').size();
    }

    bool waitForWindows(const QString &instance, qsizetype count) const
    {
        return waitUntil([&] { return windowCount(instance) >= count; }, 60000, 100);
    }

    // The daemon with an empty schedule, then the agent as the console user, until it listens.
    void startSystem()
    {
        ASSERT_TRUE(system.root().makeParent(OSKPaths::preferencesFile));
        ASSERT_TRUE(OSKPropertyList::writeFile(prefsWith({}), system.root().file(OSKPaths::preferencesFile),
                                               {false, 0644}));
        ASSERT_TRUE(system.root().makeRuntimeFolder(agentUid));
        system.startDaemon();
        ASSERT_TRUE(system.waitForLog(u"No scheduled event"_s, 60000)) << qPrintable(system.log());
        QProcessEnvironment agentEnvironment;
        agentEnvironment.insert(u"TARNOLY_ROOT"_s, system.root().path());
        agentEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        // logind tells the agent which processes are of the console's session.
        agentEnvironment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, systemBus.address());
        QProcess *agent = desktop.start(system.root().file(agentExecutable), {}, agentEnvironment);
        ASSERT_EQ(agent->state(), QProcess::Running);
        const QString agentSocket = TLCommunicationCenter::agentSocketPathOfUser(agentUid);
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(agentSocket); }, 60000));
    }

    // Posts the schedule of this one entry through the daemon, which then names it next.
    void post(const QVariantMap &entry)
    {
        const QString prefsFile = system.root().path() + u"/sent-prefs.plist"_s;
        ASSERT_TRUE(OSKPropertyList::writeFile(prefsWith({entry}), prefsFile, {false, 0644}));
        const ChildResult posted = ChildProcess::run(QStringLiteral(SCHEDULE_POSTER),
                                                     {u"post-prefs"_s, prefsFile}, system.environment());
        ASSERT_EQ(posted.exitCode, 0) << posted.standardOutput.constData();
        ASSERT_TRUE(system.waitForLog(u"Next event: com.tarnoly.plugin.Haltwise"_s, 60000))
            << qPrintable(system.log());
    }

    static QVariantMap prefsWith(const QVariantList &entries)
    {
        return {{u"Show In Menu Bar"_s, qint64(0)},
                {u"Check Updates"_s, qint64(0)},
                {u"Schedule Array"_s, entries}};
    }

    StagedSystem system;
    PrivateDBus systemBus{PrivateDBus::Role::SystemBus};
    PrivateDesktop desktop{agentUid};
};

} // namespace

TEST_F(HaltwiseQuitTest, QuitsOneApplicationThroughItsWindowAndKillsTheOther)
{
    QProcess *clock = startApplication(u"xclock"_s);
    QProcess *eyes = startApplication(u"xeyes"_s);
    ASSERT_TRUE(clock && eyes);

    const QString applications = desktop.home() + u"/.local/share/applications"_s;
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile desktopFile(applications + u"/org.tarnoly.test.Clock.desktop"_s);
    ASSERT_TRUE(desktopFile.open(QIODevice::WriteOnly));
    desktopFile.write("[Desktop Entry]\nType=Application\nName=Clock\nExec=env LANG=C xclock %U\n");
    desktopFile.close();

    ASSERT_NO_FATAL_FAILURE(startSystem());
    // "xlogo" is not running.
    const QDateTime minute = ScheduleEntry::firstMinuteAfter(applyMarginSecs);
    ASSERT_NO_FATAL_FAILURE(
        post(haltwiseEntry(minute, {application(u"org.tarnoly.test.Clock"_s, 0), application(u"xlogo"_s, 1),
                                    application(u"xeyes"_s, 1)})));

    const QString killLine = u"Kill de l'application xeyes (%1)"_s.arg(eyes->processId());
    ASSERT_TRUE(waitUntil([&] { return system.log().contains(killLine); }, 240000))
        << qPrintable(system.log());
    const QString log = system.log();
    const qsizetype quitAt = log.indexOf(u"Quit de l'application org.tarnoly.test.Clock"_s);
    ASSERT_GE(quitAt, 0) << qPrintable(log);
    EXPECT_LT(quitAt, log.indexOf(killLine));

    // xclock ended by itself, on its window's close request; xeyes by the signal. The waits serve events,
    // so an application may already be known to have ended, and waitForFinished() would answer false.
    const auto ended = [](const QProcess *process) {
        return waitUntil([process] { return process->state() == QProcess::NotRunning; }, 60000);
    };
    ASSERT_TRUE(ended(clock));
    EXPECT_EQ(clock->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(clock->exitCode(), 0);
    ASSERT_TRUE(ended(eyes));
    EXPECT_EQ(eyes->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(eyes->exitCode(), 15);

    EXPECT_TRUE(system.waitForLog(u"Fin du thread Act"_s, 60000));
    const QString after = system.log();
    EXPECT_EQ(after.count(u"xlogo"_s), 1) << qPrintable(after);
    EXPECT_TRUE(after.contains(u"No running application matches xlogo"_s)) << qPrintable(after);
    EXPECT_FALSE(after.contains(u"Erreur lors de l'execution du script AS"_s)) << qPrintable(after);
}

// Only the console session's own processes are touched: another user's window on the same display, and
// the same user's applications in a remote login's session (their windows on this display too), are left
// alone; among the session's processes that answer to a name, the one behind the window is quit, not a
// windowless namesake with a lower pid.
TEST_F(HaltwiseQuitTest, TouchesOnlyTheConsoleSessionsOwnApplications)
{
    // Root's clock on the user's display: a window of another user under the same class name.
    QProcess rootClock;
    rootClock.setProcessEnvironment(desktop.environment());
    rootClock.start(u"xclock"_s, {});
    ASSERT_TRUE(rootClock.waitForStarted(30000));
    ASSERT_TRUE(waitForWindows(u"xclock"_s, 1));

    // A remote login of the console user that shows a clock and eyes on the console's display.
    const QString remotePids = desktop.home() + u"/remote-pids"_s;
    QProcess *remoteLogin = desktop.start(
        u"/bin/sh"_s,
        {u"-c"_s, u"xclock & echo $! > '%1.tmp'; xeyes & echo $! >> '%1.tmp'; mv '%1.tmp' '%1'; wait"_s.arg(
                      remotePids)});
    ASSERT_TRUE(remoteLogin->waitForStarted(30000));
    ASSERT_TRUE(
        LogindStandIn::addRemoteSession(systemBus, u"r1"_s, agentUid, u"nobody"_s, remoteLogin->processId()));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(remotePids); }, 60000));
    QFile remotePidFile(remotePids);
    ASSERT_TRUE(remotePidFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> remote = remotePidFile.readAll().trimmed().split('\n');
    ASSERT_EQ(remote.size(), 2);
    const qint64 remoteClock = remote.at(0).toLongLong();
    const qint64 remoteEyes = remote.at(1).toLongLong();
    ASSERT_TRUE(waitForWindows(u"xclock"_s, 2) && waitForWindows(u"xeyes"_s, 1));

    // In the console's session: a windowless process that answers to "xclock", then the real clock.
    const QString helper = desktop.home() + u"/xclock"_s;
    ASSERT_TRUE(QFile::link(u"/bin/sleep"_s, helper));
    QProcess *namesake = desktop.start(helper, {u"600"_s});
    ASSERT_TRUE(namesake->waitForStarted(30000));
    QProcess *clock = startApplication(u"xclock"_s);
    QProcess *eyes = startApplication(u"xeyes"_s);
    ASSERT_TRUE(clock && eyes);

    ASSERT_NO_FATAL_FAILURE(startSystem());
    const QDateTime minute = ScheduleEntry::firstMinuteAfter(applyMarginSecs);
    ASSERT_NO_FATAL_FAILURE(
        post(haltwiseEntry(minute, {application(u"xclock"_s, 0), application(u"xeyes"_s, 1)})));

    const QString killLine = u"Kill de l'application xeyes (%1)"_s.arg(eyes->processId());
    ASSERT_TRUE(waitUntil([&] { return system.log().contains(killLine); }, 240000))
        << qPrintable(system.log());
    const auto ended = [](const QProcess *process) {
        return waitUntil([process] { return process->state() == QProcess::NotRunning; }, 60000);
    };
    ASSERT_TRUE(ended(clock));
    EXPECT_EQ(clock->exitStatus(), QProcess::NormalExit);
    ASSERT_TRUE(ended(eyes));
    EXPECT_EQ(eyes->exitCode(), 15);
    ASSERT_TRUE(system.waitForLog(u"Fin du thread Act"_s, 60000)) << qPrintable(system.log());

    EXPECT_EQ(rootClock.state(), QProcess::Running);
    EXPECT_EQ(namesake->state(), QProcess::Running);
    EXPECT_TRUE(OSKLaunchedApplication::isRunning(remoteClock));
    EXPECT_TRUE(OSKLaunchedApplication::isRunning(remoteEyes));
    // Root's clock and the remote one keep their windows.
    EXPECT_EQ(windowCount(u"xclock"_s), 2);
    const QString log = system.log();
    EXPECT_FALSE(log.contains(u"Erreur lors de l'execution du script AS"_s)) << qPrintable(log);
    EXPECT_EQ(log.count(u"de l'application"_s), 2) << qPrintable(log);
    rootClock.kill();
    rootClock.waitForFinished();
}

// The warning's Cancel button drops the occurrence: the application is left running past the date.
TEST_F(HaltwiseQuitTest, TheWarningsCancelLeavesTheApplicationRunning)
{
    QProcess *clock = startApplication(u"xclock"_s);
    ASSERT_TRUE(clock);
    ASSERT_NO_FATAL_FAILURE(startSystem());
    // Long enough for the click to reach the daemon before the date, even under the sanitizers.
    constexpr int alertLeadSecs = 30;
    const QDateTime minute = ScheduleEntry::firstMinuteAfter(alertLeadSecs + applyMarginSecs);
    ASSERT_NO_FATAL_FAILURE(post(haltwiseEntry(minute, {application(u"xclock"_s, 1)}, alertLeadSecs)));

    ASSERT_TRUE(waitUntil([&] { return desktop.displayedNotifications() == 1; }, 240000, 100))
        << qPrintable(system.log());
    desktop.run(u"dunstctl"_s, {u"action"_s, u"0"_s});
    ASSERT_TRUE(system.waitForLog(u"Removing event com.tarnoly.plugin.Haltwise"_s, 60000))
        << qPrintable(system.log());

    // Past the date, with a margin for a late tick: nothing was done.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() > minute.addSecs(15); }, 240000));
    EXPECT_EQ(clock->state(), QProcess::Running);
    EXPECT_FALSE(system.log().contains(u"de l'application xclock"_s)) << qPrintable(system.log());
}
