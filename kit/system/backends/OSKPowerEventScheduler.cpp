#include "system/backends/OSKPowerEventScheduler.h"

bool OSKPowerEventScheduler::scheduleEvent(const OSKScheduledPowerEvent &event)
{
    return scheduleEvents({event}).kept.value(0);
}

qsizetype
OSKPowerEventScheduler::cancelEvents(const std::function<bool(const OSKScheduledPowerEvent &)> &matches)
{
    qsizetype removed = 0;
    for (const OSKScheduledPowerEvent &event : scheduledEvents())
        if (matches(event) && cancelEvent(event))
            ++removed;
    return removed;
}
