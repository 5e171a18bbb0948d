#include "system/backends/OSKRtcPowerEventScheduler.h"

#include "TemporaryRoot.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "system/backends/OSKWakeAlarmTimer.h"

#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace {

QDateTime wholeSecondsFromNow(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + seconds, QTimeZone::utc());
}

QByteArray epoch(const QDateTime &date)
{
    return QByteArray::number(date.toSecsSinceEpoch());
}

// A time zone for the process, for the RTC's local count; given back when the test ends.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
        : _hadZone(qEnvironmentVariableIsSet("TZ"))
        , _previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (_hadZone)
            qputenv("TZ", _previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    bool _hadZone;
    QByteArray _previous;
};

class OSKRtcPowerEventSchedulerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(root.write(OSKPaths::rtcWakeAlarm, QByteArray()));
    }

    QByteArray wakeAlarm() const { return root.read(OSKPaths::rtcWakeAlarm); }

    TemporaryRoot root;
    OSKRtcPowerEventScheduler scheduler;
};

} // namespace

TEST_F(OSKRtcPowerEventSchedulerTest, TableKeepsEveryEventAndTheAlarmTheEarliest)
{
    const OSKScheduledPowerEvent late{QStringLiteral("com.tarnoly"), QStringLiteral("wake"),
                                      wholeSecondsFromNow(7200)};
    const OSKScheduledPowerEvent early{QStringLiteral("org.example"), QStringLiteral("poweron"),
                                       wholeSecondsFromNow(3600)};

    ASSERT_TRUE(scheduler.scheduleEvent(late));
    EXPECT_EQ(wakeAlarm(), epoch(late.time));
    ASSERT_TRUE(scheduler.scheduleEvent(early));
    EXPECT_EQ(wakeAlarm(), epoch(early.time));
    ASSERT_TRUE(scheduler.scheduleEvent(late));
    EXPECT_EQ(scheduler.scheduledEvents(), (QList<OSKScheduledPowerEvent>{late, early, late}));

    // The file is the platform's record format, readable by anyone who schedules through it.
    const std::optional<QVariant> table =
        OSKPropertyList::readFile(root.file(OSKPaths::scheduledPowerEvents));
    ASSERT_TRUE(table);
    const QVariantMap first = table->toList().value(0).toMap();
    EXPECT_EQ(first.value(QStringLiteral("scheduledby")).toString(), QStringLiteral("com.tarnoly"));
    EXPECT_EQ(first.value(QStringLiteral("eventtype")).toString(), QStringLiteral("wake"));
    EXPECT_EQ(first.value(QStringLiteral("time")).toDateTime(), late.time);
    struct stat status
    {};
    ASSERT_EQ(::stat(QFile::encodeName(root.file(OSKPaths::scheduledPowerEvents)).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    // Cancelling removes one matching event at a time; the alarm follows.
    ASSERT_TRUE(scheduler.cancelEvent(early));
    EXPECT_EQ(wakeAlarm(), epoch(late.time));
    EXPECT_FALSE(scheduler.cancelEvent(early));
    ASSERT_TRUE(scheduler.cancelEvent(late));
    EXPECT_EQ(scheduler.scheduledEvents(), QList<OSKScheduledPowerEvent>{late});
    ASSERT_TRUE(scheduler.cancelEvent(late));
    EXPECT_EQ(wakeAlarm(), "0");
}

TEST_F(OSKRtcPowerEventSchedulerTest, EventsAreKeptToTheSecond)
{
    const QDateTime time = wholeSecondsFromNow(600).addMSecs(750);
    ASSERT_TRUE(scheduler.scheduleEvent({QStringLiteral("a"), QStringLiteral("wake"), time}));
    EXPECT_EQ(scheduler.scheduledEvents().value(0).time, time.addMSecs(-750));
    EXPECT_FALSE(scheduler.cancelEvent({QStringLiteral("a"), QStringLiteral("wake"), time.addSecs(1)}));
    EXPECT_TRUE(scheduler.cancelEvent({QStringLiteral("a"), QStringLiteral("wake"), time}));
}

TEST_F(OSKRtcPowerEventSchedulerTest, PastAndMalformedRecordsAreDropped)
{
    const QDateTime ahead = wholeSecondsFromNow(900);
    const QVariantList records{QVariantMap{{QStringLiteral("scheduledby"), QStringLiteral("x")},
                                           {QStringLiteral("eventtype"), QStringLiteral("wake")},
                                           {QStringLiteral("time"), wholeSecondsFromNow(-60)}},
                               QVariantMap{{QStringLiteral("scheduledby"), QStringLiteral("x")},
                                           {QStringLiteral("eventtype"), QStringLiteral("wake")},
                                           {QStringLiteral("time"), QStringLiteral("tomorrow")}},
                               QStringLiteral("not a record"),
                               QVariantMap{{QStringLiteral("scheduledby"), QStringLiteral("x")},
                                           {QStringLiteral("eventtype"), QStringLiteral("poweron")},
                                           {QStringLiteral("time"), ahead}}};
    ASSERT_TRUE(root.makeParent(OSKPaths::scheduledPowerEvents));
    ASSERT_TRUE(OSKPropertyList::writeFile(records, root.file(OSKPaths::scheduledPowerEvents), {}));

    const OSKScheduledPowerEvent kept{QStringLiteral("x"), QStringLiteral("poweron"), ahead};
    EXPECT_EQ(scheduler.scheduledEvents(), QList<OSKScheduledPowerEvent>{kept});
    EXPECT_TRUE(scheduler.armAlarm());
    EXPECT_EQ(wakeAlarm(), epoch(ahead));

    // A date already past can wake nothing and is refused.
    EXPECT_FALSE(
        scheduler.scheduleEvent({QStringLiteral("x"), QStringLiteral("wake"), wholeSecondsFromNow(-1)}));
    EXPECT_EQ(scheduler.scheduledEvents(), QList<OSKScheduledPowerEvent>{kept});
}

TEST_F(OSKRtcPowerEventSchedulerTest, UnreadableTableIsSetAsideNotLost)
{
    ASSERT_TRUE(root.write(OSKPaths::scheduledPowerEvents, "<plist><array><dict>"));
    const OSKScheduledPowerEvent event{QStringLiteral("x"), QStringLiteral("wake"), wholeSecondsFromNow(300)};

    ASSERT_TRUE(scheduler.scheduleEvent(event));
    EXPECT_EQ(scheduler.scheduledEvents(), QList<OSKScheduledPowerEvent>{event});
    EXPECT_EQ(root.read(OSKPaths::scheduledPowerEvents + QStringLiteral(".unreadable")),
              "<plist><array><dict>");
}

// Without the RTC's file there is no alarm: the event is kept but scheduling says it did not take.
TEST_F(OSKRtcPowerEventSchedulerTest, NoRtcMeansNoAlarm)
{
    ASSERT_TRUE(QFile::remove(root.file(OSKPaths::rtcWakeAlarm)));
    const OSKScheduledPowerEvent event{QStringLiteral("x"), QStringLiteral("wake"), wholeSecondsFromNow(300)};

    EXPECT_FALSE(scheduler.scheduleEvent(event));
    EXPECT_EQ(scheduler.scheduledEvents(), QList<OSKScheduledPowerEvent>{event});
    EXPECT_FALSE(QFileInfo::exists(root.file(OSKPaths::rtcWakeAlarm)));
}

TEST_F(OSKRtcPowerEventSchedulerTest, RtcInLocalTimeGetsTheLocalWallClock)
{
    const ScopedTimeZone zone("Asia/Tokyo"); // +9 hours all year round
    ASSERT_TRUE(root.write(OSKPaths::adjtime, "0.0 0 0\n0\nLOCAL\n"));
    const QDateTime time = wholeSecondsFromNow(3600);
    ASSERT_EQ(time.toLocalTime().offsetFromUtc(), 9 * 3600) << "no Asia/Tokyo in the time-zone database";

    ASSERT_TRUE(scheduler.scheduleEvent({QStringLiteral("x"), QStringLiteral("wake"), time}));
    EXPECT_EQ(wakeAlarm(), QByteArray::number(time.toSecsSinceEpoch() + 9 * 3600));

    ASSERT_TRUE(root.write(OSKPaths::adjtime, "0.0 0 0\n0\nUTC\n"));
    ASSERT_TRUE(scheduler.armAlarm());
    EXPECT_EQ(wakeAlarm(), epoch(time));
}

// Only a timer that cannot wake anything is armed here: one already past, which expires at once.
TEST(OSKWakeAlarmTimer, ArmsAndDisarmsWhereTheKernelAllows)
{
    OSKWakeAlarmTimer timer;
    if (!timer.isValid())
        GTEST_SKIP() << "no CLOCK_REALTIME_ALARM timer here: " << std::strerror(timer.creationError());

    EXPECT_FALSE(timer.armedDate());
    ASSERT_TRUE(timer.arm(wholeSecondsFromNow(-10)));
    EXPECT_FALSE(timer.armedDate());
    EXPECT_TRUE(timer.disarm());
    EXPECT_FALSE(timer.armedDate());
    EXPECT_FALSE(timer.arm(QDateTime()));
}
