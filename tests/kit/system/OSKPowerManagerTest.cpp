/*
 * Runs OSKPowerManager, built from linuxBackends over a private bus, against a staged root that
 * holds an empty RTC wake alarm file, a power-state file and the log. Scheduled events go into a
 * table, read back through OSKRtcPowerEventScheduler, and the alarm file is set to the earliest
 * event's epoch seconds. The fallback tests put a shell script at the rtcwake path that records
 * its arguments. The sleep and shutdown tests emit logind's PrepareForSleep and PrepareForShutdown
 * signals and watch logind's inhibitor list, together with one journal shared by the notifications
 * and the posted keys.
 */
#include "system/OSKPowerManager.h"

#include "EventLoopWait.h"
#include "PrivateDBus.h"
#include "TemporaryRoot.h"
#include "foundation/OSKNotificationCenter.h"
#include "foundation/OSKPaths.h"
#include "foundation/TLNotificationNames.h"
#include "system/OSKKeyManager.h"
#include "system/backends/OSKKeyEventPoster.h"
#include "system/backends/OSKRtcPowerEventScheduler.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

// Everything here runs against a staged root and a private bus with python-dbusmock's logind: nothing
// may reach the real RTC, the real power state, the real logind or the real input devices.

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Whole seconds, so the date survives a round trip through epoch seconds and compares equal to
// what the table returns.
QDateTime wholeSecondsFromNow(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + seconds, QTimeZone::utc());
}

// Epoch seconds in decimal, as the alarm file holds them.
QByteArray epoch(const QDateTime &date)
{
    return QByteArray::number(date.toSecsSinceEpoch());
}

// Stands in for uinput, which would type into the machine that runs the tests; it notes the key
// in the same journal as the notifications, so that their order shows.
class FakeKeyEventPoster : public OSKKeyEventPoster
{
public:
    explicit FakeKeyEventPoster(QStringList *journal)
        : _journal(journal)
    {}
    tl::expected<void, QString> open() override
    {
        _open = true;
        return {};
    }
    bool isOpen() const override { return _open; }
    // Any non-negative handle marks the poster as open; 3 is only a value to return.
    int handle() const override { return _open ? 3 : -1; }
    // Only the system-defined event carrying the wake activity key's record is noted as "key 255".
    // Any other post is noted as "other key", so a stray key shows up in a journal comparison.
    tl::expected<void, QString> post(int eventType, const QByteArray &record) override
    {
        const bool wakeKey = eventType == OSKKeyManager::systemDefinedEventType &&
                             record == OSKKeyManager::auxKeyRecord(OSKPowerManager::wakeActivityKey);
        _journal->append(wakeKey ? QStringLiteral("key 255") : QStringLiteral("other key"));
        return {};
    }

private:
    QStringList *_journal;
    bool _open = false;
};

// The kind of lock (for example "sleep:shutdown") and its mode (for example "delay") of one logind
// inhibitor.
struct Inhibitor
{
    QString what;
    QString mode;
};

