/*
 * Registers the sleep action's editor as a base action whose defaults ask for no wake-up, no
 * start-up and no warning, and names the action with a localized string.
 */
#include "TLSleepPrefPanePlugIn.h"

#include "foundation/OSKBundle.h"
#include "foundation/TLScheduleKeys.h"
#include "plugins/TLPlugInClass.h"

TL_REGISTER_PLUGIN_CLASS(TLSleepPrefPanePlugIn)

bool TLSleepPrefPanePlugIn::isBaseModule() const
{
    return true;
}

QVariantMap TLSleepPrefPanePlugIn::defaultParameters() const
{
    // No warning: sleep has no agent side that could show one.
    return {{TLScheduleKeys::needsWakeUp, QVariant::fromValue<qint64>(0)},
            {TLScheduleKeys::needsStartup, QVariant::fromValue<qint64>(0)},
            {TLScheduleKeys::alert, QVariant::fromValue<qint64>(0)}};
}

QString TLSleepPrefPanePlugIn::actionString() const
{
    const OSKBundle *own = bundle();
    // The string is localized when the plug-in has a bundle; otherwise the English key is shown as
    // it is.
    const QString key = QStringLiteral("Put the computer to sleep");
    return own ? own->localizedString(key) : key;
}
