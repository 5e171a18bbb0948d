/*
 * Tests OSKRtcPowerEventScheduler, which keeps scheduled power events in a property-list table
 * under a TemporaryRoot, changes it under a lock file, and writes the earliest event to the RTC's
 * wakealarm file. The fixture creates an empty wakealarm before each test, so an RTC is present
 * unless a test removes it. The tests cover the table's order, duplicates, file mode and
 * precision, dropped records, malformed and unreadable tables, refused links, waiting for the
 * lock, a missing RTC and an RTC kept in local time. The last test arms a CLOCK_REALTIME_ALARM
 * timer directly.
 */
#include "system/backends/OSKRtcPowerEventScheduler.h"

#include "LocalZone.h"
#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "system/backends/OSKWakeAlarmTimer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whole seconds, so dates compare equal to the second-precision times the table keeps.
QDateTime wholeSecondsFromNow(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + seconds, QTimeZone::utc());
}

// The alarm as it appears in the wakealarm file: seconds since the Unix epoch, in decimal.
QByteArray epoch(const QDateTime &date)
{
    return QByteArray::number(date.toSecsSinceEpoch());
}

// No descriptor left for the process while it lives: every open() fails with EMFILE.
class ScopedDescriptorExhaustion
{
public:
    ScopedDescriptorExhaustion()
    {
        ::getrlimit(RLIMIT_NOFILE, &_previous);
        // The lowest free descriptor: as a limit, it leaves none free.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        // Only the soft limit is lowered, and the hard limit is kept, so the destructor can raise
        // the soft limit back without privileges.
        struct rlimit exhausted = _previous;
        exhausted.rlim_cur = rlim_t(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &exhausted);
    }
    // Puts the limit back, so descriptors can be opened again once the scope ends.
    ~ScopedDescriptorExhaustion() { ::setrlimit(RLIMIT_NOFILE, &_previous); }

private:
    struct rlimit _previous
    {};
};

// Whether /proc/locks shows some process waiting for a flock() on this inode.
bool someoneWaitsForLock(ino_t inode)
{
    QFile locks(QStringLiteral("/proc/locks"));
    // Without /proc/locks the answer is false, and the lock test then fails its waiting check.
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // The colon and the space mark off the inode field of "major:minor:inode", so inode 12 does
    // not match a line for inode 123.
    const QByteArray inodeField = ':' + QByteArray::number(quint64(inode)) + ' ';
    for (const QByteArray &line : locks.readAll().split('\n'))
        if (line.contains("-> FLOCK") && line.contains(inodeField))
            return true;
    return false;
}

class OSKRtcPowerEventSchedulerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // An empty wakealarm file stands for an RTC with no alarm set.
        ASSERT_TRUE(root.write(OSKPaths::rtcWakeAlarm, QByteArray()));
    }

    QByteArray wakeAlarm() const { return root.read(OSKPaths::rtcWakeAlarm); }

    // root is declared before scheduler, so the temporary root exists when the scheduler is built
    // and still exists when it is destroyed.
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

    // kept has one flag per event given, and alarmSet tells whether the wakealarm file was
    // written.
    const OSKScheduleResult lateResult = scheduler.scheduleEvents({late});
    EXPECT_EQ(lateResult.kept, QList<bool>{true});
    EXPECT_TRUE(lateResult.alarmSet);
    EXPECT_EQ(wakeAlarm(), epoch(late.time));
    // An earlier event moves the alarm forward.
    ASSERT_TRUE(scheduler.scheduleEvent(early));
    EXPECT_EQ(wakeAlarm(), epoch(early.time));
    // The same event may be scheduled twice, and both copies are kept.
    ASSERT_TRUE(scheduler.scheduleEvent(late));
    // The events keep the order in which they were added, not time order.
    EXPECT_EQ(scheduler.scheduledEvents(), (QList<OSKScheduledPowerEvent>{late, early, late}));

    // The file is the platform's record format, readable by anyone who schedules through it.
    const std::optional<QVariant> table =
        OSKPropertyList::readFile(root.file(OSKPaths::scheduledPowerEvents));
    ASSERT_TRUE(table);
    // Each record is a dictionary with the keys scheduledby, eventtype and time.
    const QVariantMap first = table->toList().value(0).toMap();
    EXPECT_EQ(first.value(QStringLiteral("scheduledby")).toString(), QStringLiteral("com.tarnoly"));
    EXPECT_EQ(first.value(QStringLiteral("eventtype")).toString(), QStringLiteral("wake"));
    EXPECT_EQ(first.value(QStringLiteral("time")).toDateTime(), late.time);
    struct stat status
    {};
    ASSERT_EQ(::stat(QFile::encodeName(root.file(OSKPaths::scheduledPowerEvents)).constData(), &status), 0);
    // Owner read-write, and read-only for group and others.
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    // Cancelling removes one matching event at a time; the alarm follows.
    ASSERT_TRUE(scheduler.cancelEvent(early));
    EXPECT_EQ(wakeAlarm(), epoch(late.time));
    // Nothing matching is left, so false.
    EXPECT_FALSE(scheduler.cancelEvent(early));
    // Removes one of the two copies of late.
    ASSERT_TRUE(scheduler.cancelEvent(late));
    EXPECT_EQ(scheduler.scheduledEvents(), QList<OSKScheduledPowerEvent>{late});
    ASSERT_TRUE(scheduler.cancelEvent(late));
    // With no events left, the alarm file holds "0".
    EXPECT_EQ(wakeAlarm(), "0");
}

TEST_F(OSKRtcPowerEventSchedulerTest, EventsAreKeptToTheSecond)
{
    // 750 ms past a whole second.
    const QDateTime time = wholeSecondsFromNow(600).addMSecs(750);
    ASSERT_TRUE(scheduler.scheduleEvent({QStringLiteral("a"), QStringLiteral("wake"), time}));
    // Stored truncated to the whole second.
    EXPECT_EQ(scheduler.scheduledEvents().value(0).time, time.addMSecs(-750));
    EXPECT_FALSE(scheduler.cancelEvent({QStringLiteral("a"), QStringLiteral("wake"), time.addSecs(1)}));
    // The time given with its milliseconds still matches, so times are compared after truncation.
    EXPECT_TRUE(scheduler.cancelEvent({QStringLiteral("a"), QStringLiteral("wake"), time}));
}

TEST_F(OSKRtcPowerEventSchedulerTest, PastAndMalformedRecordsAreDropped)
{
    const QDateTime ahead = wholeSecondsFromNow(900);
    // A past record, a record whose time is a string, an entry that is not a dictionary, and one
    // valid future record.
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
    // The parent folder is made first, before the file is written there.
    ASSERT_TRUE(root.makeParent(OSKPaths::scheduledPowerEvents));
    ASSERT_TRUE(OSKPropertyList::writeFile(records, root.file(OSKPaths::scheduledPowerEvents), {}));

    const OSKScheduledPowerEvent kept{QStringLiteral("x"), QStringLiteral("poweron"), ahead};
    EXPECT_EQ(scheduler.scheduledEvents(), QList<OSKScheduledPowerEvent>{kept});
    // Arming reads the table again and writes the one valid event.
    EXPECT_TRUE(scheduler.armAlarm());
    EXPECT_EQ(wakeAlarm(), epoch(ahead));

    // A date already past can wake nothing and is refused.
    EXPECT_FALSE(
        scheduler.scheduleEvent({QStringLiteral("x"), QStringLiteral("wake"), wholeSecondsFromNow(-1)}));
    EXPECT_EQ(scheduler.scheduledEvents(), QList<OSKScheduledPowerEvent>{kept});
}

