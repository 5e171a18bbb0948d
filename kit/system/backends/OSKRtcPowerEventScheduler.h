#pragma once

#include "system/backends/OSKPowerEventScheduler.h"
#include "system/backends/OSKWakeAlarmTimer.h"

#include <QVariantList>

#include <memory>
#include <optional>

// The scheduled events kept as a property list under the install root, and the RTC's wake alarm (its
// sysfs "wakealarm" under the root) set to the earliest of them. Given an alarm timer, it also holds
// that timer at the earliest wake event, which no other program's use of the sysfs slot can cancel.
//
// Every change reads, changes and writes the table, then sets the alarm, all under an exclusive flock()
// on the file named like the table with ".lock" appended: the table is shared by every program that
// schedules through it. The table itself is replaced by a rename, so a mere reader needs no lock.
class OSKRtcPowerEventScheduler : public OSKPowerEventScheduler
{
public:
    // An alarm timer should only be given for the real root: it wakes the real machine.
    explicit OSKRtcPowerEventScheduler(std::unique_ptr<OSKWakeAlarmTimer> alarmTimer = nullptr);

    static QString tablePath();
    static QString lockPath();

    OSKScheduleResult replaceEvents(const OSKPowerEventMatcher &removed,
                                    const QList<OSKScheduledPowerEvent> &additions) override;
    bool cancelEvent(const OSKScheduledPowerEvent &event) override;
    QList<OSKScheduledPowerEvent> scheduledEvents() const override;
    bool armAlarm() override;

    const OSKWakeAlarmTimer *alarmTimer() const { return _alarmTimer.get(); }

private:
    // The events still ahead, or nothing when the table could not be read; see the source for when a
    // table is set aside.
    enum class Purpose { Reading, Changing };
    std::optional<QList<OSKScheduledPowerEvent>> readTable(Purpose purpose) const;
    bool writeTable(const QList<OSKScheduledPowerEvent> &events) const;
    // Sets the alarm and the alarm timer to the events; the caller holds the lock.
    bool armAlarmFor(const QList<OSKScheduledPowerEvent> &events);
    bool writeWakeAlarm(const std::optional<QDateTime> &date) const;
    void holdAlarmTimer(const QList<OSKScheduledPowerEvent> &events);

    std::unique_ptr<OSKWakeAlarmTimer> _alarmTimer;
};
