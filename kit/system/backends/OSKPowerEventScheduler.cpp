/*
 * Builds the convenience calls on replaceEvents: scheduling passes no matcher, and cancelling
 * passes no additions.
 */
#include "system/backends/OSKPowerEventScheduler.h"

OSKScheduleResult OSKPowerEventScheduler::scheduleEvents(const QList<OSKScheduledPowerEvent> &events)
{
    return replaceEvents({}, events);
}

bool OSKPowerEventScheduler::scheduleEvent(const OSKScheduledPowerEvent &event)
{
    return scheduleEvents({event}).kept.value(0);
}

qsizetype OSKPowerEventScheduler::cancelEvents(const OSKPowerEventMatcher &matches)
{
    // An empty matcher removes nothing, so no change is attempted.
    if (!matches)
        return 0;
    return replaceEvents(matches, {}).removed;
}