// A table read to its end that is no table is set aside by the next change, never by a mere reader.
TEST_F(OSKRtcPowerEventSchedulerTest, MalformedTableIsSetAsideByTheNextChange)
{
    // Cut-off XML, and a well-formed list whose root is a dictionary rather than an array.
    for (const QByteArray &contents : {QByteArray("<plist><array><dict>"),
                                       OSKPropertyList::toData(QVariantMap{{QStringLiteral("a"), 1}})}) {
        ASSERT_TRUE(root.write(OSKPaths::scheduledPowerEvents, contents));
        const OSKScheduledPowerEvent event{QStringLiteral("x"), QStringLiteral("wake"),
                                           wholeSecondsFromNow(300)};

        // A reader finds no events and leaves the bad file exactly as it was.
        EXPECT_TRUE(scheduler.scheduledEvents().isEmpty());
        EXPECT_EQ(root.read(OSKPaths::scheduledPowerEvents), contents);

        ASSERT_TRUE(scheduler.scheduleEvent(event));
        EXPECT_EQ(scheduler.scheduledEvents(), QList<OSKScheduledPowerEvent>{event});
        // The bad contents are moved aside byte for byte; the second round replaces the file set
        // aside in the first.
        EXPECT_EQ(root.read(OSKPaths::scheduledPowerEvents + QStringLiteral(".unreadable")), contents);
        ASSERT_TRUE(scheduler.cancelEvent(event));
    }
}