class OSKPowerManagerTest : public testing::Test
{
protected:
    // The key poster and the observers are in place before the manager is built. Each observer
    // requires a notification with no object and no user info, and it notes the notification's
    // name in the journal.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(root.makeParent(OSKPaths::logFile));
        ASSERT_TRUE(root.write(OSKPaths::rtcWakeAlarm, QByteArray()));
        ASSERT_TRUE(root.write(OSKPaths::powerState, "freeze mem disk\n"));
        ASSERT_TRUE(bus.isValid());
        // withLogind is read here, so a subclass must change it in its constructor, which runs
        // before SetUp.
        if (withLogind) {
            ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"), login1));
        }
        OSKKeyManager::setEventPoster(std::make_unique<FakeKeyEventPoster>(&journal));
        for (const QString &name : {TLNotificationNames::systemWillSleep, TLNotificationNames::systemDidWake,
                                    TLNotificationNames::systemWillPowerOff})
            tokens.push_back(OSKNotificationCenter::defaultCenter().addObserver(
                name, std::nullopt, [this](const OSKNotification &n) {
                    EXPECT_FALSE(n.object());
                    EXPECT_FALSE(n.userInfo());
                    journal.append(n.name());
                }));
        manager = std::make_unique<OSKPowerManager>(OSKPowerManager::linuxBackends(bus.connection()));
    }

    // The manager is destroyed first, while the observers and the key poster it was built with are
    // still in place. Only after that are they removed.
    void TearDown() override
    {
        manager.reset();
        for (const OSKNotificationCenter::Token token : tokens)
            OSKNotificationCenter::defaultCenter().removeObserver(token);
        OSKKeyManager::setEventPoster(nullptr);
    }

    QByteArray log() const { return root.read(OSKPaths::logFile); }
    QByteArray wakeAlarm() const { return root.read(OSKPaths::rtcWakeAlarm); }
    QList<OSKScheduledPowerEvent> events() const { return OSKRtcPowerEventScheduler().scheduledEvents(); }

    // ListInhibitors returns an array of (what, who, why, mode, uid, pid) structures, read field
    // by field in that order. An error reply gives an empty list.
    QList<Inhibitor> inhibitors() const
    {
        const QDBusMessage reply =
            bus.call(login1, login1Path, managerInterface, QStringLiteral("ListInhibitors"));
        QList<Inhibitor> result;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return result;
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            result.append({what, mode});
        }
        list.endArray();
        return result;
    }

    // Asks the mock to emit the named Manager signal with signature "b" and the single boolean
    // start.
    bool emitManagerSignal(const QString &name, bool start) const
    {
        return bus.callMock(login1, login1Path, QStringLiteral("EmitSignal"),
                            {managerInterface, name, QStringLiteral("b"), QVariant(QVariantList{start})})
                   .type() == QDBusMessage::ReplyMessage;
    }

    bool withLogind = true;
    TemporaryRoot root;
    PrivateDBus bus;
    QStringList journal;
    std::vector<OSKNotificationCenter::Token> tokens;
    std::unique_ptr<OSKPowerManager> manager;
};

class OSKPowerManagerWithoutLogindTest : public OSKPowerManagerTest
{
protected:
    OSKPowerManagerWithoutLogindTest() { withLogind = false; }
};

} // namespace

// AutoWake maps to a "wake" event and AutoPowerPriv to a "poweron" event, both owned by
// com.tarnoly. The same date twice gives two entries, and the alarm follows the earliest. Each
// accepted event logs one Panther attempt and one OK: 3 each.
TEST_F(OSKPowerManagerTest, SchedulingAddsEveryEventAndArmsTheEarliest)
{
    const QDateTime late = wholeSecondsFromNow(7200);
    const QDateTime early = wholeSecondsFromNow(3600);

    EXPECT_TRUE(manager->setAutoEvent(QStringLiteral("AutoWake"), late));
    EXPECT_EQ(wakeAlarm(), epoch(late));
    EXPECT_TRUE(manager->setAutoEvent(QStringLiteral("AutoWake"), late));
    EXPECT_TRUE(manager->setAutoEvent(QStringLiteral("AutoPowerPriv"), early));
    EXPECT_EQ(wakeAlarm(), epoch(early));
    EXPECT_EQ(events(), (QList<OSKScheduledPowerEvent>{
                            {QStringLiteral("com.tarnoly"), QStringLiteral("wake"), late},
                            {QStringLiteral("com.tarnoly"), QStringLiteral("wake"), late},
                            {QStringLiteral("com.tarnoly"), QStringLiteral("poweron"), early}}));
    EXPECT_EQ(log().count("Trying Panther method..."), 3);
    EXPECT_EQ(log().count("...OK: "), 3);

    // Kinds are spelled exactly, though removal would take them in any case; a missing date is nothing.
    for (const QString &kind : {QStringLiteral("autowake"), QStringLiteral("AUTOPOWER"),
                                QStringLiteral("AutoWakeUp"), QStringLiteral("wake"), QString()})
        EXPECT_FALSE(manager->setAutoEvent(kind, early)) << qPrintable(kind);
    EXPECT_FALSE(manager->setAutoEvent(QStringLiteral("AutoWake"), QDateTime()));
    EXPECT_EQ(events().size(), 3);
    EXPECT_EQ(log().count("Trying Panther method..."), 3);

    // Cancelling AutoPower drops the poweron event, so the alarm returns to the later wake. The
    // lowercase "autowakepriv" still cancels both wake events, which leaves the alarm at "0" and
    // the table empty.
    manager->cancelAutoEvents(QStringLiteral("AutoPower"));
    EXPECT_EQ(wakeAlarm(), epoch(late));
    manager->cancelAutoEvents(QStringLiteral("autowakepriv"));
    EXPECT_EQ(wakeAlarm(), "0");
    EXPECT_TRUE(events().isEmpty());
}

