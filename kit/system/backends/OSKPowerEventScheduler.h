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
    // How many events the change took out of the table.
    qsizetype removed = 0;
};

using OSKPowerEventMatcher = std::function<bool(const OSKScheduledPowerEvent &)>;

// The machine's table of scheduled wake and power-on events, shared by every program that schedules
// through it, and the alarm that makes the machine wake or start for the earliest of them.
class OSKPowerEventScheduler
{
public:
    static inline const QString wakeEventType = QStringLiteral("wake");
    static inline const QString powerOnEventType = QStringLiteral("poweron");

    virtual ~OSKPowerEventScheduler() = default;

    // Takes out every event `removed` names (none when it is empty) and adds `additions` (an equal one
    // already there is not replaced), in one change to the table followed by one alarm setting: the
    // alarm never sees the table between the removal and the additions. A daemon replaces thousands at
    // every schedule application. An event is kept once the table holds it, whether or not the alarm
    // could be set after the change. A change that neither removes nor adds leaves table and alarm be.
    [[nodiscard]] virtual OSKScheduleResult replaceEvents(const OSKPowerEventMatcher &removed,
                                                          const QList<OSKScheduledPowerEvent> &additions) = 0;
    // replaceEvents without removal.
    [[nodiscard]] OSKScheduleResult scheduleEvents(const QList<OSKScheduledPowerEvent> &events);
    // scheduleEvents for one event: whether the table now holds it.
    [[nodiscard]] bool scheduleEvent(const OSKScheduledPowerEvent &event);
    // Removes one event equal to this one; false when none was there or the change could not be kept.
    [[nodiscard]] virtual bool cancelEvent(const OSKScheduledPowerEvent &event) = 0;
    // replaceEvents without additions; how many were removed.
    qsizetype cancelEvents(const OSKPowerEventMatcher &matches);
    // Every event still ahead, in the order they were scheduled.
    virtual QList<OSKScheduledPowerEvent> scheduledEvents() const = 0;
    // Sets the alarm to the earliest event ahead, or clears it when there is none. Done after every
    // change, and by the power manager before sleep, before power-off and after wake.
    [[nodiscard]] virtual bool armAlarm() = 0;
};
