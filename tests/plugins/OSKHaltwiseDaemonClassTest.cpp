#include "ActionPlugInTest.h"

namespace {

using OSKHaltwiseDaemonClassTest = ActionPlugInTest;

} // namespace

// The applications run in the user's session: the daemon hands the action to the console user's agent.
TEST_F(OSKHaltwiseDaemonClassTest, TheConsoleUsersAgentIsAskedToAct)
{
    ASSERT_NO_FATAL_FAILURE(startConsoleAgent());
    if (IsSkipped())
        return;
    std::unique_ptr<TLDaemonPlugIn> plugIn = daemonSide(QStringLiteral("Haltwise"));
    ASSERT_NE(plugIn, nullptr);
    plugIn->setCalendarDate(QDateTime::currentDateTime());
    plugIn->setParameters(QVariantMap{});

    EXPECT_TRUE(plugIn->actInUserAgentNow());
    EXPECT_EQ(agentRequests(), QStringList{QStringLiteral("UserAgentMustActEvent")});
}
