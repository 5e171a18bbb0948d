#pragma once

#include "system/backends/OSKPowerEventScheduler.h"
#include "system/backends/OSKWakeAlarmTimer.h"

#include <QVariantList>

#include <memory>
#include <optional>

// The scheduled events kept as a property list under the install root, and the RTC's wake alarm (its
// sysfs "wakealarm" under the root) set to the earliest of them. Given an alarm timer, it also holds
// that timer at the earliest wake event, which no other program's use of the sysfs slot can cancel.
class OSKRtcPowerEventScheduler : public OSKPowerEventScheduler
{
public:
    // An alarm timer should only be given for the real root: it wakes the real machine.
    explicit OSKRtcPowerEventScheduler(std::unique_ptr<OSKWakeAlarmTimer> alarmTimer = nullptr);

    bool scheduleEvent(const OSKScheduledPowerEvent &event) override;
    bool cancelEvent(const OSKScheduledPowerEvent &event) override;
    QList<bool> scheduleEvents(const QList<OSKScheduledPowerEvent> &events) override;
    qsizetype cancelEvents(const std::function<bool(const OSKScheduledPowerEvent &)> &matches) override;
    QList<OSKScheduledPowerEvent> scheduledEvents() const override;
    bool armAlarm() override;

    const OSKWakeAlarmTimer *alarmTimer() const { return _alarmTimer.get(); }

private:
    // The events still ahead; a table that exists but cannot be read is set aside first (see the source).
    QList<OSKScheduledPowerEvent> readTable() const;
    bool writeTable(const QList<OSKScheduledPowerEvent> &events) const;
    bool writeWakeAlarm(const std::optional<QDateTime> &date) const;
    void holdAlarmTimer(const QList<OSKScheduledPowerEvent> &events);

    std::unique_ptr<OSKWakeAlarmTimer> _alarmTimer;
};
