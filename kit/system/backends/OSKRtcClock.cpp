/*
 * Converts between dates and the RTC's second count, reading the adjtime file again on every call
 * so each conversion follows the mode in effect now.
 */
#include "system/backends/OSKRtcClock.h"

#include "foundation/OSKPaths.h"

#include <QFile>
#include <QTimeZone>

bool OSKRtcClock::keepsLocalTime()
{
    // adjtime's third line names the mode; a missing file or line means UTC, as hwclock assumes.
    QFile adjtime(OSKPaths::resolve(OSKPaths::adjtime));
    // A file that exists but cannot be opened is also taken as UTC.
    if (!adjtime.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QList<QByteArray> lines = adjtime.readAll().split('\n');
    return lines.size() >= 3 && lines.at(2).trimmed() == "LOCAL";
}

qint64 OSKRtcClock::rtcSecondsFromDate(const QDateTime &date)
{
    if (!keepsLocalTime())
        return date.toSecsSinceEpoch();
    const QDateTime local = date.toLocalTime();
    // The local wall clock is read as UTC: 07:00 local at UTC+2 (05:00 UTC) becomes the epoch
    // seconds of 07:00 UTC.
    return QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch();
}

QDateTime OSKRtcClock::dateFromRtcSeconds(qint64 seconds)
{
    QDateTime asUtc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    if (!keepsLocalTime())
        return asUtc;
    // This is the inverse: the count's date and time fields are kept unchanged and read as local
    // time.
    return QDateTime(asUtc.date(), asUtc.time(), Qt::LocalTime);
}
