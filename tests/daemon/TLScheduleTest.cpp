/*
 * Checks one scheduled occurrence of a daily entry: which entries yield one, how day flags and
 * hour and minute are read, and when the occurrence may act, warn or count as timed out. It also
 * checks how acting tries the user's agent before the daemon side, how the description shows the
 * date, and how power events are listed. A TestScheduleEnvironment serves as the clock, console
 * user and agent. The probe plug-in's recorder counts each call made into the plug-in. Tests only
 * move the fake clock, so waiting for the agent costs no real time.
 */
#include "TLSchedule.h"

#include "ScheduleProbeRecorder.h"
#include "ScheduleTestPlugIns.h"
#include "TemporaryRoot.h"
#include "TestScheduleEnvironment.h"
#include "foundation/TLScheduleKeys.h"

#include "foundation/OSKPaths.h"

#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using Keys = TLScheduleKeys;

const QString probe = ScheduleTestPlugIns::probeIdentifier;
// A zone without daylight saving, so that every date below means one instant only.
const QTimeZone eastOne(3600);
// Monday 7 December 2026.
const QDate monday(2026, 12, 7);

QDateTime at(const QDate &day, int hour, int minute, int second = 0, int msec = 0)
{
    return QDateTime(day, QTime(hour, minute, second, msec), eastOne);
}

// The values stay QVariant so cases can pass numbers or strings; both the numeric and the "1"/"60"
// string forms below open the warning window.
QVariantMap alertParameters(const QVariant &alert, const QVariant &delay)
{
    return {{QStringLiteral("Alert"), alert}, {QStringLiteral("Delay before alert"), delay}};
}

class TLScheduleTest : public ::testing::Test
{
protected:
    // The recorder is fetched fresh for each test, so call counts start from zero.
    void SetUp() override
    {
        recorder = ScheduleTestPlugIns::freshRecorder();
        // Stops the test at once if the plug-in did not load, since every later check reads the
        // recorder.
        ASSERT_NE(recorder, nullptr) << "the probe plug-in does not load from "
                                     << ScheduleTestPlugIns::probePath().toStdString();
    }

    // The occurrence of the entry on the day of `reference`, built while the clock shows `reference`.
    std::unique_ptr<TLSchedule> make(const QVariantMap &entry, const QDateTime &reference,
                                     const QString &path = ScheduleTestPlugIns::probePath())
    {
        // The clock is set before creation so the environment and the reference argument agree on
        // the instant that construction sees.
        environment.setNow(reference);
        return TLSchedule::create(entry, TLLoadedPlugIn::atPath(path), reference, environment);
    }

    TestScheduleEnvironment environment;
    ScheduleProbeRecorder *recorder = nullptr;
};

