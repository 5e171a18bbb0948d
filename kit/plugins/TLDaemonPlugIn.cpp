/*
 * Implements the daemon side's defaults: a 5-second lateness limit, an empty root action, the two
 * power flags and the two requests relayed to the agent of the logged-in user. Both requests carry
 * the occurrence's date, bundle path and parameters under a fixed tag, and send nothing when the
 * date or bundle is missing.
 */
#include "plugins/TLDaemonPlugIn.h"

#include "foundation/OSKValueReader.h"
#include "foundation/TLNotificationNames.h"
#include "foundation/TLScheduleKeys.h"
#include "ipc/TLCommunicationCenter.h"
#include "system/OSKLog.h"
#include "system/OSKSystemInfo.h"

qint32 TLDaemonPlugIn::timeOut() const
{
    // Narrower than the base's -180: a daemon occurrence more than 5 seconds late is dropped.
    return -5;
}

void TLDaemonPlugIn::actInDaemon() {}

bool TLDaemonPlugIn::postToConsoleUserAgent(const QString &name) const
{
    // No date or bundle means no request: the agent could not tell which occurrence is meant.
    const std::optional<QVariantMap> info = occurrenceInfo(true);
    if (!info)
        return false;
    const OSKNotification request(name, TLNotificationNames::userAgentTag, *info);
    return TLCommunicationCenter::sharedInstance().postNotificationToAgentOfUser(
        request, OSKSystemInfo::loggedInUserID());
}

bool TLDaemonPlugIn::actInUserAgentNow()
{
    return postToConsoleUserAgent(TLNotificationNames::userAgentMustActEvent);
}

bool TLDaemonPlugIn::anticipateInUserAgentNow()
{
    if (postToConsoleUserAgent(TLNotificationNames::userAgentMustAnticipateEvent))
        return true;
    OSKLog("anticipateInUserAgentNow impossible");
    return false;
}

bool TLDaemonPlugIn::needsWakeUp() const
{
    // A missing key or dictionary gives an invalid value, which is not 1.
    return OSKValueReader::isExactlyOne(parameterValue(TLScheduleKeys::needsWakeUp));
}

bool TLDaemonPlugIn::needsStartup() const
{
    return OSKValueReader::isExactlyOne(parameterValue(TLScheduleKeys::needsStartup));
}
