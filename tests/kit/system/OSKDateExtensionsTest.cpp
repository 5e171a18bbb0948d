#include "LocalZone.h"

#include "system/OSKDateExtensions.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QDateTime at(int year, int month, int day, int hour, int minute, const char *zone, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone(zone));
}

} // namespace

// 23:59 on 2 March in New York is already 3 March in UTC and on this machine's clock, and in Tokyo it
// was 2 March long before: the day must be read in the date's own zone and kept, though 07:30 is past.
TEST(OSKDateExtensions, KeepsTheDayAndZoneOfTheGivenDate)
{
    for (const char *zone : {"America/New_York", "Asia/Tokyo", "UTC"}) {
        SCOPED_TRACE(zone);
        const QDateTime result = OSKDateExtensions::dateFromHour(7, 30, at(2026, 3, 2, 23, 59, zone, 45));
        ASSERT_TRUE(result.isValid());
        EXPECT_EQ(result.timeZone().id(), QByteArray(zone));
        EXPECT_EQ(result.date(), QDate(2026, 3, 2));
        EXPECT_EQ(result.time(), QTime(7, 30, 0));
    }
}

TEST(OSKDateExtensions, KeepsTheKindOfZoneOfTheGivenDate)
{
    LocalZone local("Europe/Paris");
    const QDateTime onLocalClock(QDate(2026, 3, 2), QTime(23, 59), Qt::LocalTime);
    const QDateTime fromLocal = OSKDateExtensions::dateFromHour(7, 30, onLocalClock);
    EXPECT_EQ(fromLocal.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(fromLocal, QDateTime(QDate(2026, 3, 2), QTime(7, 30), Qt::LocalTime));

    const QDateTime offset = OSKDateExtensions::dateFromHour(
        7, 30, QDateTime(QDate(2026, 3, 2), QTime(23, 59), Qt::OffsetFromUTC, -5 * 3600));
    EXPECT_EQ(offset.timeSpec(), Qt::OffsetFromUTC);
    EXPECT_EQ(offset.offsetFromUtc(), -5 * 3600);
    EXPECT_EQ(offset.toUTC(), QDateTime(QDate(2026, 3, 2), QTime(12, 30), Qt::UTC));
}

TEST(OSKDateExtensions, CarriesOutOfRangeValuesLikeAWallClock)
{
    struct Case
    {
        int hour, minutes;
        QDate date;
        QTime time;
    };
    const Case cases[] = {
        {25, 0, QDate(2026, 3, 3), QTime(1, 0)},      {7, -1, QDate(2026, 3, 2), QTime(6, 59)},
        {-1, 0, QDate(2026, 3, 1), QTime(23, 0)},     {0, -1, QDate(2026, 3, 1), QTime(23, 59)},
        {0, 24 * 60, QDate(2026, 3, 3), QTime(0, 0)}, {23, 60, QDate(2026, 3, 3), QTime(0, 0)},
        {-48, 90, QDate(2026, 2, 28), QTime(1, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minutes);
        const QDateTime result =
            OSKDateExtensions::dateFromHour(c.hour, c.minutes, at(2026, 3, 2, 12, 0, "Asia/Tokyo"));
        EXPECT_EQ(result.date(), c.date);
        EXPECT_EQ(result.time(), c.time);
        EXPECT_EQ(result.timeZone().id(), QByteArray("Asia/Tokyo"));
    }
}

// Berlin skips 02:00-03:00 on 29 March 2026 and repeats 02:00-03:00 on 25 October 2026.
TEST(OSKDateExtensions, SettlesDaylightSavingChangesLikeACalendar)
{
    struct Case
    {
        QDate day;
        QTime asked;
        QDateTime expectedUtc;
    };
    const Case cases[] = {
        // Skipped hours land as far past the change as they were past its start.
        {QDate(2026, 3, 29), QTime(2, 0), QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC)},
        {QDate(2026, 3, 29), QTime(2, 30), QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC)},
        // Around the change the clock time is kept, not the elapsed time since midnight.
        {QDate(2026, 3, 29), QTime(1, 59), QDateTime(QDate(2026, 3, 29), QTime(0, 59), Qt::UTC)},
        {QDate(2026, 3, 29), QTime(12, 0), QDateTime(QDate(2026, 3, 29), QTime(10, 0), Qt::UTC)},
        // A repeated hour is taken at its first occurrence, still on summer time.
        {QDate(2026, 10, 25), QTime(2, 30), QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC)},
        {QDate(2026, 10, 25), QTime(3, 0), QDateTime(QDate(2026, 10, 25), QTime(2, 0), Qt::UTC)},
        {QDate(2026, 10, 25), QTime(12, 0), QDateTime(QDate(2026, 10, 25), QTime(11, 0), Qt::UTC)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString() + " " + c.asked.toString().toStdString());
        const QDateTime from = QDateTime(c.day, QTime(23, 0), QTimeZone("Europe/Berlin"));
        const QDateTime result = OSKDateExtensions::dateFromHour(c.asked.hour(), c.asked.minute(), from);
        ASSERT_TRUE(result.isValid());
        EXPECT_EQ(result.date(), c.day);
        EXPECT_EQ(result.toUTC(), c.expectedUtc);
        EXPECT_EQ(result.timeZone().id(), QByteArray("Europe/Berlin"));
    }
}

TEST(OSKDateExtensions, InvalidDateGivesInvalidDate)
{
    EXPECT_FALSE(OSKDateExtensions::dateFromHour(7, 30, QDateTime()).isValid());
    EXPECT_EQ(OSKDateExtensions::hour(QDateTime()), -1);
    EXPECT_EQ(OSKDateExtensions::minute(QDateTime()), -1);
}

// India's half-hour offset tells the machine's clock apart from the date's own zone and from UTC.
TEST(OSKDateExtensions, HourAndMinuteReadTheMachinesClock)
{
    LocalZone local("Asia/Kolkata");
    const QDateTime date = at(2026, 3, 2, 15, 45, "America/New_York"); // 20:45 UTC, 02:15 in Kolkata
    EXPECT_EQ(OSKDateExtensions::hour(date), 2);
    EXPECT_EQ(OSKDateExtensions::minute(date), 15);
    EXPECT_EQ(OSKDateExtensions::hour(at(2026, 3, 2, 18, 29, "UTC")), 23);
    EXPECT_EQ(OSKDateExtensions::minute(at(2026, 3, 2, 18, 29, "UTC")), 59);
}