// An occurrence is built only if the entry is enabled, runs on the reference's weekday, and its
// time is at most 5 s past; 08:00:05 still yields, 08:00:06 does not. The plug-in path must also
// hold a daemon plug-in bundle.
TEST_F(TLScheduleTest, ConstructionYieldsOnlyWhatCanStillFire)
{
    const QVariantMap daily = ScheduleTestPlugIns::dailyEntry(probe, 8, 0);
    // Copies the daily entry so that each case changes exactly one key.
    auto with = [&](const QString &key, const QVariant &value) {
        QVariantMap entry = daily;
        entry.insert(key, value);
        return entry;
    };
    QVariantMap noDay = daily;
    for (const QString &day : Keys::daysFromMonday)
        noDay.insert(day, 0);
    QVariantMap editorDays = daily; // a new entry of the editor carries booleans
    for (const QString &day : Keys::daysFromMonday)
        editorDays.insert(day, true);

    struct Case
    {
        const char *what;
        QVariantMap entry;
        QDateTime reference;
        QString path;
        bool yields;
    };
    const QString probePath = ScheduleTestPlugIns::probePath();
    // "Is Enabled" with no digits, such as "oui", counts as disabled, as does a missing key;
    // booleans from the editor count as enabled days.
    const Case cases[] = {
        {"enabled, every day, ahead", daily, at(monday, 7, 0), probePath, true},
        {"Is Enabled 0", with(Keys::isEnabled, 0), at(monday, 7, 0), probePath, false},
        {"Is Enabled without digits", with(Keys::isEnabled, QStringLiteral("oui")), at(monday, 7, 0),
         probePath, false},
        {"Is Enabled absent",
         [&] {
             QVariantMap entry = daily;
             entry.remove(Keys::isEnabled);
             return entry;
         }(),
         at(monday, 7, 0), probePath, false},
        {"all seven days 0", noDay, at(monday, 7, 0), probePath, false},
        {"days as booleans", editorDays, at(monday, 7, 0), probePath, true},
        {"not one of its weekdays",
         ScheduleTestPlugIns::entryOnDay(probe, QStringLiteral("Active On Tuesday"), 8, 0), at(monday, 7, 0),
         probePath, false},
        {"3 s past", daily, at(monday, 8, 0, 3), probePath, true},
        {"exactly 5 s past", daily, at(monday, 8, 0, 5), probePath, true},
        {"6 s past", daily, at(monday, 8, 0, 6), probePath, false},
        {"class not derived from TLDaemonPlugIn", daily, at(monday, 7, 0),
         ScheduleTestPlugIns::notDaemonPath(), false},
        {"no bundle there", daily, at(monday, 7, 0),
         ScheduleTestPlugIns::folder() + QStringLiteral("/Gone.tlplugin"), false},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<TLSchedule> schedule = make(c.entry, c.reference, c.path);
        EXPECT_EQ(schedule != nullptr, c.yields) << c.what;
        if (schedule) {
            // Even when built 3 or 5 s late, the date stays 08:00 on the same Monday rather than
            // moving to the next day.
            EXPECT_EQ(schedule->calendarDate(), at(monday, 8, 0)) << c.what;
        }
    }
}

// Any nonzero day value seems to let construction go on, but only 1 marks a day on which the
// occurrence is active.
TEST_F(TLScheduleTest, DayValueTwoIsAcceptedAsADayButIsNeverActive)
{
    // Monday 1 and Tuesday 2: the entry has a day, so it is built on Monday, but Tuesday is not its day.
    QVariantMap entry = ScheduleTestPlugIns::entryOnDay(probe, QStringLiteral("Active On Monday"), 8, 0);
    entry.insert(QStringLiteral("Active On Tuesday"), 2);
    const std::unique_ptr<TLSchedule> onMonday = make(entry, at(monday, 7, 0));
    ASSERT_NE(onMonday, nullptr);
    EXPECT_TRUE(onMonday->isActiveDay(at(monday, 8, 0)));
    EXPECT_FALSE(onMonday->isActiveDay(at(monday.addDays(1), 8, 0)));
    EXPECT_EQ(make(entry, at(monday.addDays(1), 7, 0)), nullptr);

    // Only Tuesday, at 2: every construction step before the weekday test passes, and still nothing.
    entry.insert(QStringLiteral("Active On Monday"), 0);
    // Seven days from Monday covers each weekday once, so the value 2 yields nothing on any of
    // them.
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(make(entry, at(monday.addDays(day), 7, 0)), nullptr) << day;
}

// Integers, strings with or without a leading zero, a qint64 and a double all give 07:00, and the
// date keeps the reference's +01:00 offset (3600 s).
TEST_F(TLScheduleTest, HourAndMinuteReadAsIntegersWhateverTheirType)
{
    struct Case
    {
        QVariant hour;
        QVariant minute;
    };
    const Case cases[] = {
        {7, 0},
        {QStringLiteral("7"), QStringLiteral("00")},
        {QStringLiteral("07"), QStringLiteral("0")},
        {qint64(7), 0.0},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<TLSchedule> schedule =
            make(ScheduleTestPlugIns::dailyEntry(probe, c.hour, c.minute), at(monday, 6, 0));
        ASSERT_NE(schedule, nullptr) << c.hour.toString().toStdString();
        EXPECT_EQ(schedule->calendarDate(), at(monday, 7, 0)) << c.hour.toString().toStdString();
        EXPECT_EQ(schedule->calendarDate().offsetFromUtc(), 3600);
    }
}

