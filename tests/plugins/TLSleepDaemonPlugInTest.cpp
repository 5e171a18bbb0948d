#include "ActionPlugInTest.h"
#include "EventLoopWait.h"

#include "foundation/OSKPaths.h"
#include "system/OSKPowerManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Nothing here may reach the real power state: the root is a temporary one and logind is a mock.

namespace {

using TLSleepDaemonPlugInTest = ActionPlugInTest;

} // namespace

// The daemon acts on the main thread when it falls back and on a thread of its own for an act request.
TEST_F(TLSleepDaemonPlugInTest, ActingSuspendsThroughLogindOnEitherThread)
{
    ASSERT_TRUE(root.write(OSKPaths::powerState, "freeze mem disk\n"));
    // As the daemon does first of all, so that the manager lives on the main thread.
    OSKPowerManager::initialize();
    std::unique_ptr<TLDaemonPlugIn> plugIn = daemonSide(QStringLiteral("Sleep"));
    ASSERT_NE(plugIn, nullptr);

    plugIn->actInDaemon();
    ASSERT_TRUE(waitUntil([&] { return systemBus->mockLog(login1).count("Suspend False") == 1; }))
        << systemBus->mockLog(login1).constData();

    QThread *worker = QThread::create([&] { plugIn->actInDaemon(); });
    worker->start();
    ASSERT_TRUE(waitUntil([&] { return worker->isFinished(); }, 30000));
    delete worker;
    EXPECT_TRUE(waitUntil([&] { return systemBus->mockLog(login1).count("Suspend False") == 2; }))
        << systemBus->mockLog(login1).constData();

    EXPECT_EQ(log().count("Mise en veille forcee.\n"), 2);
    EXPECT_FALSE(log().contains("Erreur")) << log().constData();
    // logind was there: the kernel was not asked behind its back.
    EXPECT_EQ(root.read(OSKPaths::powerState), "freeze mem disk\n");
}

// Sleeping takes root: the agent side would only hand the request back, so the daemon keeps it.
TEST_F(TLSleepDaemonPlugInTest, TheConsoleUsersAgentIsNotAskedToSleep)
{
    ASSERT_NO_FATAL_FAILURE(startConsoleAgent());
    if (IsSkipped())
        return;
    std::unique_ptr<TLDaemonPlugIn> plugIn = daemonSide(QStringLiteral("Sleep"));
    ASSERT_NE(plugIn, nullptr);
    plugIn->setCalendarDate(QDateTime::currentDateTime());
    const qsizetype suspendsBefore = systemBus->mockLog(login1).count("Suspend");

    EXPECT_FALSE(plugIn->actInUserAgentNow());
    EXPECT_TRUE(agentRequests().isEmpty()) << qPrintable(agentRequests().join(u' '));
    // Answering NO is all it does: the sleep itself is left to the daemon's actInDaemon.
    EXPECT_EQ(systemBus->mockLog(login1).count("Suspend"), suspendsBefore);
}
