/*
 * Keeps the loaded editor plug-ins, each as one owned object reached through two interfaces, keyed
 * by identifier in a std::map and by display name in a QMap that points back to the identifier.
 * loadModules fills both maps; lookups by name go through editorForIdentifier, which casts the
 * stored object again on each call. unloadModules asks each editor class in the folders to end its
 * class-wide state before the objects are destroyed.
 */
#include "TLEditorRegistry.h"

#include "foundation/OSKBundle.h"
#include "plugins/TLPlugInLoader.h"
#include "plugins/TLPlugInProtocol.h"
#include "plugins/TLPrefPanePlugInProtocol.h"

TLEditorRegistry::TLEditorRegistry() = default;
TLEditorRegistry::~TLEditorRegistry() = default;

void TLEditorRegistry::loadModules(const QString &folder)
{
    // Both maps are emptied first, so a second load replaces rather than adds, and the old editors
    // are destroyed here.
    _plugins.clear();
    _pluginNames.clear();
    for (TLPlugInLoader::LoadedPlugIn &loaded :
         TLPlugInLoader::loadPlugInsInFolder(folder, TLPlugInSide::Editor)) {
        auto *prefPane = dynamic_cast<TLPrefPanePlugInProtocol *>(loaded.instance.get());
        auto *plugIn = dynamic_cast<TLPlugInProtocol *>(loaded.instance.get());
        // An object must answer to both interfaces; a later plug-in with an identifier already
        // kept is dropped, so the first one found wins.
        if (!prefPane || !plugIn || _plugins.count(loaded.identifier))
            continue;
        const QString name = prefPane->pluginName();
        // Only a null name leaves the plug-in out; an empty but non-null name is kept.
        if (name.isNull())
            continue;
        // A duplicate display name overwrites the earlier pair, so editorNamed finds the later
        // plug-in while both stay reachable by identifier.
        _pluginNames.insert(name, loaded.identifier);
        _plugins[loaded.identifier] = std::move(loaded.instance);
        prefPane->loadNib();
    }
}

void TLEditorRegistry::unloadModules(const QStringList &folders)
{
    for (const QString &folder : folders) {
        for (const QString &path : OSKBundle::pathsForResourcesOfType(QStringLiteral("tlplugin"), folder)) {
            OSKBundle *bundle = OSKBundle::bundleWithPath(path);
            const OSKClass *editorClass = TLPlugInLoader::sideClass(bundle, TLPlugInSide::Editor);
            if (editorClass && TLPlugInLoader::conformsToSideProtocol(*editorClass, TLPlugInSide::Editor))
                editorClass->terminateClass();
        }
    }
    _plugins.clear();
    _pluginNames.clear();
}

std::optional<TLEditorRegistry::Editor> TLEditorRegistry::editorForIdentifier(const QString &identifier) const
{
    const auto found = _plugins.find(identifier);
    if (found == _plugins.end())
        return std::nullopt;
    QObject *object = found->second.get();
    return Editor{object, dynamic_cast<TLPlugInProtocol *>(object),
                  dynamic_cast<TLPrefPanePlugInProtocol *>(object)};
}

std::optional<TLEditorRegistry::Editor> TLEditorRegistry::editorNamed(const QString &name) const
{
    const auto found = _pluginNames.constFind(name);
    return found == _pluginNames.cend() ? std::nullopt : editorForIdentifier(*found);
}

QStringList TLEditorRegistry::registeredIdentifiers() const
{
    QStringList identifiers;
    for (const auto &entry : _plugins)
        identifiers << entry.first;
    return identifiers;
}

QStringList TLEditorRegistry::pluginNames(bool baseModules) const
{
    QStringList names;
    for (const auto &[identifier, object] : _plugins) {
        // Every stored object passed both casts in loadModules, the only place that fills the map,
        // so this cast finds the pref-pane face.
        const auto *prefPane = dynamic_cast<const TLPrefPanePlugInProtocol *>(object.get());
        if (prefPane->isBaseModule() == baseModules)
            names << prefPane->pluginName();
    }
    return names;
}

void TLEditorRegistry::setParametersOfEveryEditor(bool defaults)
{
    for (const auto &[identifier, object] : _plugins) {
        const auto *prefPane = dynamic_cast<const TLPrefPanePlugInProtocol *>(object.get());
        dynamic_cast<TLPlugInProtocol *>(object.get())
            ->setParameters(defaults ? std::optional(prefPane->defaultParameters()) : std::nullopt);
    }
}

bool TLEditorRegistry::hasAction(const QString &identifier) const
{
    return _plugins.count(identifier) != 0;
}

std::optional<QVariantMap> TLEditorRegistry::defaultParametersFor(const QString &identifier) const
{
    const std::optional<Editor> editor = editorForIdentifier(identifier);
    if (!editor)
        return std::nullopt;
    return editor->prefPane->defaultParameters();
}