TEST_F(OSKRtcPowerEventSchedulerTest, LinksInPlaceOfTheTableOrItsLockAreRefusedNotFollowed)
{
    // The log's parent is made, so the refusal can be written to the log.
    ASSERT_TRUE(root.makeParent(OSKPaths::logFile));
    const QString target = root.file(QStringLiteral("/target"));
    const OSKScheduledPowerEvent event{QStringLiteral("x"), QStringLiteral("wake"), wholeSecondsFromNow(300)};
    for (const QString &path :
         {OSKRtcPowerEventScheduler::tablePath(), OSKRtcPowerEventScheduler::lockPath()}) {
        // The target's contents and its 0600 mode would show any write or chmod that went through
        // the link.
        ASSERT_TRUE(root.write(QStringLiteral("/target"), "precious"));
        ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        ASSERT_TRUE(root.makeParent(OSKPaths::scheduledPowerEvents));
        QFile::remove(path); // the lock file that the table's case left
        ASSERT_TRUE(QFile::link(target, path));

        // Both a link in place of the table and one in place of the lock refuse the change.
        EXPECT_FALSE(scheduler.scheduleEvent(event)) << qPrintable(path);
        EXPECT_EQ(root.read(QStringLiteral("/target")), QByteArray("precious"));
        struct stat status
        {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        // The link is left where it is; it is neither removed nor replaced.
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_TRUE(
            QString::fromUtf8(root.read(OSKPaths::logFile))
                .contains(QStringLiteral("Fichier refuse, un lien ou un fichier special occupe sa place : ") +
                          path))
            << qPrintable(path);
        // Removing the link lets the next path start clean.
        ASSERT_TRUE(QFile::remove(path));
    }
}

// A table that could not be read this time may read fine the next: it is neither set aside nor
// overwritten, and the change is refused.
TEST_F(OSKRtcPowerEventSchedulerTest, TableThatCannotBeReadNowIsLeftAlone)
{
    const OSKScheduledPowerEvent stored{QStringLiteral("x"), QStringLiteral("wake"),
                                        wholeSecondsFromNow(300)};
    const OSKScheduledPowerEvent another{QStringLiteral("x"), QStringLiteral("poweron"),
                                         wholeSecondsFromNow(600)};
    ASSERT_TRUE(scheduler.scheduleEvent(stored));
    // The table's bytes, to prove below that it was left untouched.
    const QByteArray table = root.read(OSKPaths::scheduledPowerEvents);

#ifndef TARNOLY_SANITIZED // the sanitizers' own reports need descriptors of their own
    {
        // Every open fails while this lives: reading gives no events, while the change and arming
        // are both refused.
        const ScopedDescriptorExhaustion exhausted;
        EXPECT_TRUE(scheduler.scheduledEvents().isEmpty());
        EXPECT_FALSE(scheduler.scheduleEvent(another));
        EXPECT_FALSE(scheduler.armAlarm());
    }
    // Once descriptors are back, the same table reads normally again, and the alarm still holds
    // the stored event, so the failed arming did not clear it.
    EXPECT_EQ(root.read(OSKPaths::scheduledPowerEvents), table);
    EXPECT_EQ(scheduler.scheduledEvents(), QList<OSKScheduledPowerEvent>{stored});
    EXPECT_EQ(wakeAlarm(), epoch(stored.time));
#endif

    // A read error (here: a folder where the file should be) for a change.
    ASSERT_TRUE(QFile::remove(root.file(OSKPaths::scheduledPowerEvents)));
    // A folder where the table should be makes every read fail.
    ASSERT_TRUE(QDir().mkdir(root.file(OSKPaths::scheduledPowerEvents)));
    EXPECT_FALSE(scheduler.scheduleEvent(another));
    // A predicate that matches everything still cancels nothing, because the table could not be
    // read.
    EXPECT_EQ(scheduler.cancelEvents([](const OSKScheduledPowerEvent &) { return true; }), 0);
    // Unlike a malformed table, an unreadable one is not set aside.
    EXPECT_TRUE(QFileInfo(root.file(OSKPaths::scheduledPowerEvents)).isDir());
    EXPECT_FALSE(
        QFileInfo::exists(root.file(OSKPaths::scheduledPowerEvents + QStringLiteral(".unreadable"))));
}

// Another program in the middle of its own change holds the lock: ours waits for it, then reads what it
// wrote instead of writing over it.
TEST_F(OSKRtcPowerEventSchedulerTest, ChangesWaitForTheTableLock)
{
    const OSKScheduledPowerEvent theirs{QStringLiteral("org.example"), QStringLiteral("wake"),
                                        wholeSecondsFromNow(900)};
    const OSKScheduledPowerEvent ours{QStringLiteral("com.tarnoly"), QStringLiteral("poweron"),
                                      wholeSecondsFromNow(600)};
    ASSERT_TRUE(root.makeParent(OSKPaths::scheduledPowerEvents));
    const QByteArray lockPath = QFile::encodeName(OSKRtcPowerEventScheduler::lockPath());
    // The lock file sits next to the table, with ".lock" added to its name.
    EXPECT_EQ(lockPath,
              QFile::encodeName(root.file(OSKPaths::scheduledPowerEvents + QStringLiteral(".lock"))));
    // A read-only descriptor is enough for flock, and O_CREAT makes the lock file if it does not
    // exist yet.
    const int lock = ::open(lockPath.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    // flock locks belong to each open file description, so the scheduler's own open of this file
    // blocks even though it runs in the same process.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    struct stat status
    {};
    // The inode is used to find the scheduler's blocked request in /proc/locks.
    ASSERT_EQ(::fstat(lock, &status), 0);

    // Runs on another thread, so this thread can keep holding the lock while it watches.
    std::future<bool> scheduled =
        std::async(std::launch::async, [&] { return scheduler.scheduleEvent(ours); });
    // Either the change waits for the lock, or it went ahead without it.
    bool waiting = false;
    const QDeadlineTimer deadline(10000);
    // Polls every 10 ms for up to 10 s. The loop stops as soon as a waiter appears, or when the
    // change finishes early, which means it did not wait.
    while (!waiting && !deadline.hasExpired() &&
           scheduled.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        waiting = someoneWaitsForLock(status.st_ino);
    EXPECT_TRUE(waiting) << "the change did not wait for the lock";

    // The other program's write, made while it holds the lock.
    ASSERT_TRUE(OSKPropertyList::writeFile(
        QVariantList{QVariantMap{{QStringLiteral("scheduledby"), theirs.scheduledBy},
                                 {QStringLiteral("eventtype"), theirs.eventType},
                                 {QStringLiteral("time"), theirs.time}}},
        root.file(OSKPaths::scheduledPowerEvents), {}));
    ::close(lock);
    EXPECT_TRUE(scheduled.get());
    // Their event comes first: the table was read after the lock was taken, and ours was added
    // after it.
    EXPECT_EQ(scheduler.scheduledEvents(), (QList<OSKScheduledPowerEvent>{theirs, ours}));
    // Ours, 600 s ahead, is earlier than theirs at 900 s.
    EXPECT_EQ(wakeAlarm(), epoch(ours.time));
}

// Without the RTC's file there is no alarm: the event is kept all the same, and the caller told.
TEST_F(OSKRtcPowerEventSchedulerTest, NoRtcMeansNoAlarm)
{
    // Without the wakealarm file there is no RTC to arm.
    ASSERT_TRUE(QFile::remove(root.file(OSKPaths::rtcWakeAlarm)));
    const OSKScheduledPowerEvent event{QStringLiteral("x"), QStringLiteral("wake"), wholeSecondsFromNow(300)};
    const OSKScheduledPowerEvent past{QStringLiteral("x"), QStringLiteral("wake"), wholeSecondsFromNow(-300)};

    // The future event is kept and the past one refused; no alarm can be written.
    const OSKScheduleResult result = scheduler.scheduleEvents({event, past});
    EXPECT_EQ(result.kept, (QList<bool>{true, false}));
    EXPECT_FALSE(result.alarmSet);
    // An event is still accepted without an RTC.
    EXPECT_TRUE(scheduler.scheduleEvent(event));
    EXPECT_EQ(scheduler.scheduledEvents(), (QList<OSKScheduledPowerEvent>{event, event}));
    EXPECT_FALSE(scheduler.armAlarm());
    // No wakealarm file is created when none exists.
    EXPECT_FALSE(QFileInfo::exists(root.file(OSKPaths::rtcWakeAlarm)));
}

TEST_F(OSKRtcPowerEventSchedulerTest, RtcInLocalTimeGetsTheLocalWallClock)
{
    const LocalZone zone("Asia/Tokyo"); // +9 hours all year round
    // The third line of adjtime, LOCAL, says the RTC keeps local time.
    ASSERT_TRUE(root.write(OSKPaths::adjtime, "0.0 0 0\n0\nLOCAL\n"));
    const QDateTime time = wholeSecondsFromNow(3600);
    // Skips the checks below in effect, by stopping here, when the zone database gives any other
    // offset.
    ASSERT_EQ(time.toLocalTime().offsetFromUtc(), 9 * 3600) << "no Asia/Tokyo in the time-zone database";

    ASSERT_TRUE(scheduler.scheduleEvent({QStringLiteral("x"), QStringLiteral("wake"), time}));
    // The alarm is the local wall clock read as if it were UTC: an event at epoch T is written as
    // T + 32400.
    EXPECT_EQ(wakeAlarm(), QByteArray::number(time.toSecsSinceEpoch() + 9 * 3600));

    // adjtime is read again at each arming, so switching it to UTC gives the plain epoch.
    ASSERT_TRUE(root.write(OSKPaths::adjtime, "0.0 0 0\n0\nUTC\n"));
    ASSERT_TRUE(scheduler.armAlarm());
    EXPECT_EQ(wakeAlarm(), epoch(time));
}

// Only a timer that cannot wake anything is armed here: one already past, which expires at once.
TEST(OSKWakeAlarmTimer, ArmsAndDisarmsWhereTheKernelAllows)
{
    // On failure, error() holds an errno value, which is printed in the skip message.
    const auto created = OSKWakeAlarmTimer::create();
    if (!created)
        GTEST_SKIP() << "no CLOCK_REALTIME_ALARM timer here: " << std::strerror(created.error());
    OSKWakeAlarmTimer &timer = **created;

    // A new timer has no date.
    EXPECT_FALSE(timer.armedDate());
    ASSERT_TRUE(timer.arm(wholeSecondsFromNow(-10)));
    EXPECT_FALSE(timer.armedDate());
    // Disarming succeeds even though the timer has already expired.
    EXPECT_TRUE(timer.disarm());
    EXPECT_FALSE(timer.armedDate());
    // An invalid date is refused.
    EXPECT_FALSE(timer.arm(QDateTime()));
}
