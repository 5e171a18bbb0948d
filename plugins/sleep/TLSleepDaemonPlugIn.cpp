#include "TLSleepDaemonPlugIn.h"

#include "plugins/TLPlugInClass.h"
#include "system/OSKPowerManager.h"

TL_REGISTER_PLUGIN_CLASS(TLSleepDaemonPlugIn)

bool TLSleepDaemonPlugIn::actInUserAgentNow()
{
    return false;
}

void TLSleepDaemonPlugIn::actInDaemon()
{
    // The power manager logs the request and a refusal; there is nothing more to do either way.
    (void)OSKPowerManager::forceSleep();
}
