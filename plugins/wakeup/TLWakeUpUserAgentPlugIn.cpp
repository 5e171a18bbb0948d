#include "TLWakeUpUserAgentPlugIn.h"

#include "plugins/TLPlugInClass.h"

TL_REGISTER_PLUGIN_CLASS(TLWakeUpUserAgentPlugIn)

void TLWakeUpUserAgentPlugIn::actInUserAgent()
{
    actInDaemonNow();
}

bool TLWakeUpUserAgentPlugIn::userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &,
                                                                            const OSKUserNotification &)
{
    // The warning's one button is Cancel: a click on it must drop the occurrence, not only the warning,
    // and the warning goes too (not every server closes a notification whose action was invoked).
    cancelEvent();
    stopAnticipation();
    return true;
}
