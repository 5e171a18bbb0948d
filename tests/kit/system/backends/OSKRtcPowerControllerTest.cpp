/*
 * Tests the RTC power information that OSKPowerManager reads through OSKRtcPowerController from
 * sysfs and the driver report under a TemporaryRoot: support for automatic events, a property map,
 * and the wake and startup dates. The last test checks the conversion between dates and local
 * seconds counted from 1904.
 */
#include "system/backends/OSKRtcPowerController.h"

#include "LocalZone.h"
#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"
#include "system/OSKPowerManager.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// A file inside the RTC's sysfs folder, for example "name" or "wakealarm".
QString rtcFile(const char *name)
{
    return OSKPaths::rtcFolder + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

// With neither the sysfs files nor the driver report, there is no support, no properties and no
// date.
TEST(OSKRtcPowerController, NoRtcNoControllerNoDates)
{
    TemporaryRoot root;
    ASSERT_TRUE(root.isValid());
    EXPECT_FALSE(OSKPowerManager::autoEventsSupported());
    EXPECT_FALSE(OSKPowerManager::pmuProperties());
    EXPECT_FALSE(OSKPowerManager::wakeDate());
    EXPECT_FALSE(OSKPowerManager::startupDate());
}

TEST(OSKRtcPowerController, ArmedSysfsAlarmIsTheWakeAndTheStartupDate)
{
    TemporaryRoot root;
    const QDateTime alarm =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 3600, QTimeZone::utc());
    ASSERT_TRUE(root.write(rtcFile("name"), "rtc_cmos\n"));
    ASSERT_TRUE(root.write(rtcFile("wakealarm"), QByteArray::number(alarm.toSecsSinceEpoch()) + '\n'));
    // The driver report's "key\t: value" lines, from which rtc_time is taken.
    ASSERT_TRUE(root.write(OSKPaths::rtcDriverInfo, "rtc_time\t: 10:00:00\nalarm_IRQ\t: yes\n"));

    EXPECT_TRUE(OSKPowerManager::autoEventsSupported());
    const std::optional<QVariantMap> properties = OSKPowerManager::pmuProperties();
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->value(QStringLiteral("name")).toString(), QStringLiteral("rtc_cmos"));
    EXPECT_EQ(properties->value(QStringLiteral("rtc_time")).toString(), QStringLiteral("10:00:00"));
    // AutoWake is the number of seconds left until the alarm, about 3600; the margin allows for
    // the clock moving between writing the file and reading it.
    EXPECT_NEAR(properties->value(QStringLiteral("AutoWake")).toDouble(), 3600, 2);

    const std::optional<QDateTime> wake = OSKPowerManager::wakeDate();
    ASSERT_TRUE(wake);
    EXPECT_LE(qAbs(wake->secsTo(alarm)), 2);
    // The startup date is the alarm itself, to the second, with no margin.
    EXPECT_EQ(OSKPowerManager::startupDate(), alarm);

    // An alarm already past, or none ("" in sysfs), is no date.
    ASSERT_TRUE(root.write(rtcFile("wakealarm"), "\n"));
    ASSERT_TRUE(root.write(OSKPaths::rtcDriverInfo, "alarm_IRQ\t: no\n"));
    EXPECT_FALSE(OSKPowerManager::wakeDate());
    // Two hours before an alarm that was one hour ahead is one hour in the past.
    ASSERT_TRUE(root.write(rtcFile("wakealarm"), QByteArray::number(alarm.toSecsSinceEpoch() - 7200)));
    EXPECT_FALSE(OSKPowerManager::startupDate());
}

TEST(OSKRtcPowerController, DriverReportAloneGivesTheAlarm)
{
    TemporaryRoot root;
    // A day ahead keeps the alarm in the future, whatever the time of day.
    const QDateTime alarm = QDateTime::currentDateTimeUtc().addDays(1);
    const QByteArray report =
        "rtc_time\t: 10:00:00\nalrm_time\t: " + alarm.time().toString(u"HH:mm:ss").toLatin1() +
        "\nalrm_date\t: " + alarm.date().toString(u"yyyy-MM-dd").toLatin1() + "\nalarm_IRQ\t: yes\n";
    ASSERT_TRUE(root.write(OSKPaths::rtcDriverInfo, report));

    EXPECT_TRUE(OSKPowerManager::autoEventsSupported());
    // The report holds whole seconds only, so the milliseconds are dropped before comparing.
    EXPECT_EQ(OSKPowerManager::startupDate(),
              QDateTime::fromSecsSinceEpoch(alarm.toSecsSinceEpoch(), QTimeZone::utc()));
}

// Seconds from 1904 to 2001 are 3,061,152,000: a count kept in 32 bits would put 2001 in 2137.
TEST(OSKRtcPowerController, LocalSecondsSince1904)
{
    // Local time is set to UTC here, so local seconds and UTC seconds are the same.
    const LocalZone utc("UTC");
    const QDateTime start2001(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(OSKRtcPowerController::localSecondsSince1904(start2001), 3061152000LL);
    EXPECT_EQ(OSKRtcPowerController::dateFromLocalSecondsSince1904(3061152000LL), start2001);

    // A round trip from a date to seconds and back must give the same date, to the second.
    const QDateTime later(QDate(2031, 7, 14), QTime(6, 30, 5), QTimeZone::utc());
    EXPECT_EQ(OSKRtcPowerController::dateFromLocalSecondsSince1904(
                  OSKRtcPowerController::localSecondsSince1904(later)),
              later);
}
