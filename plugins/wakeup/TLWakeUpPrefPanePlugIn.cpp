/*
 * Registers the wake action's editor as a base action whose wake-up flag always reads on and is
 * always stored on. Its defaults ask for a wake-up but no start-up or warning, and its action
 * string mentions starting up only when needsStartup is set.
 */
#include "TLWakeUpPrefPanePlugIn.h"

#include "foundation/OSKBundle.h"
#include "foundation/TLScheduleKeys.h"
#include "plugins/TLPlugInClass.h"

TL_REGISTER_PLUGIN_CLASS(TLWakeUpPrefPanePlugIn)

bool TLWakeUpPrefPanePlugIn::isBaseModule() const
{
    return true;
}

bool TLWakeUpPrefPanePlugIn::needsWakeUp() const
{
    return true;
}

void TLWakeUpPrefPanePlugIn::setNeedsWakeUp(bool)
{
    // Stored as on even for an entry saved without the flag, so that the daemon wakes the machine for it.
    TLPrefPanePlugIn::setNeedsWakeUp(true);
}

bool TLWakeUpPrefPanePlugIn::needsWakeUpByDefault() const
{
    return true;
}

QVariantMap TLWakeUpPrefPanePlugIn::defaultParameters() const
{
    return {{TLScheduleKeys::needsWakeUp, QVariant::fromValue<qint64>(1)},
            {TLScheduleKeys::needsStartup, QVariant::fromValue<qint64>(0)},
            {TLScheduleKeys::alert, QVariant::fromValue<qint64>(0)}};
}

QString TLWakeUpPrefPanePlugIn::actionString() const
{
    const OSKBundle *own = bundle();
    // With needsStartup set, the key is "Start up or wake the computer", otherwise "Wake the
    // computer"; either is localized through the bundle when there is one.
    const QString key = needsStartup() ? QStringLiteral("Start up or wake the computer")
                                       : QStringLiteral("Wake the computer");
    return own ? own->localizedString(key) : key;
}
