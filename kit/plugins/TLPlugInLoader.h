#pragma once

#include "plugins/TLPlugInClass.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class OSKBundle;
class TLDaemonPlugIn;
class TLUserAgentPlugIn;

// The three sides of a plug-in, one per process.
enum class TLPlugInSide { Daemon, UserAgent, Editor };

// The rules by which the daemon, the agent and the pane take their side's class from a plug-in bundle.
// The daemon and agent sides map only the bundle's main code object, which links the Kit's core alone;
// only the editor side maps the editor object and with it the widget toolkit.
class TLPlugInLoader
{
public:
    // A bundle that passed the folder rules, with the instance made to ask its identifier.
    struct LoadedPlugIn
    {
        QString identifier;
        OSKBundle *bundle = nullptr;
        const OSKClass *pluginClass = nullptr;
        std::unique_ptr<QObject> instance;
    };

    // "TLDaemonClass", "TLUserAgentClass" or "TLEditClass".
    static QString classKey(TLPlugInSide side);

    // Loads the bundle's code for the side and gives the class its Info.plist names for the side;
    // nothing when the code does not load, the key is missing or the bundle defines no such class.
    static const OSKClass *sideClass(OSKBundle *bundle, TLPlugInSide side);
    // Whether the class adopts the side's protocol (every class derived from the side's base does).
    static bool conformsToSideProtocol(const OSKClass &pluginClass, TLPlugInSide side);
    // Whether the class is the side's base class or derives from it.
    static bool derivesFromSideBaseClass(const OSKClass &pluginClass, TLPlugInSide side);

    // The daemon's and the pane's rule for a plug-ins folder: every "*.tlplugin" directly inside it, in
    // name order, whose side class conforms to the side's protocol and whose initializeClass answers
    // YES; one instance is made to ask the identifier. The first bundle found for an identifier wins;
    // a bundle without identifier is skipped. Nothing is logged for a skipped bundle.
    static std::vector<LoadedPlugIn> loadPlugInsInFolder(const QString &folder, TLPlugInSide side);

    // An instance of the bundle's daemon-side class when it derives from TLDaemonPlugIn; initializeClass
    // is called first when asked, and its answer is not looked at.
    static std::unique_ptr<TLDaemonPlugIn> daemonPlugIn(OSKBundle *bundle, bool initializeClass);
    // The agent's rule: an instance of the agent-side class when it derives from TLUserAgentPlugIn,
    // after initializeClass (its answer is not looked at). Shared, because the notification delegate
    // keeps a share of it once it shows a warning.
    static std::shared_ptr<TLUserAgentPlugIn> userAgentPlugIn(OSKBundle *bundle);

    // An instance of the class, when it is a T; nothing otherwise.
    template<typename T> static std::unique_ptr<T> create(const OSKClass &pluginClass);
};

template<typename T> std::unique_ptr<T> TLPlugInLoader::create(const OSKClass &pluginClass)
{
    std::unique_ptr<QObject> object(pluginClass.create ? pluginClass.create() : nullptr);
    T *typed = dynamic_cast<T *>(object.get());
    if (!typed)
        return nullptr;
    (void)object.release(); // owned by `typed` from here on
    return std::unique_ptr<T>(typed);
}
