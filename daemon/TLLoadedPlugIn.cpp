/*
 * Opens the bundle at the path once and looks up its daemon-side class only if it opened.
 */
#include "TLLoadedPlugIn.h"

#include "foundation/OSKBundle.h"
#include "plugins/TLPlugInLoader.h"

TLLoadedPlugIn TLLoadedPlugIn::atPath(const QString &path)
{
    OSKBundle *bundle = OSKBundle::bundleWithPath(path);
    return {path, bundle, bundle ? TLPlugInLoader::sideClass(bundle, TLPlugInSide::Daemon) : nullptr};
}