// Cancelling wake events removes only com.tarnoly's wake events. The other owner's wake at 5400 s
// is now the earliest left, so the alarm is set to it.
TEST_F(OSKPowerManagerTest, RemovingWakeEventsSparesOtherProgramsAndPowerOnEvents)
{
    const OSKScheduledPowerEvent othersWake{QStringLiteral("org.example.alarm"), QStringLiteral("wake"),
                                            wholeSecondsFromNow(5400)};
    ASSERT_TRUE(OSKRtcPowerEventScheduler().scheduleEvent(othersWake));
    const QDateTime powerOn = wholeSecondsFromNow(9000);
    ASSERT_TRUE(manager->setAutoEvent(QStringLiteral("AutoWake"), wholeSecondsFromNow(1800)));
    ASSERT_TRUE(manager->setAutoEvent(QStringLiteral("AutoWakePriv"), wholeSecondsFromNow(3600)));
    ASSERT_TRUE(manager->setAutoEvent(QStringLiteral("AutoPower"), powerOn));

    manager->cancelAutoEvents(QStringLiteral("AutoWake"));
    EXPECT_EQ(events(),
              (QList<OSKScheduledPowerEvent>{
                  othersWake, {QStringLiteral("com.tarnoly"), QStringLiteral("poweron"), powerOn}}));
    EXPECT_EQ(wakeAlarm(), epoch(othersWake.time));

    // A kind naming neither type matches nothing.
    manager->cancelAutoEvents(QStringLiteral("Sleep"));
    EXPECT_EQ(events().size(), 2);
}

// A stand-in for the fallback tool that notes its arguments and exits with $RTCWAKE_STATUS.
class OSKPowerManagerFallbackTest : public OSKPowerManagerTest
{
protected:
    // The script appends one line of its arguments per run and exits with RTCWAKE_STATUS, or 0
    // when it is unset. Only the owner may read and run it.
    void SetUp() override
    {
        OSKPowerManagerTest::SetUp();
        const QString arguments = root.file(QStringLiteral("/rtcwake-arguments"));
        ASSERT_TRUE(root.write(OSKPaths::rtcwake, "#!/bin/sh\necho \"$@\" >> '" + arguments.toUtf8() +
                                                      "'\nexit ${RTCWAKE_STATUS:-0}\n"));
        ASSERT_TRUE(QFile::setPermissions(root.file(OSKPaths::rtcwake), QFile::ReadOwner | QFile::ExeOwner));
    }
    // The status is unset so that the next test's tool succeeds again.
    void TearDown() override
    {
        qunsetenv("RTCWAKE_STATUS");
        OSKPowerManagerTest::TearDown();
    }

    QByteArray toolRuns() const { return root.read(QStringLiteral("/rtcwake-arguments")); }
};

