#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// One scheduled power event as the platform's table keeps it.
struct OSKScheduledPowerEvent
{
    QString scheduledBy;
    QString eventType;
    QDateTime time;

    bool operator==(const OSKScheduledPowerEvent &other) const = default;
};

// What one change to the table came to.
struct OSKScheduleResult
{
    // For each event given, whether the table now holds it.
    QList<bool> kept;
    // Whether the alarm was set to the table as it now is; false when nothing was kept.
    bool alarmSet = false;
};

// The machine's table of scheduled wake and power-on events, shared by every program that schedules
// through it, and the alarm that makes the machine wake or start for the earliest of them.
class OSKPowerEventScheduler
{
public:
    static inline const QString wakeEventType = QStringLiteral("wake");
    static inline const QString powerOnEventType = QStringLiteral("poweron");

    virtual ~OSKPowerEventScheduler() = default;

    // Adds many events (an equal one already there is not replaced) with one change to the table and
    // one alarm setting: a daemon programs thousands at every schedule application. An event is kept
    // once the table holds it, whether or not the alarm could be set after the change.
    virtual OSKScheduleResult scheduleEvents(const QList<OSKScheduledPowerEvent> &events) = 0;
    // scheduleEvents for one event: whether the table now holds it.
    bool scheduleEvent(const OSKScheduledPowerEvent &event);
    // Removes one event equal to this one; false when none was there or the change could not be kept.
    virtual bool cancelEvent(const OSKScheduledPowerEvent &event) = 0;
    // Removes every event the predicate names, with one change; how many were removed.
    virtual qsizetype cancelEvents(const std::function<bool(const OSKScheduledPowerEvent &)> &matches);
    // Every event still ahead, in the order they were scheduled.
    virtual QList<OSKScheduledPowerEvent> scheduledEvents() const = 0;
    // Sets the alarm to the earliest event ahead, or clears it when there is none. Done after every
    // change, and by the power manager before sleep, before power-off and after wake.
    virtual bool armAlarm() = 0;
};
