#include "ActionPlugInTest.h"
#include "EventLoopWait.h"

#include "foundation/OSKBundle.h"
#include "plugins/OSKUserNotificationCenter.h"
#include "plugins/TLUserAgentPlugIn.h"

// The agent sides of the sleep and wake plug-ins, as the agent makes them from the staged bundles: the
// warning's button drops the occurrence in the daemon, and the action goes back to the daemon, which
// alone has the rights it needs.
namespace {

using TLActionUserAgentPlugInTest = ActionPlugInTest;

} // namespace

TEST_F(TLActionUserAgentPlugInTest, CancelDropsTheOccurrenceAndActingHandsItBack)
{
    startDaemonStandIn();
    if (testing::Test::IsSkipped() || HasFatalFailure())
        return;
    // Due now: the action is handed back only then.
    const QDateTime date = QDateTime::currentDateTimeUtc();
    int expected = 0;
    for (const QString &name : {QStringLiteral("Sleep"), QStringLiteral("WakeUp")}) {
        OSKBundle *bundle = OSKBundle::bundleWithPath(stagedPlugInsFolder() + QLatin1Char('/') + name +
                                                      QStringLiteral(".tlplugin"));
        ASSERT_NE(bundle, nullptr) << qPrintable(name);
        const std::shared_ptr<TLUserAgentPlugIn> plugIn = TLPlugInLoader::userAgentPlugIn(bundle);
        ASSERT_NE(plugIn, nullptr) << qPrintable(name);
        plugIn->setParameters(QVariantMap{{QStringLiteral("Alert"), qint64(1)}});
        plugIn->setCalendarDate(date);

        OSKUserNotificationCenter &center = OSKUserNotificationCenter::defaultUserNotificationCenter();
        EXPECT_TRUE(
            plugIn->userNotificationCenterDidActivateNotification(center, plugIn->userNotification()));
        EXPECT_FALSE(plugIn->hasUserNotification()) << "a cancelled warning goes";
        plugIn->actRequested();
        plugIn->actInUserAgent();
        expected += 2;
        ASSERT_TRUE(waitUntil([&] { return agentRequests().size() == expected; }, 15000))
            << qPrintable(agentRequests().join(u' '));
        EXPECT_EQ(agentRequests().mid(expected - 2), (QStringList{QStringLiteral("DaemonMustRemoveEvent"),
                                                                  QStringLiteral("DaemonMustActEvent")}));
        const QJsonObject removal = requestInfos().at(expected - 2);
        EXPECT_EQ(removal.value(QStringLiteral("Schedule Bundle Path")).toString(), bundle->bundlePath());
        EXPECT_FALSE(removal.contains(QStringLiteral("Schedule Parameters")));
        EXPECT_TRUE(requestInfos().at(expected - 1).contains(QStringLiteral("Schedule Parameters")));
    }
}
