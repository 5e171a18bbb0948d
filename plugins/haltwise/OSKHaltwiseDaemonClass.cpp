/*
 * Registers the daemon side of the quit-applications action under its class.
 */
#include "OSKHaltwiseDaemonClass.h"

#include "plugins/TLPlugInClass.h"

TL_REGISTER_PLUGIN_CLASS(OSKHaltwiseDaemonClass)
