/*
 * Checks the editor side of the plug-in kit against the test bundles in PLUGINS_DIR. It covers
 * which editor the folder loader keeps, the defaults of an editor made directly, how editor and
 * daemon read the power flags, interface loading with its outlets and actions, and the agent
 * loading its interface from a worker thread. Every test depends on the custom main below, which
 * creates the QApplication that widgets need.
 */
#include "widgets/TLPrefPanePlugIn.h"
#include "foundation/OSKBundle.h"
#include "plugins/TLDaemonPlugIn.h"
#include "plugins/TLPlugInLoader.h"
#include "plugins/TLUserAgentPlugIn.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// PLUGINS_DIR is a build-time macro, and every bundle path in these tests is built under it.
const QString plugInsDir = QStringLiteral(PLUGINS_DIR);

// Builds "<plugInsDir>/<name>.tlplugin", so "Complete" gives ".../Complete.tlplugin". The tests
// compare the returned pointers directly, so they rely on one path always giving the same bundle
// object.
OSKBundle *plugInBundle(const char *name)
{
    return OSKBundle::bundleWithPath(plugInsDir + QLatin1Char('/') + QLatin1String(name) +
                                     QLatin1String(".tlplugin"));
}

TLPrefPanePlugIn *editorOf(const TLPlugInLoader::LoadedPlugIn &loaded)
{
    // dynamic_cast gives null when the loaded instance is not a TLPrefPanePlugIn, which the caller
    // then asserts against.
    return dynamic_cast<TLPrefPanePlugIn *>(loaded.instance.get());
}

std::unique_ptr<TLPrefPanePlugIn> completeEditor()
{
    // sideClass gives null when the bundle has no editor class, and then no editor is created.
    const OSKClass *editorClass = TLPlugInLoader::sideClass(plugInBundle("Complete"), TLPlugInSide::Editor);
    return editorClass ? TLPlugInLoader::create<TLPrefPanePlugIn>(*editorClass) : nullptr;
}

} // namespace

// Complete is taken; Refusing refuses, Twin repeats Complete's identifier, WrongSide names a daemon
// class as its editor class and NoClass has no editor.
TEST(TLPrefPanePlugIn, ThePaneTakesTheFirstConformingAcceptingEditorOfEachIdentifier)
{
    // Scans every bundle in the folder for its editor class; the fixture bundles are built so that
    // only Complete passes every check.
    const std::vector<TLPlugInLoader::LoadedPlugIn> loaded =
        TLPlugInLoader::loadPlugInsInFolder(plugInsDir, TLPlugInSide::Editor);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].bundle, plugInBundle("Complete"));
    EXPECT_EQ(loaded[0].pluginClass->name, QStringLiteral("CompleteEditor"));
    TLPrefPanePlugIn *editor = editorOf(loaded[0]);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->pluginName(), QStringLiteral("Complete Action"));
    EXPECT_TRUE(editor->isBaseModule());
    // The pane's process maps the editor object, and the class belongs to the plug-in's bundle.
    EXPECT_EQ(editor->bundle(), plugInBundle("Complete"));
    // Twin's class is itself a conforming editor class, so the loader must have dropped Twin for
    // repeating an identifier, not for a bad class.
    const OSKClass *twin = TLPlugInLoader::sideClass(plugInBundle("Twin"), TLPlugInSide::Editor);
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(TLPlugInLoader::conformsToSideProtocol(*twin, TLPlugInSide::Editor));
}

TEST(TLPrefPanePlugIn, DefaultsOfTheEditorSide)
{
    const OSKClass *twinClass = TLPlugInLoader::sideClass(plugInBundle("Twin"), TLPlugInSide::Editor);
    ASSERT_NE(twinClass, nullptr);
    // Twin is created directly, bypassing the loader that skipped it, so the base-class defaults
    // can be read from a class that overrides none of them.
    std::unique_ptr<TLPrefPanePlugIn> editor = TLPlugInLoader::create<TLPrefPanePlugIn>(*twinClass);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isBaseModule());
    EXPECT_EQ(editor->actionString(), QStringLiteral("-"));
    EXPECT_TRUE(editor->defaultParameters().isEmpty());
    EXPECT_FALSE(editor->needsWakeUpByDefault());
    EXPECT_FALSE(editor->needsStartupByDefault());
    EXPECT_EQ(editor->timeOut(), -180);
    // No interface file named: nothing is loaded and there is no setup view.
    editor->loadNib();
    EXPECT_EQ(editor->setupView(), nullptr);
}

