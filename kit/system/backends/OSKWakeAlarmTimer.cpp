/*
 * Wraps a timerfd on CLOCK_REALTIME_ALARM: create makes the descriptor or returns errno, arm sets
 * an absolute expiry from a date, disarm clears it, and armedDate turns the kernel's remaining
 * time back into a date. Each object owns its descriptor and closes it when destroyed.
 */
#include "system/backends/OSKWakeAlarmTimer.h"

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

tl::expected<std::unique_ptr<OSKWakeAlarmTimer>, int> OSKWakeAlarmTimer::create()
{
    const int fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return tl::unexpected(errno);
    // The constructor is private, so every instance comes from here and holds an open descriptor.
    return std::unique_ptr<OSKWakeAlarmTimer>(new OSKWakeAlarmTimer(fd));
}

OSKWakeAlarmTimer::OSKWakeAlarmTimer(int fd)
    : _fd(fd)
{}

OSKWakeAlarmTimer::~OSKWakeAlarmTimer()
{
    ::close(_fd);
}

bool OSKWakeAlarmTimer::arm(const QDateTime &date)
{
    if (!date.isValid())
        return false;
    const qint64 msecs = date.toMSecsSinceEpoch();
    itimerspec expiry{};
    expiry.it_value.tv_sec = time_t(msecs / 1000);
    // For example 1500 ms gives 1 s and 500000000 ns, while -1500 ms gives -1 s and -500000000 ns.
    expiry.it_value.tv_nsec = long(msecs % 1000) * 1000000L;
    // A zero it_value would disarm instead; the epoch itself is long past anyway.
    if (expiry.it_value.tv_sec <= 0 && expiry.it_value.tv_nsec <= 0)
        expiry.it_value.tv_nsec = 1;
    return ::timerfd_settime(_fd, TFD_TIMER_ABSTIME, &expiry, nullptr) == 0;
}

bool OSKWakeAlarmTimer::disarm()
{
    const itimerspec expiry{};
    // An all-zero it_value disarms the timer.
    return ::timerfd_settime(_fd, 0, &expiry, nullptr) == 0;
}

std::optional<QDateTime> OSKWakeAlarmTimer::armedDate() const
{
    itimerspec expiry{};
    if (::timerfd_gettime(_fd, &expiry) != 0)
        return std::nullopt;
    if (expiry.it_value.tv_sec == 0 && expiry.it_value.tv_nsec == 0)
        return std::nullopt;
    // gettime answers the time left, whatever the flags of settime were.
    const qint64 leftMs = qint64(expiry.it_value.tv_sec) * 1000 + expiry.it_value.tv_nsec / 1000000;
    // The nanoseconds are cut to milliseconds, and the result is also offset by the time between
    // the kernel query and this clock read.
    return QDateTime::currentDateTimeUtc().addMSecs(leftMs);
}
