#include "system/OSKDateExtensions.h"

#include <QTimeZone>

namespace {

constexpr qint64 MinutesPerDay = qint64(24) * 60;
constexpr qint64 MillisecondsPerDay = MinutesPerDay * 60 * 1000;

// The instant at which the zone's clocks show the wall time. Qt leaves a skipped wall time invalid and
// picks either reading of a repeated one depending on its version, so both are settled here the way a
// calendar settles them. Offsets a day away bracket every zone's offset at the wall time itself.
QDateTime resolveWallTime(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const qint64 before =
        zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(wall - MillisecondsPerDay, Qt::UTC)) * 1000LL;
    const qint64 after =
        zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(wall + MillisecondsPerDay, Qt::UTC)) * 1000LL;

    // The larger offset gives the earlier instant, so a repeated hour is taken at its first occurrence.
    for (qint64 offset : {qMax(before, after), qMin(before, after)}) {
        QDateTime candidate = QDateTime::fromMSecsSinceEpoch(wall - offset, zone);
        if (candidate.date() == date && candidate.time() == time)
            return candidate;
    }
    // Skipped by a change forward: read with the offset in force before the change.
    return QDateTime::fromMSecsSinceEpoch(wall - before, zone);
}

// Gives the result the same kind of zone as the date it was made from, so that a date on the machine's
// local clock stays on it.
QDateTime inKindOf(const QDateTime &result, const QDateTime &model)
{
    switch (model.timeSpec()) {
    case Qt::LocalTime:
        return result.toLocalTime();
    case Qt::UTC:
        return result.toUTC();
    case Qt::OffsetFromUTC:
        return result.toOffsetFromUtc(model.offsetFromUtc());
    case Qt::TimeZone:
        break;
    }
    return result;
}

} // namespace

QDateTime OSKDateExtensions::dateFromHour(int hour, int minutes, const QDateTime &fromDate)
{
    if (!fromDate.isValid())
        return {};

    const qint64 totalMinutes = qint64(hour) * 60 + minutes;
    qint64 days = totalMinutes / MinutesPerDay;
    qint64 minuteOfDay = totalMinutes % MinutesPerDay;
    if (minuteOfDay < 0) {
        minuteOfDay += MinutesPerDay;
        --days;
    }

    const QDate day = fromDate.date().addDays(days);
    const QTime time(int(minuteOfDay / 60), int(minuteOfDay % 60));
    return inKindOf(resolveWallTime(day, time, fromDate.timeZone()), fromDate);
}

int OSKDateExtensions::hour(const QDateTime &date)
{
    return date.isValid() ? date.toLocalTime().time().hour() : -1;
}

int OSKDateExtensions::minute(const QDateTime &date)
{
    return date.isValid() ? date.toLocalTime().time().minute() : -1;
}