// The table keeps the events though the RTC has no alarm to set (none in this root): they are reported
// scheduled, and the tool is run once for the whole change, with the earliest event ahead.
TEST_F(OSKPowerManagerFallbackTest, AlarmRefusedRunsTheToolOnceForTheEarliestEvent)
{
    // The table accepts all three events, so pmset is never tried. The tool runs once, with "-m no
    // -t" and the AutoPower date at 3600 s, the earliest of the three.
    ASSERT_TRUE(QFile::remove(root.file(OSKPaths::rtcWakeAlarm)));
    const QDateTime early = wholeSecondsFromNow(3600);

    EXPECT_EQ(manager->setAutoEvents({{QStringLiteral("AutoWake"), wholeSecondsFromNow(7200)},
                                      {QStringLiteral("AutoPower"), early},
                                      {QStringLiteral("AutoWakePriv"), wholeSecondsFromNow(5400)}}),
              (QList<bool>{true, true, true}));
    EXPECT_EQ(toolRuns(), "-m no -t " + epoch(early) + "\n");
    EXPECT_EQ(events().size(), 3);
    EXPECT_EQ(log().count("...OK: "), 3);
    EXPECT_EQ(log().count("Trying pmset method..."), 0);

    // A failing tool changes nothing about what the table holds.
    qputenv("RTCWAKE_STATUS", "1");
    EXPECT_TRUE(manager->setAutoEvent(QStringLiteral("AutoWake"), wholeSecondsFromNow(9000)));
    EXPECT_EQ(toolRuns().count('\n'), 2);
    EXPECT_EQ(events().size(), 4);
    EXPECT_EQ(log().count("...OK !"), 0);
}

// With the table refused (a folder stands where the file should be), the tool sets the RTC for the
// earliest refused date, once per change; a date already past is refused without running it.
TEST_F(OSKPowerManagerFallbackTest, RefusedSchedulingFallsBackToRtcwake)
{
    // Four dates go through Panther and then pmset. The tool runs once for the single event and
    // once for the batch. In the batch, the date 60 s in the past is refused, so the tool gets
    // early plus 60, and three successes are logged.
    ASSERT_TRUE(root.makeParent(OSKPaths::scheduledPowerEvents));
    ASSERT_TRUE(QDir().mkdir(root.file(OSKPaths::scheduledPowerEvents)));
    const QDateTime early = wholeSecondsFromNow(3600);

    EXPECT_TRUE(manager->setAutoEvent(QStringLiteral("AutoWake"), early));
    EXPECT_EQ(manager->setAutoEvents({{QStringLiteral("AutoPower"), wholeSecondsFromNow(7200)},
                                      {QStringLiteral("AutoWake"), wholeSecondsFromNow(-60)},
                                      {QStringLiteral("AutoWake"), early.addSecs(60)}}),
              (QList<bool>{true, false, true}));
    EXPECT_EQ(toolRuns(), "-m no -t " + epoch(early) + "\n-m no -t " + epoch(early.addSecs(60)) + "\n");
    EXPECT_EQ(log().count("Trying Panther method..."), 4);
    EXPECT_EQ(log().count("Trying pmset method..."), 4);
    EXPECT_EQ(log().count("...OK !"), 3);

    // Now the tool fails, so the fallback fails and no further success is logged.
    qputenv("RTCWAKE_STATUS", "1");
    EXPECT_FALSE(manager->setAutoEvent(QStringLiteral("AutoWake"), early));
    EXPECT_EQ(log().count("...OK !"), 3);
}