// The bundle paths are compared in canonical form, because the plug-in may report the same file by
// a different spelling.
TEST_F(TLScheduleTest, RecordCarriesTheEntryAndItsPlugIn)
{
    const QVariantMap entry = ScheduleTestPlugIns::dailyEntry(
        probe, 8, 0, {{QStringLiteral("Needs Wake Up"), 1}, {QStringLiteral("Needs Startup"), 2}});
    const std::unique_ptr<TLSchedule> schedule = make(entry, at(monday, 7, 0));
    ASSERT_NE(schedule, nullptr);
    EXPECT_EQ(schedule->parameters(), entry);
    EXPECT_EQ(schedule->actionType(), probe);
    EXPECT_EQ(QFileInfo(schedule->actionBundlePath()).canonicalFilePath(),
              QFileInfo(ScheduleTestPlugIns::probePath()).canonicalFilePath());
    // The -5 matches the 5 s of grace after the date seen in construction and in canAct.
    EXPECT_EQ(schedule->timeOut(), -5);
    // The daemon side asks for exactly 1.
    EXPECT_TRUE(schedule->needsWakeUp());
    EXPECT_FALSE(schedule->needsStartup());
}

// With the date at 08:00, canAct holds from 999 ms before through 5000 ms after, inclusive; 1000
// ms before is too early. From 5010 ms on, isTimedOut holds instead.
TEST_F(TLScheduleTest, DueAndTimedOutAroundTheDate)
{
    struct Case
    {
        qint64 msecsAfterDate; // where the clock stands
        bool canAct;
        bool timedOut;
    };
    const Case cases[] = {
        {-1500, false, false}, {-1000, false, false}, {-999, true, false}, {-500, true, false},
        {0, true, false},      {5000, true, false},   {5010, false, true}, {60000, false, true},
    };
    const QDateTime date = at(monday, 8, 0);
    const std::unique_ptr<TLSchedule> schedule =
        make(ScheduleTestPlugIns::dailyEntry(probe, 8, 0), at(monday, 7, 0));
    ASSERT_NE(schedule, nullptr);
    for (const Case &c : cases) {
        // Only the clock moves between cases; the same occurrence is queried each time.
        environment.setNow(date.addMSecs(c.msecsAfterDate));
        EXPECT_EQ(schedule->canAct(), c.canAct) << c.msecsAfterDate;
        EXPECT_EQ(schedule->isTimedOut(), c.timedOut) << c.msecsAfterDate;
    }
}

// With Alert 1 and a delay of 60, warning is allowed while whole seconds ahead lie from 60 down to
// 1. 60999 ms gives 60, which is inside the window; 61000 gives 61, which is outside; 999 gives 0,
// where acting takes over. Alert 0 or no parameters never warn.
TEST_F(TLScheduleTest, WarningWindowRunsFromTheDelayToOneSecondAhead)
{
    struct Case
    {
        QVariantMap parameters;
        qint64 msecsAhead;
        bool canAnticipate;
    };
    const QVariantMap alert60 = alertParameters(1, 60);
    const Case cases[] = {
        {alert60, 61000, false},
        {alert60, 60999, true}, // whole interval 60
        {alert60, 60000, true},
        {alert60, 30000, true},
        {alert60, 1000, true},
        {alert60, 999, false}, // whole interval 0: the action's turn
        {alert60, 0, false},
        {alert60, -2000, false},
        {alertParameters(0, 60), 30000, false},
        {alertParameters(0, 60), 1000, false},
        {alertParameters(QStringLiteral("1"), QStringLiteral("60")), 30000, true},
        {{}, 30000, false},
    };
    const QDateTime date = at(monday, 8, 0);
    // An answering agent is needed for warning at all, as WarningWaitsForAnAgentThatTakesIt shows.
    environment.setAgentAnswersFromNowOn(true);
    for (const Case &c : cases) {
        const std::unique_ptr<TLSchedule> schedule =
            make(ScheduleTestPlugIns::dailyEntry(probe, 8, 0, c.parameters), at(monday, 7, 0));
        ASSERT_NE(schedule, nullptr);
        environment.setNow(date.addMSecs(-c.msecsAhead));
        EXPECT_EQ(schedule->canAnticipate(), c.canAnticipate)
            << c.msecsAhead << " " << QVariant(c.parameters).toString().toStdString();
    }
}

