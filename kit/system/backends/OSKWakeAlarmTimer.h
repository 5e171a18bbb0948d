#pragma once

#include <QDateTime>

#include <optional>

// A CLOCK_REALTIME_ALARM timer held at one date. The kernel programs the RTC from such timers when the
// machine suspends, so a wake held here survives another program rewriting the RTC's one sysfs alarm.
// Creating one needs CAP_WAKE_ALARM and a kernel with alarm timers; without them it is not valid.
class OSKWakeAlarmTimer
{
public:
    OSKWakeAlarmTimer();
    ~OSKWakeAlarmTimer();
    OSKWakeAlarmTimer(const OSKWakeAlarmTimer &) = delete;
    OSKWakeAlarmTimer &operator=(const OSKWakeAlarmTimer &) = delete;

    bool isValid() const { return _fd >= 0; }
    // Why the timer could not be made (the kernel's error), for diagnostics.
    int creationError() const { return _creationError; }
    // Holds the timer at the date (a date already past expires at once); false when the kernel refuses.
    bool arm(const QDateTime &date);
    bool disarm();
    // The date it is held at, nothing when disarmed or expired.
    std::optional<QDateTime> armedDate() const;

private:
    int _fd = -1;
    int _creationError = 0;
};
