/*
 * Holds the one process-wide interface loader in an atomic pointer, which each registration
 * replaces.
 */
#include "foundation/OSKInterfaceLoader.h"

#include <atomic>

namespace {
std::atomic<OSKInterfaceLoader *> registered{nullptr};
}

void OSKInterfaceLoader::registerLoader(OSKInterfaceLoader *loader)
{
    registered.store(loader);
}

OSKInterfaceLoader *OSKInterfaceLoader::registeredLoader()
{
    return registered.load();
}
