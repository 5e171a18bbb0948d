#include "ActionPlugInTest.h"
#include "EventLoopWait.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKPaths.h"
#include "system/OSKPowerManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Nothing here may reach the real power state: the root is a temporary one and logind is a mock.

namespace {

const QString sleepIdentifier = QStringLiteral("com.tarnoly.plugin.Sleep");

using TLSleepDaemonPlugInTest = ActionPlugInTest;

} // namespace

TEST_F(TLSleepDaemonPlugInTest, TheStagedBundleIsTheDaemonsSleepAction)
{
    const TLPlugInLoader::LoadedPlugIn loaded = loadStaged(sleepIdentifier);
    ASSERT_NE(loaded.bundle, nullptr)
        << "no " << qPrintable(sleepIdentifier) << " in " << qPrintable(stagedPlugInsFolder());
    EXPECT_EQ(
        loaded.bundle->bundlePath(),
        OSKBundle::bundleWithPath(stagedPlugInsFolder() + QStringLiteral("/Sleep.tlplugin"))->bundlePath());
    EXPECT_EQ(loaded.pluginClass->name, QStringLiteral("TLSleepDaemonPlugIn"));
    const auto *plugIn = dynamic_cast<const TLDaemonPlugIn *>(loaded.instance.get());
    ASSERT_NE(plugIn, nullptr);
    EXPECT_EQ(plugIn->pluginIdentifier(), sleepIdentifier);
    EXPECT_EQ(plugIn->pluginName(), QStringLiteral("Sleep"));
    // Sleeping asks for no power event unless the entry does.
    EXPECT_FALSE(plugIn->needsWakeUp());
    EXPECT_FALSE(plugIn->needsStartup());

    const QString maps = mappedFiles();
    ASSERT_TRUE(maps.contains(QLatin1String("Sleep.tlplugin/Contents/Linux/Sleep.so")));
    EXPECT_FALSE(maps.contains(QLatin1String("libQt6Widgets")));
    EXPECT_FALSE(maps.contains(QLatin1String("libQt6Gui")));
    EXPECT_FALSE(maps.contains(QLatin1String("libTarnolyKitWidgets")));
}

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