TEST_F(TLScheduleTest, WarningIsGivenOnce)
{
    const std::unique_ptr<TLSchedule> schedule =
        make(ScheduleTestPlugIns::dailyEntry(probe, 8, 0, alertParameters(1, 60)), at(monday, 7, 59, 30));
    ASSERT_NE(schedule, nullptr);
    environment.setAgentAnswersFromNowOn(true);
    schedule->anticipateNow();
    EXPECT_EQ(recorder->anticipateCalls, 1);
    // Once the plug-in has taken the warning, the window closes, and the later call at 07:59:50
    // reaches nothing.
    EXPECT_FALSE(schedule->canAnticipate());
    environment.setNow(at(monday, 7, 59, 50));
    schedule->anticipateNow();
    EXPECT_EQ(recorder->anticipateCalls, 1);
    EXPECT_EQ(recorder->actInUserAgentCalls, 0);
    EXPECT_EQ(recorder->actInDaemonCalls, 0);
}

TEST_F(TLScheduleTest, WarningWaitsForAnAgentThatTakesIt)
{
    const std::unique_ptr<TLSchedule> schedule =
        make(ScheduleTestPlugIns::dailyEntry(probe, 8, 0, alertParameters(1, 60)), at(monday, 7, 59, 30));
    ASSERT_NE(schedule, nullptr);

    // No agent answers the ping: nothing is asked of the plug-in.
    environment.setAgentAnswersFromNowOn(false);
    EXPECT_FALSE(schedule->canAnticipate());
    schedule->anticipateNow();
    EXPECT_EQ(recorder->anticipateCalls, 0);

    // The agent answers but the request cannot be delivered: asked again on the next tick.
    environment.setAgentAnswersFromNowOn(true);
    // A false answer from the plug-in leaves the warning pending, so the next call asks again.
    recorder->anticipateAnswer = false;
    schedule->anticipateNow();
    EXPECT_EQ(recorder->anticipateCalls, 1);
    EXPECT_TRUE(schedule->canAnticipate());
    recorder->anticipateAnswer = true;
    schedule->anticipateNow();
    EXPECT_EQ(recorder->anticipateCalls, 2);
    EXPECT_FALSE(schedule->canAnticipate());
}

