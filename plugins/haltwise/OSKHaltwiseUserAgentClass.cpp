#include "OSKHaltwiseUserAgentClass.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"
#include "plugins/TLPlugInClass.h"
#include "system/OSKLog.h"
#include "system/OSKPeerText.h"
#include "system/OSKScript.h"
#include "system/OSKSessionApplicationFinder.h"

#include <csignal>

TL_REGISTER_PLUGIN_CLASS(OSKHaltwiseUserAgentClass)

void OSKHaltwiseUserAgentClass::actInUserAgent()
{
    const QVariantList list = parameterValue(TLScheduleKeys::applicationsToQuit).toList();
    const OSKSessionApplicationFinder finder;
    for (const QVariant &item : list) {
        const QVariantMap entry = item.toMap();
        const QString name = entry.value(TLScheduleKeys::applicationName).toString();
        const bool kill = OSKValueReader::isNonZero(entry.value(TLScheduleKeys::kill));
        // Asked anew for each entry: an earlier entry may have ended this one's application.
        const std::optional<OSKProcessHandle> application = finder.find(name);
        if (!application) {
            // Said, so that an entry that never matches is not taken for one that was carried out.
            OSKLog("No running application matches %@", OSKPeerText(name));
            continue;
        }
        const qint64 pid = application->pid();
        if (kill && pid > 1) {
            OSKLog("Kill de l'application %@ (%d)", name, pid);
            // Through the handle: a process that ended since it was chosen is not replaced by its pid's
            // next owner.
            application->sendSignal(SIGTERM);
        } else {
            OSKLog("Quit de l'application %@", name);
            OSKScript::quitApplication(name, *application);
        }
    }
    TLUserAgentPlugIn::actInUserAgent();
}

bool OSKHaltwiseUserAgentClass::userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &,
                                                                              const OSKUserNotification &)
{
    // The warning's one button is Cancel: a click on it must drop the occurrence, not only the warning,
    // and the warning goes too (not every server closes a notification whose action was invoked).
    cancelEvent();
    stopAnticipation();
    return true;
}

QStringList OSKHaltwiseUserAgentClass::warningDetails() const
{
    QStringList names;
    for (const QVariant &item : parameterValue(TLScheduleKeys::applicationsToQuit).toList()) {
        const QString name = item.toMap().value(TLScheduleKeys::applicationName).toString();
        if (!name.isEmpty())
            names << name;
    }
    if (names.isEmpty())
        return {};
    const OSKBundle *own = bundle();
    const QString format = own ? own->localizedString(applicationsToQuitKey) : applicationsToQuitKey;
    return {OSKFormat(format, {names.join(QStringLiteral(", "))})};
}
