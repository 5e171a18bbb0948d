#pragma once

#include <QDateTime>

// Calendar helpers on dates that carry their own time zone: the firing date of a schedule entry on a
// given day, and the hour and minute a date shows on this machine's clock.
class OSKDateExtensions
{
public:
    // The given date's calendar day, read in its own time zone, at hour:minutes:00 in that same zone.
    // The day is never advanced to the next occurrence; out-of-range hour and minutes carry over into
    // neighbouring hours and days as on a wall clock (25:00 is 01:00 the next day, 07:-1 is 06:59).
    // A wall time that a daylight-saving change skips lands as far past the change as it was past the
    // skipped hour's start; one that happens twice is taken at its first occurrence.
    // An invalid date gives an invalid date.
    static QDateTime dateFromHour(int hour, int minutes, const QDateTime &fromDate);

    // The hour (0-23) and minute (0-59) that the date shows in the machine's local time zone;
    // -1 for an invalid date.
    static int hour(const QDateTime &date);
    static int minute(const QDateTime &date);
};