// Acting pings the agent once a second until it answers or the occurrence times out. In the first
// case, pings at 0 to 5 s fail, six pauses of 1000 ms follow, and the daemon side acts. The log
// line ends with the console user 501 and a number, which is 1 in each case where an agent
// answered.
TEST_F(TLScheduleTest, ActingGivesTheAgentTheFirstChance)
{
    struct Case
    {
        const char *what;
        QList<bool> scriptedPings;
        bool laterPings;
        bool agentTakesIt;
        int pauses;
        int actInDaemonCalls;
        const char *logTail;
    };
    const Case cases[] = {
        // Pings at 0 to 5 s past fail; at 6 s the occurrence is timed out and falls to the daemon side.
        {"no agent", {}, false, false, 6, 1, "(501 - 0)"},
        {"agent answers", {}, true, true, 0, 0, "(501 - 1)"},
        {"agent answers after 2 s", {false, false}, true, true, 2, 0, "(501 - 1)"},
        {"agent answers but does not take it", {}, true, false, 0, 1, "(501 - 1)"},
    };
    const QDateTime date = at(monday, 8, 0);
    const QVariantMap parameters{{QStringLiteral("Mark"), QStringLiteral("one")}};
    for (const Case &c : cases) {
        // The log file is written under a temporary root, whose log directory is created first.
        TemporaryRoot root;
        ASSERT_TRUE(root.makeParent(OSKPaths::logFile));
        // Each case gets its own environment, so the scripted answers and the recorded pauses
        // start empty.
        TestScheduleEnvironment world;
        world.scriptAgentAnswers(c.scriptedPings);
        world.setAgentAnswersFromNowOn(c.laterPings);
        world.setNow(at(monday, 7, 0));
        std::unique_ptr<TLSchedule> schedule =
            TLSchedule::create(ScheduleTestPlugIns::dailyEntry(probe, 8, 0, parameters),
                               TLLoadedPlugIn::atPath(ScheduleTestPlugIns::probePath()), world.now(), world);
        ASSERT_NE(schedule, nullptr) << c.what;
        *recorder = ScheduleProbeRecorder();
        recorder->actInUserAgentAnswer = c.agentTakesIt;
        world.setNow(date);

        schedule->actNow();

        // QList<int>(n, 1000) holds n waits of 1000 ms; for example, "agent answers after 2 s"
        // expects {1000, 1000}.
        EXPECT_EQ(world.pauses(), QList<int>(c.pauses, 1000)) << c.what;
        EXPECT_EQ(recorder->actInUserAgentCalls, 1) << c.what;
        EXPECT_EQ(recorder->actInDaemonCalls, c.actInDaemonCalls) << c.what;
        if (c.actInDaemonCalls > 0) {
            EXPECT_EQ(recorder->lastParameters, parameters) << c.what;
            EXPECT_EQ(recorder->lastDate, date) << c.what;
        }
        const QString log = QString::fromUtf8(root.read(OSKPaths::logFile));
        const QString line = QStringLiteral("Acting %1 @ 2026 Monday 07 December a 08:00 +0100 %2\n")
                                 .arg(probe, QString::fromLatin1(c.logTail));
        EXPECT_TRUE(log.endsWith(line)) << c.what << "\n" << log.toStdString();
    }
}

