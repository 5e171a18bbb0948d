#include "plugins/TLPlugInLoader.h"
#include "foundation/OSKBundle.h"
#include "plugins/TLDaemonPlugIn.h"
#include "plugins/TLUserAgentPlugIn.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString plugInsDir = QStringLiteral(PLUGINS_DIR);

OSKBundle *plugInBundle(const char *name)
{
    return OSKBundle::bundleWithPath(plugInsDir + QLatin1Char('/') + QLatin1String(name) +
                                     QLatin1String(".tlplugin"));
}

QString mappedFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLatin1(maps.readAll()) : QString();
}

} // namespace

// Complete is taken; NoClass names a missing class, Refusing refuses, Twin repeats Complete's identifier
// and WrongSide names an agent class as its daemon class.
TEST(TLPlugInLoader, TheDaemonTakesTheFirstConformingAcceptingBundleOfEachIdentifier)
{
    const std::vector<TLPlugInLoader::LoadedPlugIn> loaded =
        TLPlugInLoader::loadPlugInsInFolder(plugInsDir, TLPlugInSide::Daemon);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].identifier, QStringLiteral("com.tarnoly.test.Complete"));
    EXPECT_EQ(loaded[0].bundle, plugInBundle("Complete"));
    EXPECT_EQ(loaded[0].pluginClass->name, QStringLiteral("CompleteDaemon"));
    EXPECT_NE(dynamic_cast<TLDaemonPlugIn *>(loaded[0].instance.get()), nullptr);

    // Each skipped bundle is skipped for its own reason, not because it failed to load.
    for (const char *name : {"NoClass", "Refusing", "Twin", "WrongSide"}) {
        ASSERT_NE(plugInBundle(name), nullptr) << name;
        EXPECT_TRUE(plugInBundle(name)->isLoaded()) << name;
    }
    EXPECT_EQ(TLPlugInLoader::sideClass(plugInBundle("NoClass"), TLPlugInSide::Daemon), nullptr);
    EXPECT_NE(TLPlugInLoader::sideClass(plugInBundle("Twin"), TLPlugInSide::Daemon), nullptr);
    const OSKClass *wrongSide = TLPlugInLoader::sideClass(plugInBundle("WrongSide"), TLPlugInSide::Daemon);
    ASSERT_NE(wrongSide, nullptr);
    EXPECT_FALSE(TLPlugInLoader::conformsToSideProtocol(*wrongSide, TLPlugInSide::Daemon));
    EXPECT_TRUE(TLPlugInLoader::conformsToSideProtocol(*wrongSide, TLPlugInSide::UserAgent));

    EXPECT_TRUE(
        TLPlugInLoader::loadPlugInsInFolder(plugInsDir + QStringLiteral("/none"), TLPlugInSide::Daemon)
            .empty());
}

// The build writes the Info.plist: markup and placeholders in its texts must reach the loader as written,
// not make the bundle unreadable and so skipped.
TEST(TLPlugInLoader, InfoPlistTextsKeepTheirMarkupCharacters)
{
    const std::vector<TLPlugInLoader::LoadedPlugIn> loaded =
        TLPlugInLoader::loadPlugInsInFolder(QStringLiteral(ESCAPED_PLUGINS_DIR), TLPlugInSide::Daemon);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].identifier, QStringLiteral("com.tarnoly.test.Fish&Chips<@PROJECT_VERSION@>"));
    EXPECT_EQ(loaded[0].bundle->objectForInfoDictionaryKey(QStringLiteral("Motto & <More>")).toString(),
              QStringLiteral("\"Fish\" & 'Chips' > <b>@name@</b>"));
    EXPECT_EQ(loaded[0].bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")).toString(),
              QStringLiteral("Escaped"));
}

TEST(TLPlugInLoader, TheAgentNeedsADerivedClassButIgnoresARefusal)
{
    std::shared_ptr<TLUserAgentPlugIn> complete = TLPlugInLoader::userAgentPlugIn(plugInBundle("Complete"));
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(QString::fromLatin1(complete->metaObject()->className()), QStringLiteral("CompleteAgent"));

    std::shared_ptr<TLUserAgentPlugIn> refusing = TLPlugInLoader::userAgentPlugIn(plugInBundle("Refusing"));
    ASSERT_NE(refusing, nullptr);
    // The class was asked before the instance was made.
    EXPECT_GE(refusing->property("initializationsBefore").toInt(), 1);

    EXPECT_EQ(TLPlugInLoader::userAgentPlugIn(plugInBundle("WrongSide")), nullptr); // a daemon class
    EXPECT_EQ(TLPlugInLoader::userAgentPlugIn(plugInBundle("NoClass")), nullptr);   // no class key
    EXPECT_EQ(TLPlugInLoader::userAgentPlugIn(nullptr), nullptr);                   // no bundle there
}

TEST(TLPlugInLoader, AnOccurrenceAsksTheClassOnlyWhenTold)
{
    // Each instance tells how often its class had been asked so far in this process.
    std::unique_ptr<TLDaemonPlugIn> first = TLPlugInLoader::daemonPlugIn(plugInBundle("Refusing"), false);
    std::unique_ptr<TLDaemonPlugIn> record = TLPlugInLoader::daemonPlugIn(plugInBundle("Refusing"), false);
    std::unique_ptr<TLDaemonPlugIn> request = TLPlugInLoader::daemonPlugIn(plugInBundle("Refusing"), true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(request, nullptr);
    const int before = first->property("initializationsBefore").toInt();
    EXPECT_EQ(record->property("initializationsBefore").toInt(), before);
    EXPECT_EQ(request->property("initializationsBefore").toInt(), before + 1);
    EXPECT_EQ(TLPlugInLoader::daemonPlugIn(plugInBundle("WrongSide"), true), nullptr);
}

TEST(TLPlugInLoader, TheDaemonAndAgentSidesNeverMapTheWidgetHalf)
{
#ifdef TARNOLY_WITH_WIDGETS
    ASSERT_FALSE(plugInBundle("Complete")->editorExecutablePath().isEmpty()) << "the fixture lost its editor";
#else
    // Without the widget half, bundles are built without their editor object.
    ASSERT_TRUE(plugInBundle("Complete")->editorExecutablePath().isEmpty());
#endif
    TLPlugInLoader::loadPlugInsInFolder(plugInsDir, TLPlugInSide::Daemon);
    std::shared_ptr<TLUserAgentPlugIn> agent = TLPlugInLoader::userAgentPlugIn(plugInBundle("Complete"));
    ASSERT_NE(agent, nullptr);
    // Its interface file needs the widget half, which a core process does not have: nothing is loaded.
    agent->loadNib();
    EXPECT_EQ(agent->property("panel").value<QObject *>(), nullptr);

    const QString maps = mappedFiles();
    ASSERT_TRUE(maps.contains(QLatin1String("Complete.tlplugin/Contents/Linux/Complete.so")));
    EXPECT_FALSE(maps.contains(QLatin1String("CompleteEditor.so")));
    EXPECT_FALSE(maps.contains(QLatin1String("libQt6Widgets")));
    EXPECT_FALSE(maps.contains(QLatin1String("libQt6Gui")));
    EXPECT_FALSE(maps.contains(QLatin1String("libTarnolyKitWidgets")));
}
