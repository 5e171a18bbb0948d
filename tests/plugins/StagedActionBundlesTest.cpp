#include "ActionPlugInTest.h"

#include "foundation/OSKBundle.h"

#include <optional>

namespace {

struct StagedBundle
{
    QString bundleName;
    QString identifier;
    QString daemonClass;
    std::optional<QString> pluginName;
    // What the entry asks of the power events when it says nothing, where the action decides it alone.
    std::optional<bool> needsWakeUp, needsStartup;
    // Keys of the bundle's Info.plist with the value each must have; an invalid value: the key must be
    // absent.
    QVariantMap info;
    // Code of the bundle that only its other sides load.
    QStringList unmapped;
};

QVariantMap haltwiseInfo()
{
    QVariantMap info{{QStringLiteral("TLUserAgentClass"), QStringLiteral("OSKHaltwiseUserAgentClass")}};
    // A build without the widget half stages the bundle without its editor, and without the keys naming it.
#ifdef TARNOLY_WITH_WIDGETS
    info.insert(QStringLiteral("TLEditClass"), QStringLiteral("OSKHaltwiseEditClass"));
    info.insert(QStringLiteral("TLEditNibFile"), QStringLiteral("Haltwise"));
#else
    info.insert(QStringLiteral("TLEditClass"), QVariant());
#endif
    return info;
}

const QList<StagedBundle> stagedBundles{
    {QStringLiteral("Sleep"),
     QStringLiteral("com.tarnoly.plugin.Sleep"),
     QStringLiteral("TLSleepDaemonPlugIn"),
     QStringLiteral("Sleep"),
     false,
     false,
     {},
     {}},
    {QStringLiteral("WakeUp"),
     QStringLiteral("com.tarnoly.plugin.WakeUp"),
     QStringLiteral("TLWakeUpDaemonPlugIn"),
     QStringLiteral("Wake up"),
     std::nullopt,
     std::nullopt,
     {},
     {}},
    {QStringLiteral("Haltwise"),
     QStringLiteral("com.tarnoly.plugin.Haltwise"),
     QStringLiteral("OSKHaltwiseDaemonClass"),
     std::nullopt,
     std::nullopt,
     std::nullopt,
     haltwiseInfo(),
     {QStringLiteral("HaltwiseEditor.so")}},
};

using StagedActionBundlesTest = ActionPlugInTest;

} // namespace

// The daemon's rule finds each action in the staged folder, and loading them all maps no widget code.
TEST_F(StagedActionBundlesTest, EachBundleIsTheDaemonsActionAndLoadsWithoutWidgets)
{
    for (const StagedBundle &expected : stagedBundles) {
        SCOPED_TRACE(qPrintable(expected.identifier));
        const TLPlugInLoader::LoadedPlugIn loaded = loadStaged(expected.identifier);
        ASSERT_NE(loaded.bundle, nullptr) << "not in " << qPrintable(stagedPlugInsFolder());
        const QString bundlePath =
            stagedPlugInsFolder() + u'/' + expected.bundleName + QStringLiteral(".tlplugin");
        EXPECT_EQ(loaded.bundle->bundlePath(), OSKBundle::bundleWithPath(bundlePath)->bundlePath());
        EXPECT_EQ(loaded.pluginClass->name, expected.daemonClass);
        const auto *plugIn = dynamic_cast<const TLDaemonPlugIn *>(loaded.instance.get());
        ASSERT_NE(plugIn, nullptr);
        EXPECT_EQ(plugIn->pluginIdentifier(), expected.identifier);
        if (expected.pluginName) {
            EXPECT_EQ(plugIn->pluginName(), *expected.pluginName);
        }
        if (expected.needsWakeUp) {
            EXPECT_EQ(plugIn->needsWakeUp(), *expected.needsWakeUp);
        }
        if (expected.needsStartup) {
            EXPECT_EQ(plugIn->needsStartup(), *expected.needsStartup);
        }
        const QVariantMap info = loaded.bundle->infoDictionary();
        for (auto key = expected.info.cbegin(); key != expected.info.cend(); ++key) {
            if (key.value().isValid()) {
                EXPECT_EQ(info.value(key.key()).toString(), key.value().toString()) << qPrintable(key.key());
            } else {
                EXPECT_FALSE(info.contains(key.key())) << qPrintable(key.key());
            }
        }

        const QString maps = mappedFiles();
        ASSERT_TRUE(maps.contains(expected.bundleName + QStringLiteral(".tlplugin/Contents/Linux/") +
                                  expected.bundleName + QStringLiteral(".so")));
        for (const QString &code : expected.unmapped)
            EXPECT_FALSE(maps.contains(code)) << qPrintable(code);
    }
    const QString maps = mappedFiles();
    EXPECT_FALSE(maps.contains(QLatin1String("libQt6Widgets")));
    EXPECT_FALSE(maps.contains(QLatin1String("libQt6Gui")));
    EXPECT_FALSE(maps.contains(QLatin1String("libTarnolyKitWidgets")));
}
