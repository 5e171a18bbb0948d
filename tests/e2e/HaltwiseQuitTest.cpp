#include "ChildProcess.h"
#include "PrivateDBus.h"
#include "PrivateDesktop.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The quit-applications action as a user meets it: the staged daemon as root, the agent as the console
// user, openbox managing two real X11 applications on a private display. At the minute, the first is
// asked to quit through its window's close request, the second is sent the terminate signal.
namespace {

constexpr uid_t agentUid = ChildProcess::nobody;
const QString agentExecutable =
    u"/Applications/Tarnoly.app/Contents/Resources/Tarnoly Agent.app/Contents/Linux/Tarnoly Agent"_s;
const QString login1 = u"org.freedesktop.login1"_s;

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

QVariantMap application(const QString &name, qint64 kill)
{
    return {{u"Application name"_s, name}, {u"Kill"_s, kill}};
}

QVariantMap haltwiseEntry(const QDateTime &at, const QVariantList &applications)
{
    QVariantMap result{{u"Is Enabled"_s, qint64(1)},
                       {u"Action Type"_s, u"com.tarnoly.plugin.Haltwise"_s},
                       {u"Action Hour"_s, qint64(at.time().hour())},
                       {u"Action Minute"_s, qint64(at.time().minute())},
                       {u"Action Parameters"_s,
                        QVariantMap{{u"Applications to quit"_s, applications}, {u"Alert"_s, qint64(0)}}}};
    for (const QString &day :
         {u"Monday"_s, u"Tuesday"_s, u"Wednesday"_s, u"Thursday"_s, u"Friday"_s, u"Saturday"_s, u"Sunday"_s})
        result.insert(u"Active On "_s + day, qint64(1));
    return result;
}

} // namespace

TEST(HaltwiseQuitTest, QuitsOneApplicationThroughItsWindowAndKillsTheOther)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon runs as root and the agent as another user: needs root";
    StagedSystem system;
    ASSERT_TRUE(system.isValid());

    PrivateDBus systemBus(PrivateDBus::Role::SystemBus);
    ASSERT_TRUE(systemBus.isValid());
    ASSERT_TRUE(systemBus.startTemplate(u"logind"_s, login1));
    ASSERT_EQ(systemBus
                  .callMock(login1, u"/org/freedesktop/login1"_s, u"AddSession"_s,
                            {u"c1"_s, u"seat0"_s, uint(agentUid), u"nobody"_s, true})
                  .type(),
              QDBusMessage::ReplyMessage);
    PrivateDesktop desktop(agentUid);
    ASSERT_TRUE(desktop.isValid()) << qPrintable(desktop.error());

    // openbox runs its start-up command once it manages the screen.
    const QString ready = desktop.home() + u"/openbox-ready"_s;
    desktop.start(u"openbox"_s, {u"--sm-disable"_s, u"--startup"_s, u"touch "_s + ready});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(ready); }, 60000)) << "openbox did not start";
    QProcess *clock = desktop.start(u"xclock"_s, {});
    QProcess *eyes = desktop.start(u"xeyes"_s, {});
    ASSERT_TRUE(clock->waitForStarted(30000));
    ASSERT_TRUE(eyes->waitForStarted(30000));
    const auto hasWindow = [&](const QString &instance) {
        return !desktop.run(u"xdotool"_s, {u"search"_s, u"--classname"_s, instance}).trimmed().isEmpty();
    };
    ASSERT_TRUE(waitFor([&] { return hasWindow(u"xclock"_s) && hasWindow(u"xeyes"_s); }, 60000));

    // Far enough ahead for the agent to start on a loaded machine; "xlogo" is not running.
    QDateTime minute = QDateTime::currentDateTime().addSecs(120);
    minute.setTime(QTime(minute.time().hour(), minute.time().minute()));
    const QVariantMap prefs{
        {u"Show In Menu Bar"_s, qint64(0)},
        {u"Check Updates"_s, qint64(0)},
        {u"Schedule Array"_s,
         QVariantList{haltwiseEntry(minute, {application(u"xclock"_s, 0), application(u"xlogo"_s, 1),
                                             application(u"xeyes"_s, 1)})}}};
    ASSERT_TRUE(system.root().makeParent(OSKPaths::preferencesFile));
    ASSERT_TRUE(
        OSKPropertyList::writeFile(prefs, system.root().file(OSKPaths::preferencesFile), {false, 0644}));

    system.startDaemon();
    ASSERT_TRUE(system.waitForLog(u"Next event: com.tarnoly.plugin.Haltwise"_s, 60000))
        << qPrintable(system.log());
    QProcessEnvironment agentEnvironment;
    agentEnvironment.insert(u"TARNOLY_ROOT"_s, system.root().path());
    agentEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    QProcess *agent = desktop.start(system.root().file(agentExecutable), {}, agentEnvironment);
    ASSERT_EQ(agent->state(), QProcess::Running);

    const QString killLine = u"Kill de l'application xeyes (%1)"_s.arg(eyes->processId());
    ASSERT_TRUE(waitFor([&] { return system.log().contains(killLine); }, 240000)) << qPrintable(system.log());
    const QString log = system.log();
    const qsizetype quitAt = log.indexOf(u"Quit de l'application xclock"_s);
    ASSERT_GE(quitAt, 0) << qPrintable(log);
    EXPECT_LT(quitAt, log.indexOf(killLine));

    // xclock ended by itself, on its window's close request; xeyes by the signal.
    ASSERT_TRUE(clock->waitForFinished(60000));
    EXPECT_EQ(clock->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(clock->exitCode(), 0);
    ASSERT_TRUE(eyes->waitForFinished(60000));
    EXPECT_EQ(eyes->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(eyes->exitCode(), 15);

    EXPECT_TRUE(system.waitForLog(u"Fin du thread Act"_s, 60000));
    const QString after = system.log();
    EXPECT_FALSE(after.contains(u"xlogo"_s)) << qPrintable(after);
    EXPECT_FALSE(after.contains(u"Erreur lors de l'execution du script AS"_s)) << qPrintable(after);
}