// The table would refuse a date gone by, and the tool would then set the RTC for some other event and
// report that as this one's success.
TEST_F(OSKPowerManagerFallbackTest, PastDateIsRefusedWithoutTheTool)
{
    // The table is working here. Both a date 60 s past and the present moment are refused, with
    // one pmset attempt logged for each but no tool run, and the table keeps its single event.
    ASSERT_TRUE(manager->setAutoEvent(QStringLiteral("AutoWake"), wholeSecondsFromNow(3600)));
    EXPECT_FALSE(manager->setAutoEvent(QStringLiteral("AutoWake"), wholeSecondsFromNow(-60)));
    EXPECT_FALSE(manager->setAutoEvent(QStringLiteral("AutoPower"), QDateTime::currentDateTimeUtc()));
    EXPECT_TRUE(toolRuns().isEmpty());
    EXPECT_EQ(log().count("Trying pmset method..."), 2);
    EXPECT_EQ(log().count("...OK !"), 0);
    EXPECT_EQ(events().size(), 1);
}

// With logind present, sleep becomes logind's Suspend(false). The mock logs the call, possibly
// after sleepSystem returns, hence the wait. The kernel's power-state file is left as written in
// SetUp.
TEST_F(OSKPowerManagerTest, ForceSleepReachesLogindSuspend)
{
    EXPECT_TRUE(manager->sleepSystem());
    EXPECT_TRUE(log().contains("Mise en veille forcee.\n"));
    EXPECT_FALSE(log().contains("Erreur"));
    EXPECT_TRUE(waitUntil([&] { return bus.mockLog(login1).contains("Suspend False"); }))
        << bus.mockLog(login1).constData();
    EXPECT_EQ(root.read(OSKPaths::powerState), "freeze mem disk\n");
}

TEST_F(OSKPowerManagerTest, ForceSleepRefusedByLogindIsLogged)
{
    // Replaces the mock's Suspend with one that raises OperationInProgress.
    ASSERT_EQ(bus.callMock(login1, login1Path, QStringLiteral("AddMethod"),
                           {managerInterface, QStringLiteral("Suspend"), QStringLiteral("b"), QString(),
                            QStringLiteral("raise dbus.exceptions.DBusException('busy', "
                                           "name='org.freedesktop.login1.OperationInProgress')")})
                  .type(),
              QDBusMessage::ReplyMessage);
    EXPECT_FALSE(manager->sleepSystem());
    EXPECT_EQ(log().count("Erreur lors de la mise en veille forcee\n"), 1);
    // A refusal by logind is not worked around behind its back.
    EXPECT_EQ(root.read(OSKPaths::powerState), "freeze mem disk\n");
}

// Only a refusal is logged as an error; with nobody to ask, forced sleep stops silently.
TEST_F(OSKPowerManagerWithoutLogindTest, ForceSleepWithoutLogindAsksTheKernel)
{
    // Without logind, "mem" is written to the power-state file, with no newline.
    EXPECT_TRUE(manager->sleepSystem());
    EXPECT_EQ(root.read(OSKPaths::powerState), "mem");

    // A kernel control that takes no write: the kernel refused.
    ASSERT_TRUE(QFile::remove(root.file(OSKPaths::powerState)));
    // Writes to /dev/full fail (ENOSPC), so the kernel's refusal is logged as the one error line.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), root.file(OSKPaths::powerState)));
    EXPECT_FALSE(manager->sleepSystem());
    EXPECT_EQ(log().count("Erreur lors de la mise en veille forcee\n"), 1);

    // With the file gone, the call fails without an error line. All three attempts logged the
    // opening line.
    ASSERT_TRUE(QFile::remove(root.file(OSKPaths::powerState)));
    EXPECT_FALSE(manager->sleepSystem());
    EXPECT_EQ(log().count("Mise en veille forcee.\n"), 3);
    EXPECT_EQ(log().count("Erreur lors de la mise en veille forcee\n"), 1);
}

