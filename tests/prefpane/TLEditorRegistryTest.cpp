/*
 * Checks TLEditorRegistry as loaded from the staged pane bundle's built-in plug-ins folder, with a
 * fresh registry that each test's SetUp fills. The tests cover lookup by identifier and by display
 * name, the split of names into base and other actions, and resetting every editor's parameters at
 * once. They also check that reloading from an empty folder leaves nothing behind. Unknown
 * identifiers and names give empty results rather than failures.
 */
#include "TLEditorRegistry.h"
#include "TLPaneBundle.h"
#include "TLScheduleList.h"
#include "plugins/TLPlugInProtocol.h"
#include "plugins/TLPrefPanePlugInProtocol.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The registry over the pane's own plug-ins folder, as the staged pane bundle holds it.
namespace {

// Expected first in registeredIdentifiers; the comparison below is order-sensitive, so the
// registry's ordering is part of what is tested.
const QString Haltwise = u"com.tarnoly.plugin.Haltwise"_s;

class TLEditorRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp stops gtest before the test body, so no test runs on an empty
        // registry.
        ASSERT_FALSE(TLPaneBundle::builtInPlugInsPath().isEmpty()) << "the pane bundle is not staged";
        registry.loadModules(TLPaneBundle::builtInPlugInsPath());
    }

    // gtest builds a new fixture for each test, so every test starts from its own freshly loaded
    // registry.
    TLEditorRegistry registry;
};

} // namespace

TEST_F(TLEditorRegistryTest, RegistersEveryBuiltInEditorUnderItsIdentifierAndDisplayName)
{
    EXPECT_EQ(registry.registeredIdentifiers(),
              (QStringList{Haltwise, TLScheduleList::sleepPlugIn, TLScheduleList::wakeUpPlugIn}));
    // The action menu: the base actions first, then the others.
    EXPECT_EQ(registry.pluginNames(true), (QStringList{u"Sleep"_s, u"Wake up"_s}));
    // Everything that is neither Sleep nor Wake up; only one such editor exists in the bundle.
    const QStringList others = registry.pluginNames(false);
    ASSERT_EQ(others.size(), 1);
    for (const QString &identifier : registry.registeredIdentifiers()) {
        const std::optional<TLEditorRegistry::Editor> editor = registry.editorForIdentifier(identifier);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->plugIn->pluginIdentifier(), identifier);
        const std::optional<TLEditorRegistry::Editor> named =
            registry.editorNamed(editor->prefPane->pluginName());
        ASSERT_TRUE(named);
        // The display name must lead back to the very object found by identifier, so names and
        // identifiers map to the same editor.
        EXPECT_EQ(named->object, editor->object);
        EXPECT_TRUE(registry.hasAction(identifier));
        EXPECT_EQ(registry.defaultParametersFor(identifier), editor->prefPane->defaultParameters());
    }
    EXPECT_FALSE(registry.editorForIdentifier(u"com.tarnoly.plugin.Missing"_s));
    EXPECT_FALSE(registry.editorNamed(u"Missing"_s));
    EXPECT_FALSE(registry.hasAction(u"com.tarnoly.plugin.Missing"_s));
    EXPECT_EQ(registry.defaultParametersFor(u"com.tarnoly.plugin.Missing"_s), std::nullopt);
}

TEST_F(TLEditorRegistryTest, EditorsGoBackToTheirDefaultsOrToNoParametersTogether)
{
    // With true, each editor takes its pane's defaults; with false, each one's parameters become
    // null, as the second loop checks.
    registry.setParametersOfEveryEditor(true);
    for (const QString &identifier : registry.registeredIdentifiers()) {
        const TLEditorRegistry::Editor editor = *registry.editorForIdentifier(identifier);
        ASSERT_NE(editor.plugIn->parameters(), nullptr) << identifier.toStdString();
        EXPECT_EQ(*editor.plugIn->parameters(), editor.prefPane->defaultParameters());
    }
    registry.setParametersOfEveryEditor(false);
    for (const QString &identifier : registry.registeredIdentifiers())
        EXPECT_EQ(registry.editorForIdentifier(identifier)->plugIn->parameters(), nullptr)
            << identifier.toStdString();
}

TEST_F(TLEditorRegistryTest, ReloadingFromAnotherFolderReplacesTheRegistry)
{
    QTemporaryDir empty;
    // Loading replaces the earlier modules rather than adding to them, so an empty folder empties
    // every lookup.
    registry.loadModules(empty.path());
    EXPECT_TRUE(registry.registeredIdentifiers().isEmpty());
    EXPECT_TRUE(registry.pluginNames(true).isEmpty());
    EXPECT_FALSE(registry.editorNamed(u"Sleep"_s));
}
