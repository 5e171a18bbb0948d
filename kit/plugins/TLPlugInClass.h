#pragma once

#include "foundation/OSKClassRegistry.h"
#include "plugins/TLDaemonPlugInProtocol.h"
#include "plugins/TLPlugInProtocol.h"
#include "plugins/TLPrefPanePlugInProtocol.h"
#include "plugins/TLUserAgentControllerPlugInProtocol.h"

#include <optional>
#include <type_traits>
#include <typeindex>

class TLPlugIn;
class TLDaemonPlugIn;
class TLUserAgentPlugIn;
class TLPrefPanePlugIn;

// What a plug-in class derives from and conforms to, recorded when its code object registers it, so
// that loaders can check a class before they initialise it or make an instance of it.
struct TLPlugInClassTraits
{
    bool conformsToPlugInProtocol = false;
    bool conformsToDaemonProtocol = false;
    bool conformsToUserAgentProtocol = false;
    bool conformsToPrefPaneProtocol = false;
    bool derivesFromPlugIn = false;
    bool derivesFromDaemonPlugIn = false;
    bool derivesFromUserAgentPlugIn = false;
    bool derivesFromPrefPanePlugIn = false;
};

class TLPlugInClass
{
public:
    template<typename T> static bool registerTraits();
    // Nothing for a class registered without TL_REGISTER_PLUGIN_CLASS: it is no plug-in class.
    static std::optional<TLPlugInClassTraits> traitsOf(const OSKClass &pluginClass);

private:
    static bool add(std::type_index type, const TLPlugInClassTraits &traits);
};

template<typename T> bool TLPlugInClass::registerTraits()
{
    // A base that the class does not derive from may be incomplete here, which std::is_base_of allows.
    TLPlugInClassTraits traits;
    traits.conformsToPlugInProtocol = std::is_base_of_v<TLPlugInProtocol, T>;
    traits.conformsToDaemonProtocol = std::is_base_of_v<TLDaemonPlugInProtocol, T>;
    traits.conformsToUserAgentProtocol = std::is_base_of_v<TLUserAgentControllerPlugInProtocol, T>;
    traits.conformsToPrefPaneProtocol = std::is_base_of_v<TLPrefPanePlugInProtocol, T>;
    traits.derivesFromPlugIn = std::is_base_of_v<TLPlugIn, T>;
    traits.derivesFromDaemonPlugIn = std::is_base_of_v<TLDaemonPlugIn, T>;
    traits.derivesFromUserAgentPlugIn = std::is_base_of_v<TLUserAgentPlugIn, T>;
    traits.derivesFromPrefPanePlugIn = std::is_base_of_v<TLPrefPanePlugIn, T>;
    return add(std::type_index(typeid(T)), traits);
}

// Registers a plug-in class (a default-constructible QObject) by its name, as OSK_REGISTER_CLASS does,
// with what it derives from. Every class that a bundle's Info.plist names must be registered this way.
#define TL_REGISTER_PLUGIN_CLASS(ClassName)                                                                  \
    OSK_REGISTER_CLASS(ClassName)                                                                            \
    namespace {                                                                                              \
    const bool _tlPlugInTraits##ClassName = TLPlugInClass::registerTraits<ClassName>();                      \
    }
