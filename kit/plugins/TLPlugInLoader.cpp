/*
 * Takes a side's class from a plug-in bundle in steps. It loads the code for the side and reads
 * the class name under the side's Info.plist key. It then checks the traits recorded for that
 * class and makes an instance. The folder loader filters on protocol conformance and
 * initializeClass, and keeps the first bundle for each identifier. The daemon and agent factories
 * instead demand derivation from the side's base class and cast the instance to it.
 */
#include "plugins/TLPlugInLoader.h"

#include "foundation/OSKBundle.h"
#include "plugins/TLDaemonPlugIn.h"
#include "plugins/TLUserAgentPlugIn.h"

#include <QSet>

QString TLPlugInLoader::classKey(TLPlugInSide side)
{
    switch (side) {
    case TLPlugInSide::Daemon:
        return QStringLiteral("TLDaemonClass");
    case TLPlugInSide::UserAgent:
        return QStringLiteral("TLUserAgentClass");
    case TLPlugInSide::Editor:
        return QStringLiteral("TLEditClass");
    }
    // Only for a value outside the three sides: an empty key names no class, so sideClass gives
    // nothing.
    return {};
}

const OSKClass *TLPlugInLoader::sideClass(OSKBundle *bundle, TLPlugInSide side)
{
    if (!bundle)
        return nullptr;
    // The editor side maps the editor code object; the daemon and agent sides map only the main
    // one.
    const bool loaded = (side == TLPlugInSide::Editor ? bundle->loadEditor() : bundle->load()).has_value();
    if (!loaded)
        return nullptr;
    const QString name = bundle->objectForInfoDictionaryKey(classKey(side)).toString();
    return name.isEmpty() ? nullptr : bundle->classNamed(name);
}

bool TLPlugInLoader::conformsToSideProtocol(const OSKClass &pluginClass, TLPlugInSide side)
{
    const std::optional<TLPlugInClassTraits> traits = TLPlugInClass::traitsOf(pluginClass);
    // A class registered without plug-in traits conforms to nothing and derives from nothing.
    if (!traits)
        return false;
    switch (side) {
    case TLPlugInSide::Daemon:
        return traits->conformsToDaemonProtocol;
    case TLPlugInSide::UserAgent:
        return traits->conformsToUserAgentProtocol;
    case TLPlugInSide::Editor:
        return traits->conformsToPrefPaneProtocol;
    }
    return false;
}

bool TLPlugInLoader::derivesFromSideBaseClass(const OSKClass &pluginClass, TLPlugInSide side)
{
    const std::optional<TLPlugInClassTraits> traits = TLPlugInClass::traitsOf(pluginClass);
    if (!traits)
        return false;
    switch (side) {
    case TLPlugInSide::Daemon:
        return traits->derivesFromDaemonPlugIn;
    case TLPlugInSide::UserAgent:
        return traits->derivesFromUserAgentPlugIn;
    case TLPlugInSide::Editor:
        return traits->derivesFromPrefPanePlugIn;
    }
    return false;
}

std::vector<TLPlugInLoader::LoadedPlugIn> TLPlugInLoader::loadPlugInsInFolder(const QString &folder,
                                                                              TLPlugInSide side)
{
    std::vector<LoadedPlugIn> loaded;
    QSet<QString> identifiers;
    for (const QString &path : OSKBundle::pathsForResourcesOfType(QStringLiteral("tlplugin"), folder)) {
        // A path that gives no bundle is passed on as null, and sideClass rejects it.
        OSKBundle *bundle = OSKBundle::bundleWithPath(path);
        const OSKClass *pluginClass = sideClass(bundle, side);
        // Short-circuit order: initializeClass runs only on a conforming class, and a false answer
        // skips the bundle.
        if (!pluginClass || !conformsToSideProtocol(*pluginClass, side) ||
            !pluginClass->initializeClass(bundle))
            continue;
        std::unique_ptr<QObject> instance(pluginClass->create());
        if (!instance)
            continue;
        // A class may conform to the side's protocol without deriving from TLPlugIn: its bundle names it.
        const auto *plugIn = dynamic_cast<const TLPlugInProtocol *>(instance.get());
        // A class outside TLPlugInProtocol is named by its bundle's identifier.
        const QString identifier = plugIn ? plugIn->pluginIdentifier() : bundle->bundleIdentifier();
        // A second bundle with a taken identifier is skipped; its instance is destroyed when
        // `instance` leaves scope.
        if (identifier.isEmpty() || identifiers.contains(identifier))
            continue;
        identifiers.insert(identifier);
        // The instance moves into the result and lives as long as the entry does.
        loaded.push_back(LoadedPlugIn{identifier, bundle, pluginClass, std::move(instance)});
    }
    return loaded;
}

std::unique_ptr<TLDaemonPlugIn> TLPlugInLoader::daemonPlugIn(OSKBundle *bundle, bool initializeClass)
{
    const OSKClass *pluginClass = sideClass(bundle, TLPlugInSide::Daemon);
    // Derivation, not mere conformance: the result must be a TLDaemonPlugIn.
    if (!pluginClass || !derivesFromSideBaseClass(*pluginClass, TLPlugInSide::Daemon))
        return nullptr;
    if (initializeClass)
        pluginClass->initializeClass(bundle);
    // Null when the class has no factory or its instance is no TLDaemonPlugIn.
    return create<TLDaemonPlugIn>(*pluginClass);
}

std::shared_ptr<TLUserAgentPlugIn> TLPlugInLoader::userAgentPlugIn(OSKBundle *bundle)
{
    const OSKClass *pluginClass = sideClass(bundle, TLPlugInSide::UserAgent);
    if (!pluginClass || !derivesFromSideBaseClass(*pluginClass, TLPlugInSide::UserAgent))
        return nullptr;
    pluginClass->initializeClass(bundle);
    // Shared from creation, so that the object's weak_from_this finds an owner when it later shows
    // a warning.
    return std::shared_ptr<TLUserAgentPlugIn>(create<TLUserAgentPlugIn>(*pluginClass));
}
