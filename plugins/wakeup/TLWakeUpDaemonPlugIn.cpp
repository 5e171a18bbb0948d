/*
 * Registers the wake action's daemon side, which needs a wake event unless the entry's flag reads
 * 0, keeps the action in the daemon and posts the activity key there.
 */
#include "TLWakeUpDaemonPlugIn.h"

#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"
#include "plugins/TLPlugInClass.h"
#include "system/OSKKeyManager.h"
#include "system/OSKPowerManager.h"

TL_REGISTER_PLUGIN_CLASS(TLWakeUpDaemonPlugIn)

bool TLWakeUpDaemonPlugIn::needsWakeUp() const
{
    const QVariantMap *own = parameters();
    // An entry without parameters, or without the flag, still wakes the machine: a missing flag
    // counts as yes.
    if (!own || !own->contains(TLScheduleKeys::needsWakeUp))
        return true;
    return OSKValueReader::isNonZero(own->value(TLScheduleKeys::needsWakeUp));
}

bool TLWakeUpDaemonPlugIn::actInUserAgentNow()
{
    return false;
}

void TLWakeUpDaemonPlugIn::actInDaemon()
{
    // The key manager logs why a key could not be posted.
    OSKKeyManager::postAuxKey(OSKPowerManager::wakeActivityKey);
}
