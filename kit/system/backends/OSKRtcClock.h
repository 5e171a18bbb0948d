#pragma once

#include <QDateTime>

// How the machine's real-time clock counts: in UTC, or in local wall-clock time when OSKPaths::adjtime
// says "LOCAL" (machines shared with another system often keep it so). The RTC's alarm values are in its
// own count, so every value written to or read from it goes through here.
class OSKRtcClock
{
public:
    static bool keepsLocalTime();
    // The RTC's seconds for a date: its epoch seconds, or the local wall clock read as if it were UTC.
    static qint64 rtcSecondsFromDate(const QDateTime &date);
    static QDateTime dateFromRtcSeconds(qint64 seconds);
};
