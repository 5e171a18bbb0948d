#include "system/backends/OSKLogindProcessSessions.h"

#include "LogindStandIn.h"
#include "PrivateDBus.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

// The console's session and a process's session as logind tells them: a remote login of the same user
// is another session, and another user's session at the console is not this user's.
TEST(OSKLogindProcessSessions, TellsTheConsolesSessionFromARemoteLoginOfTheSameUser)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isValid());
    const uid_t uid = ::getuid();
    ASSERT_TRUE(LogindStandIn::startWithConsoleUser(bus, uid, u"someone"_s));
    QProcess remote;
    remote.start(u"/bin/sleep"_s, {u"60"_s});
    ASSERT_TRUE(remote.waitForStarted());
    ASSERT_TRUE(LogindStandIn::addRemoteSession(bus, u"r1"_s, uid, u"someone"_s, remote.processId()));

    const OSKLogindProcessSessions sessions(bus.connection());
    const std::optional<QString> console = sessions.consoleSessionOf(uint(uid));
    EXPECT_EQ(console, u"/org/freedesktop/login1/session/c1"_s);
    EXPECT_EQ(sessions.sessionOfProcess(::getpid()), console);
    EXPECT_EQ(sessions.sessionOfProcess(remote.processId()), u"/org/freedesktop/login1/session/r1"_s);
    EXPECT_FALSE(sessions.consoleSessionOf(uint(uid) + 1));
    remote.kill();
    remote.waitForFinished();
    EXPECT_FALSE(sessions.sessionOfProcess(remote.processId()));
}