TEST(TLPrefPanePlugIn, TheEditorReadsThePowerFlagsAsNonZeroAndTheDaemonAsExactlyOne)
{
    std::unique_ptr<TLPrefPanePlugIn> editor = completeEditor();
    std::unique_ptr<TLDaemonPlugIn> daemon = TLPlugInLoader::daemonPlugIn(plugInBundle("Complete"), true);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(daemon, nullptr);
    // A value of 2 separates the two readers: the editor takes any non-zero value as set, while
    // the daemon takes only exactly 1.
    const QVariantMap two{{QStringLiteral("Needs Wake Up"), 2}, {QStringLiteral("Needs Startup"), 2}};
    editor->setParameters(two);
    daemon->setParameters(two);
    EXPECT_TRUE(editor->needsWakeUp());
    EXPECT_TRUE(editor->needsStartup());
    EXPECT_FALSE(daemon->needsWakeUp());
    EXPECT_FALSE(daemon->needsStartup());

    // What the editor writes, both sides read alike.
    editor->setNeedsWakeUp(true);
    editor->setNeedsStartup(false);
    // The editor's own map is handed to the daemon; it stores real booleans (see below), which the
    // daemon reads as 1.
    daemon->setParameters(*editor->parameters());
    EXPECT_TRUE(daemon->needsWakeUp());
    EXPECT_FALSE(daemon->needsStartup());
    EXPECT_EQ(editor->parameters()->value(QStringLiteral("Needs Wake Up")), QVariant(true));

    // An entry without parameters keeps what the check box says.
    editor->setParameters(std::nullopt);
    editor->setNeedsStartup(true);
    ASSERT_NE(editor->parameters(), nullptr);
    EXPECT_TRUE(editor->needsStartup());
}

TEST(TLPrefPanePlugIn, LoadNibConnectsTheOutletsAndActionsOfTheInterfaceFile)
{
    std::unique_ptr<TLPrefPanePlugIn> editor = completeEditor();
    ASSERT_NE(editor, nullptr);
    editor->loadNib();
    QPointer<QWidget> view = editor->setupView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("setupView"));
    // Outlets are reached as Qt properties holding pointers; a check box whose window is the setup
    // view was placed inside the loaded interface.
    auto *wakeBox = editor->property("wakeBox").value<QCheckBox *>();
    ASSERT_NE(wakeBox, nullptr);
    EXPECT_EQ(wakeBox->window(), view.data());

    auto *reset = view->findChild<QPushButton *>(QStringLiteral("resetButton"));
    ASSERT_NE(reset, nullptr);
    // Two clicks giving a count of 2 shows the reset action is connected exactly once.
    reset->click();
    reset->click();
    EXPECT_EQ(editor->property("resets").toInt(), 2);

    // The interface lives as long as its owner.
    editor.reset();
    // A QPointer becomes null when its widget is deleted, so this proves the editor destroyed the
    // view.
    EXPECT_TRUE(view.isNull());
}

TEST(TLPrefPanePlugIn, TheAgentSideLoadsItsInterfaceOnTheMainThreadFromAWorker)
{
    std::shared_ptr<TLUserAgentPlugIn> agent = TLPlugInLoader::userAgentPlugIn(plugInBundle("Complete"));
    ASSERT_NE(agent, nullptr);
    // loadNib runs on a worker thread while the test's main thread keeps serving events; the panel
    // must still end up living on the main thread.
    std::unique_ptr<QThread> worker(QThread::create([&] { agent->loadNib(); }));
    worker->start();
    // Polling with processEvents instead of blocking on the thread lets the main thread run
    // anything the worker posts to it before the worker can finish.
    while (!worker->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    auto *panel = agent->property("panel").value<QObject *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->thread(), QCoreApplication::instance()->thread());
}

// Widgets need a QApplication, which the shared test main does not make.
int main(int argc, char **argv)
{
    // Fixes the locale and selects the offscreen platform, so widgets can be created without a
    // display.
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    // Created after InitGoogleTest, which has already removed the flags it recognised from argc
    // and argv.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
