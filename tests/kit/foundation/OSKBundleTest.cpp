/*
 * Exercises OSKBundle on a sample bundle whose folder comes from SAMPLE_BUNDLE, and on the kit
 * framework. The tests cover one shared instance per folder, reading Info keys, loading code
 * before its classes can be found, load failures returned as an error value, localized strings
 * with their fallbacks, resource lookup, listing bundles of a type and mapping code back to its
 * bundle. bundleWithPath hands out a shared object, so a load done in one test stays in effect for
 * the rest of the process, and pointer comparisons between calls are meaningful.
 */
#include "foundation/OSKBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The pointer is not owned by the caller, and the tests never delete it.
OSKBundle *sample()
{
    return OSKBundle::bundleWithPath(QStringLiteral(SAMPLE_BUNDLE));
}

} // namespace

TEST(OSKBundle, OpensOneInstancePerFolderAndReadsItsInfo)
{
    OSKBundle *bundle = sample();
    ASSERT_NE(bundle, nullptr);
    // A path that goes through Contents and back up names the same folder, so it must give the
    // very same object: the path is resolved before the lookup.
    EXPECT_EQ(OSKBundle::bundleWithPath(QStringLiteral(SAMPLE_BUNDLE "/Contents/..")), bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), QStringLiteral("com.tarnoly.test.Sample"));
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(QStringLiteral("Count")), QVariant(qint64(3)));
    EXPECT_TRUE(bundle->executablePath().endsWith(QLatin1String("/Contents/Linux/Sample.so")));
    EXPECT_TRUE(bundle->editorExecutablePath().isEmpty());
    // A folder that does not exist gives nullptr, not an empty bundle.
    EXPECT_EQ(OSKBundle::bundleWithPath(QStringLiteral("/nonexistent.tlplugin")), nullptr);
}

TEST(OSKBundle, FindsItsClassesOnlyOnceItsCodeIsLoaded)
{
    OSKBundle *bundle = sample();
    ASSERT_NE(bundle, nullptr);
    // Before load the class is unknown, even though the bundle's Info is already readable.
    EXPECT_EQ(bundle->classNamed(QStringLiteral("SampleDaemonSide")), nullptr);
    const tl::expected<void, QString> loaded = bundle->load();
    ASSERT_TRUE(loaded) << qPrintable(loaded.error());
    EXPECT_TRUE(bundle->load()); // once per process, later calls answer the first result
    EXPECT_TRUE(bundle->isLoaded());

    const OSKClass *daemonSide = bundle->classNamed(QStringLiteral("SampleDaemonSide"));
    ASSERT_NE(daemonSide, nullptr);
    // initializeClass receives the bundle that owns the class.
    EXPECT_TRUE(daemonSide->initializeClass(bundle));
    EXPECT_EQ(bundle->classNamed(QStringLiteral("NoSuchClass")), nullptr);

    const OSKClass *other = bundle->classNamed(QStringLiteral("SampleOther"));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->initializeClass(nullptr)); // a class without the operation accepts

    // create gives a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<QObject> instance(daemonSide->create());
    ASSERT_NE(instance, nullptr);
    // The object maps back to the bundle whose class made it. A QObject made outside any bundle
    // gives nullptr.
    EXPECT_EQ(OSKBundle::bundleForObject(instance.get()), bundle);
    QObject plain;
    EXPECT_EQ(OSKBundle::bundleForObject(&plain), nullptr);
}

TEST(OSKBundle, ALoadFailureIsReportedNotFatal)
{
    // Builds a bundle by hand: Info.plist names an executable Broken, and the file at that path is
    // text. The code file exists but the dynamic loader cannot load it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Broken.tlplugin"));
    ASSERT_TRUE(QDir().mkpath(path + QLatin1String("/Contents/Linux")));
    QFile info(path + QLatin1String("/Contents/Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(
        "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Broken</string></dict></plist>");
    info.close();
    QFile code(path + QLatin1String("/Contents/Linux/Broken.so"));
    ASSERT_TRUE(code.open(QIODevice::WriteOnly));
    code.write("not an ELF object");
    code.close();

    OSKBundle *bundle = OSKBundle::bundleWithPath(path);
    ASSERT_NE(bundle, nullptr);
    // The failure comes back as an error value with a message instead of ending the process.
    const tl::expected<void, QString> refused = bundle->load();
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().isEmpty());
    // A failed load leaves the bundle marked as not loaded.
    EXPECT_FALSE(bundle->isLoaded());
}

