#pragma once

#include <QDateTime>

#include <memory>
#include <optional>

#include <tl/expected.hpp>

// A CLOCK_REALTIME_ALARM timer held at one date. The kernel programs the RTC from such timers when the
// machine suspends, so a wake held here survives another program rewriting the RTC's one sysfs alarm.
// Creating one needs CAP_WAKE_ALARM and a kernel with alarm timers.
class OSKWakeAlarmTimer
{
public:
    // A disarmed timer, or the kernel's error (an errno value) when it cannot make one.
    static tl::expected<std::unique_ptr<OSKWakeAlarmTimer>, int> create();
    ~OSKWakeAlarmTimer();
    OSKWakeAlarmTimer(const OSKWakeAlarmTimer &) = delete;
    OSKWakeAlarmTimer &operator=(const OSKWakeAlarmTimer &) = delete;

    // Holds the timer at the date (a date already past expires at once); false when the kernel refuses.
    bool arm(const QDateTime &date);
    bool disarm();
    // The date it is held at, nothing when disarmed or expired.
    std::optional<QDateTime> armedDate() const;

private:
    explicit OSKWakeAlarmTimer(int fd);

    int _fd;
};