// After startup the manager holds one delay lock on "sleep:shutdown". Once the alarm has been
// overwritten with "0", PrepareForSleep(true) must post systemWillSleep, put the wake date back in
// the alarm, and release the lock.
TEST_F(OSKPowerManagerTest, SleepIsAnnouncedArmedAndAcknowledgedThenWakeRetakesTheLock)
{
    ASSERT_TRUE(waitUntil([&] { return inhibitors().size() == 1; }));
    EXPECT_EQ(inhibitors().value(0).what, QStringLiteral("sleep:shutdown"));
    EXPECT_EQ(inhibitors().value(0).mode, QStringLiteral("delay"));

    const QDateTime wake = wholeSecondsFromNow(3600);
    ASSERT_TRUE(manager->setAutoEvent(QStringLiteral("AutoWake"), wake));
    // Another program took the RTC's one slot meanwhile; the sleep must put ours back.
    ASSERT_TRUE(root.write(OSKPaths::rtcWakeAlarm, "0"));

    ASSERT_TRUE(emitManagerSignal(QStringLiteral("PrepareForSleep"), true));
    ASSERT_TRUE(waitUntil([&] { return !journal.isEmpty(); }));
    EXPECT_EQ(journal, QStringList{TLNotificationNames::systemWillSleep});
    EXPECT_EQ(wakeAlarm(), epoch(wake));
    EXPECT_TRUE(waitUntil([&] { return inhibitors().isEmpty(); }));

    journal.clear();
    // On waking, the wake key is posted before systemDidWake, and the lock is taken again.
    ASSERT_TRUE(emitManagerSignal(QStringLiteral("PrepareForSleep"), false));
    ASSERT_TRUE(waitUntil([&] { return journal.size() == 2; }));
    EXPECT_EQ(journal, (QStringList{QStringLiteral("key 255"), TLNotificationNames::systemDidWake}));
    EXPECT_TRUE(waitUntil([&] { return inhibitors().size() == 1; }));
}

// PrepareForShutdown(true) posts systemWillPowerOff and releases the lock.
TEST_F(OSKPowerManagerTest, ShutdownIsAnnouncedAndAcknowledged)
{
    ASSERT_TRUE(waitUntil([&] { return inhibitors().size() == 1; }));
    ASSERT_TRUE(emitManagerSignal(QStringLiteral("PrepareForShutdown"), true));
    ASSERT_TRUE(waitUntil([&] { return !journal.isEmpty(); }));
    EXPECT_EQ(journal, QStringList{TLNotificationNames::systemWillPowerOff});
    EXPECT_TRUE(waitUntil([&] { return inhibitors().isEmpty(); }));

    // A shutdown called off leaves the lock held again, without a notification.
    ASSERT_TRUE(emitManagerSignal(QStringLiteral("PrepareForShutdown"), false));
    EXPECT_TRUE(waitUntil([&] { return inhibitors().size() == 1; }));
    EXPECT_EQ(journal.size(), 1);
}

TEST_F(OSKPowerManagerTest, OtherMessagesAreAcknowledgedWithoutNotification)
{
    ASSERT_TRUE(waitUntil([&] { return inhibitors().size() == 1; }));
    // Neither message code posts a notification or touches the lock. processEvents lets any queued
    // work run before the checks.
    manager->systemPowerHasChanged(0xE0000270u, 0);
    manager->systemPowerHasChanged(0xE0000280u + 1, 12345);
    QCoreApplication::processEvents();
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(inhibitors().size(), 1);
}

// The test's own process is the one using the manager: were SIGTERM not caught, it would end here.
TEST_F(OSKPowerManagerTest, TerminationSignalIsLoggedAnnouncedAndSurvived)
{
    // The signal is sent to this process. The manager must log it, post systemWillPowerOff and
    // keep running, and a second signal is handled the same way.
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return log().contains("SIG 15 recu.\n"); })) << log().constData();
    ASSERT_TRUE(waitUntil([&] { return journal.size() == 1; }));
    EXPECT_EQ(journal, QStringList{TLNotificationNames::systemWillPowerOff});

    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    EXPECT_TRUE(waitUntil([&] { return log().count("SIG 15 recu.\n") == 2 && journal.size() == 2; }));
    // The lock of the real announcements is not the signal's to release.
    EXPECT_EQ(inhibitors().size(), 1);
}