TEST(OSKBundle, LocalizedStringsFollowThePreferredLanguageAndFallBackToTheKey)
{
    OSKBundle *bundle = sample();
    ASSERT_NE(bundle, nullptr);
    // The test runs with the C locale: the development region's table is used.
    EXPECT_EQ(bundle->preferredLocalizations().first(), QStringLiteral("English.lproj"));
    // The key is found in the development region's Localizable table, and escaped quotes and
    // newlines in the table are decoded.
    EXPECT_EQ(bundle->localizedString(QStringLiteral("Alert message %@")), QStringLiteral("Action at %@"));
    EXPECT_EQ(bundle->localizedString(QStringLiteral("Quoted \"word\"")),
              QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(bundle->localizedString(QStringLiteral("Bare")), QStringLiteral("bare key"));
    // A key missing from the table comes back as the key itself, unless a default value is passed,
    // as in the next call.
    EXPECT_EQ(bundle->localizedString(QStringLiteral("Missing key")), QStringLiteral("Missing key"));
    EXPECT_EQ(bundle->localizedString(QStringLiteral("Missing key"), QStringLiteral("Default")),
              QStringLiteral("Default"));
    // A table that does not exist falls back to the key, even though Bare has a value in the
    // default table.
    EXPECT_EQ(bundle->localizedString(QStringLiteral("Bare"), {}, QStringLiteral("NoSuchTable")),
              QStringLiteral("Bare"));
}

TEST(OSKBundle, FindsResourcesWithOrWithoutTheirExtension)
{
    OSKBundle *bundle = sample();
    ASSERT_NE(bundle, nullptr);
    // The extension can be passed on its own or as part of the name, and the lookup also searches
    // inside the localization folder.
    const QString icon = bundle->pathForResource(QStringLiteral("Icon"), QStringLiteral("png"));
    EXPECT_TRUE(icon.endsWith(QLatin1String("/Contents/Resources/Icon.png"))) << qPrintable(icon);
    EXPECT_EQ(bundle->pathForResource(QStringLiteral("Icon")), icon);
    EXPECT_EQ(bundle->pathForResource(QStringLiteral("Icon.png")), icon);
    EXPECT_TRUE(bundle->pathForResource(QStringLiteral("Localizable"), QStringLiteral("strings"))
                    .endsWith(QLatin1String("/English.lproj/Localizable.strings")));
    EXPECT_TRUE(bundle->pathForResource(QStringLiteral("Nothing")).isEmpty());
}

TEST(OSKBundle, ListsBundlesOfATypeInAFolderAndKnowsTheFrameworkLayout)
{
    const QString folder = QFileInfo(QStringLiteral(SAMPLE_BUNDLE)).absolutePath();
    // Only one bundle of type tlplugin lies next to the sample, and its path opens the same shared
    // object. A folder that does not exist gives an empty list.
    const QStringList found = OSKBundle::pathsForResourcesOfType(QStringLiteral("tlplugin"), folder);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(OSKBundle::bundleWithPath(found.first()), sample());
    EXPECT_TRUE(OSKBundle::pathsForResourcesOfType(QStringLiteral("tlplugin"), QStringLiteral("/nonexistent"))
                    .isEmpty());

    // The path of a library inside the framework resolves to the framework's bundle, whose strings
    // are then available like any other bundle's.
    OSKBundle *kit = OSKBundle::bundleContainingCodeObject(QStringLiteral(KIT_FRAMEWORK "/libTarnolyKit.so"));
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->bundleIdentifier(), QStringLiteral("com.tarnoly.TarnolyKit"));
    EXPECT_EQ(kit->localizedString(QStringLiteral("Cancel")), QStringLiteral("Cancel"));
    EXPECT_EQ(OSKBundle::mainBundle(), nullptr); // the test program lies in no bundle
}
