#include "ActionPlugInTest.h"

#include "foundation/OSKBundle.h"

namespace {

const QString haltwiseIdentifier = QStringLiteral("com.tarnoly.plugin.Haltwise");

class OSKHaltwiseDaemonClassTest : public ActionPlugInTest
{};

} // namespace

TEST_F(OSKHaltwiseDaemonClassTest, TheStagedBundleLoadsInTheDaemonWithoutWidgets)
{
    const TLPlugInLoader::LoadedPlugIn loaded = loadStaged(haltwiseIdentifier);
    ASSERT_NE(loaded.bundle, nullptr)
        << "no " << qPrintable(haltwiseIdentifier) << " in " << qPrintable(stagedPlugInsFolder());
    EXPECT_EQ(loaded.pluginClass->name, QStringLiteral("OSKHaltwiseDaemonClass"));
    const auto *plugIn = dynamic_cast<const TLDaemonPlugIn *>(loaded.instance.get());
    ASSERT_NE(plugIn, nullptr);
    EXPECT_EQ(plugIn->pluginIdentifier(), haltwiseIdentifier);
    const QVariantMap info = loaded.bundle->infoDictionary();
    EXPECT_EQ(info.value(QStringLiteral("TLUserAgentClass")).toString(),
              QStringLiteral("OSKHaltwiseUserAgentClass"));
#ifdef TARNOLY_WITH_WIDGETS
    EXPECT_EQ(info.value(QStringLiteral("TLEditClass")).toString(), QStringLiteral("OSKHaltwiseEditClass"));
    EXPECT_EQ(info.value(QStringLiteral("TLEditNibFile")).toString(), QStringLiteral("Haltwise"));
#else
    EXPECT_FALSE(info.contains(QStringLiteral("TLEditClass")));
#endif

    const QString maps = mappedFiles();
    ASSERT_TRUE(maps.contains(QLatin1String("Haltwise.tlplugin/Contents/Linux/Haltwise.so")));
    EXPECT_FALSE(maps.contains(QLatin1String("HaltwiseEditor.so")));
    EXPECT_FALSE(maps.contains(QLatin1String("libQt6Widgets")));
    EXPECT_FALSE(maps.contains(QLatin1String("libTarnolyKitWidgets")));
}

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
