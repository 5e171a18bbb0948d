#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "PrivateDesktop.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLCommunicationProtocol.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr uid_t agentUid = ChildProcess::nobody;

// The test process pings as a client; the center speaks only for a process with an object.
class TestController : public QObject, public TLCommunicationProtocol
{};

} // namespace

// The real agent on a private display beside the staged daemon, and requests of names it does not know, sent
// by a process of the agent's own user: a 900 KB name full of line feeds, then a flood.
TEST(AgentRefusalTest, TheAgentsLogStaysShortAndUnforgedUnderAHugeNameAndAFlood)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the agent runs as another user: needs root";
    if (!ChildProcess::reachableByOthers(QStringLiteral(HOSTILE_PEER)))
        GTEST_SKIP() << "the build folder is not reachable by other users";
    StagedSystem system;
    ASSERT_TRUE(system.isValid());
    // The daemon lays the socket folder and the log that the agent writes to.
    system.startDaemon();
    ASSERT_TRUE(system.waitForLog(u"Daemon): No scheduled event"_s, 60000)) << qPrintable(system.log());
    PrivateDesktop desktop(agentUid);
    ASSERT_TRUE(desktop.isValid()) << qPrintable(desktop.error());
    ASSERT_TRUE(system.root().makeRuntimeFolder(agentUid));
    QProcessEnvironment agentEnvironment;
    agentEnvironment.insert(u"TARNOLY_ROOT"_s, system.root().path());
    agentEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    QProcess *agent = desktop.start(system.root().file(OSKPaths::agentExecutable), {}, agentEnvironment);
    ASSERT_EQ(agent->state(), QProcess::Running);
    TestController controller;
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(&controller);
    ASSERT_TRUE(waitUntil([&] { return center.pingAgentOfUser(agentUid); }, 60000))
        << qPrintable(system.log());

    const auto hostile = [&](const QString &length, const QString &count) {
        return ChildProcess::runAs(agentUid, QStringLiteral(HOSTILE_PEER),
                                   {u"post-agent"_s, QString::number(agentUid), length, count},
                                   system.environment(), 120000);
    };
    const QString userTag = u"(uid: %1)"_s.arg(agentUid);
    const auto userLines = [&] {
        return system.log().split(u'\n').filter(userTag);
    };

    const ChildResult huge = hostile(u"900000"_s, u"1"_s);
    ASSERT_EQ(huge.exitCode, 0) << huge.standardError.constData();
    EXPECT_EQ(huge.standardOutput.trimmed(), QByteArray("1"));
    ASSERT_TRUE(system.waitForLog(userTag));
    const QStringList lines = userLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_LE(lines[0].toUtf8().size(), 500) << qPrintable(lines[0]);
    EXPECT_TRUE(
        lines[0].endsWith(u"...[coupe, 900000 caracteres] refusee "_s + userTag + u" : requete inconnue"_s))
        << qPrintable(lines[0]);
    EXPECT_TRUE(system.log().split(u'\n').filter(QRegularExpression(u"^x"_s)).isEmpty())
        << "a line feed of the name started a line";

    const ChildResult flood = hostile(u"20"_s, u"7300"_s);
    ASSERT_EQ(flood.exitCode, 0) << flood.standardError.constData();
    EXPECT_EQ(flood.standardOutput.trimmed(), QByteArray("7300"));
    // A handful of lines, plus a count for each minute that the flood lasted on a slow machine.
    const QStringList refusals = userLines();
    EXPECT_GE(refusals.size(), 10) << qPrintable(refusals.join(u'\n'));
    EXPECT_LE(refusals.size(), 16) << qPrintable(refusals.join(u'\n'));
    EXPECT_LT(system.log().size(), 64 * 1024);
    EXPECT_EQ(agent->state(), QProcess::Running);
    center.setObserver(nullptr);
}
