#include "system/backends/OSKPowerEventScheduler.h"

QList<bool> OSKPowerEventScheduler::scheduleEvents(const QList<OSKScheduledPowerEvent> &events)
{
    QList<bool> kept;
    kept.reserve(events.size());
    for (const OSKScheduledPowerEvent &event : events)
        kept.append(scheduleEvent(event));
    return kept;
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