// Whoever is at the console when the action comes hears of it first, even if the warning went to someone
// else; the daemon then knows whose agent it asked.
TEST_F(TLScheduleTest, ANewConsoleUserIsWarnedBeforeTheActionReachesTheirSession)
{
    // If user 502 holds the console when acting starts, the plug-in is warned a second time, for
    // that user. The occurrence then records 502 as both the warned user and the user asked to
    // act.
    const struct
    {
        const char *what;
        uint atAction;
        int warnings;
    } cases[] = {
        {"same user", 501, 1},
        {"another user took the console", 502, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        *recorder = ScheduleProbeRecorder();
        recorder->actInUserAgentAnswer = true;
        environment.setConsoleUser(501);
        const std::unique_ptr<TLSchedule> schedule =
            make(ScheduleTestPlugIns::dailyEntry(probe, 8, 0, alertParameters(1, 60)), at(monday, 7, 59, 30));
        ASSERT_NE(schedule, nullptr);
        environment.setAgentAnswersFromNowOn(true);
        schedule->anticipateNow();
        EXPECT_EQ(schedule->warnedUser(), std::optional<uint>(501));

        environment.setConsoleUser(c.atAction);
        environment.setNow(at(monday, 8, 0));
        schedule->actNow();
        EXPECT_EQ(recorder->anticipateCalls, c.warnings);
        EXPECT_EQ(recorder->actInUserAgentCalls, 1);
        EXPECT_EQ(schedule->warnedUser(), std::optional<uint>(c.atAction));
        EXPECT_EQ(schedule->askedToActUser(), std::optional<uint>(c.atAction));
    }
}

TEST_F(TLScheduleTest, ActingDoesNothingBeforeTheDateOrAfterTheTimeOut)
{
    const std::unique_ptr<TLSchedule> schedule =
        make(ScheduleTestPlugIns::dailyEntry(probe, 8, 0), at(monday, 7, 0));
    ASSERT_NE(schedule, nullptr);
    environment.setAgentAnswersFromNowOn(true);
    recorder->actInUserAgentAnswer = true;
    // 07:59:58 is 2 s before the date, outside the 999 ms lead, and 08:00:06 is past the 5 s
    // timeout. Neither reaches the plug-in or pauses to wait for an agent.
    for (const QDateTime &now : {at(monday, 7, 59, 58), at(monday, 8, 0, 6)}) {
        environment.setNow(now);
        schedule->actNow();
    }
    EXPECT_EQ(recorder->actInUserAgentCalls, 0);
    EXPECT_EQ(recorder->actInDaemonCalls, 0);
    EXPECT_TRUE(environment.pauses().isEmpty());
}

// The date is shown with the offset of the reference's own zone: Paris gives +0100 in December and
// +0200 in July, and a -4:30 fixed zone gives -0430.
TEST_F(TLScheduleTest, DescriptionShowsTheDateInItsOwnZone)
{
    struct Case
    {
        QDateTime reference;
        int hour;
        const char *expected;
    };
    const QTimeZone paris("Europe/Paris");
    // The zone comes from the system's time zone data, so the test stops if it cannot be found.
    ASSERT_TRUE(paris.isValid());
    const Case cases[] = {
        {QDateTime(monday, QTime(12, 0), eastOne), 23, "2026 Monday 07 December a 23:00 +0100"},
        {QDateTime(monday, QTime(12, 0), paris), 23, "2026 Monday 07 December a 23:00 +0100"},
        {QDateTime(QDate(2026, 7, 6), QTime(6, 0), paris), 7, "2026 Monday 06 July a 07:00 +0200"},
        {QDateTime(QDate(2026, 3, 1), QTime(0, 0), QTimeZone(-(4 * 3600 + 1800))), 9,
         "2026 Sunday 01 March a 09:00 -0430"},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<TLSchedule> schedule =
            make(ScheduleTestPlugIns::dailyEntry(probe, c.hour, 0), c.reference);
        ASSERT_NE(schedule, nullptr) << c.expected;
        EXPECT_EQ(schedule->actionDescription(),
                  probe + QStringLiteral(" @ ") + QString::fromLatin1(c.expected));
    }
}

// Each call appends one event map holding the type and date, unless an event of that type is
// already listed; then it returns false and leaves the list as it is.
TEST_F(TLScheduleTest, PowerEventIsAnticipatedOncePerType)
{
    const std::unique_ptr<TLSchedule> schedule =
        make(ScheduleTestPlugIns::dailyEntry(probe, 8, 0), at(monday, 7, 0));
    ASSERT_NE(schedule, nullptr);
    const QString wake = QStringLiteral("wake");
    QVariantList events;
    EXPECT_TRUE(schedule->mustAnticipate(events, wake));
    ASSERT_EQ(events.size(), 1);
    const QVariantMap first = events.first().toMap();
    EXPECT_EQ(first.value(Keys::actionType).toString(), wake);
    EXPECT_EQ(first.value(Keys::actionDate).toDateTime(), at(monday, 8, 0));

    EXPECT_FALSE(schedule->mustAnticipate(events, wake));
    EXPECT_EQ(events.size(), 1);
    EXPECT_TRUE(schedule->mustAnticipate(events, QStringLiteral("wakepoweron")));
    EXPECT_EQ(events.size(), 2);
}

} // namespace
