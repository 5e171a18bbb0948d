#include "TLScheduleBuilder.h"

#include "ScheduleTestPlugIns.h"
#include "TLSchedule.h"
#include "TestScheduleEnvironment.h"
#include "foundation/TLScheduleKeys.h"

#include "foundation/OSKBundle.h"
#include "plugins/TLPlugInLoader.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using Keys = TLScheduleKeys;

const QString probe = ScheduleTestPlugIns::probeIdentifier;
const QString markKey = QStringLiteral("Mark");
const QTimeZone eastOne(3600);
// Monday 7 December 2026; the 9th is a Wednesday.
const QDate monday(2026, 12, 7);
const QDate wednesday(2026, 12, 9);

QDateTime at(const QDate &day, int hour, int minute, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second), eastOne);
}

QList<QDateTime> datesOf(const TLScheduleBuilder::Result &result)
{
    QList<QDateTime> dates;
    for (const std::unique_ptr<TLSchedule> &schedule : result.events)
        dates.append(schedule->calendarDate());
    return dates;
}

std::string describe(const QList<QDateTime> &dates)
{
    QStringList texts;
    for (const QDateTime &date : dates)
        texts.append(date.toString(Qt::ISODate));
    return texts.join(u", ").toStdString();
}

class TLScheduleBuilderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The daemon's own table: both fixture bundles pass the folder's rules.
        for (const TLPlugInLoader::LoadedPlugIn &plugIn :
             TLPlugInLoader::loadPlugInsInFolder(ScheduleTestPlugIns::folder(), TLPlugInSide::Daemon))
            pluginTypes.insert(plugIn.identifier,
                               {plugIn.bundle->bundlePath(), plugIn.bundle, plugIn.pluginClass});
    }

    void SetUp() override
    {
        ASSERT_TRUE(pluginTypes.contains(probe));
        ASSERT_TRUE(pluginTypes.contains(ScheduleTestPlugIns::notDaemonIdentifier));
    }

    TLScheduleBuilder::Result build(const QVariantList &entries, const QDateTime &reference,
                                    const std::function<bool(const TLSchedule &)> &isRetired = {})
    {
        environment.setNow(reference);
        return TLScheduleBuilder::build(entries, pluginTypes, reference, environment, isRetired);
    }

    static inline TLPlugInTable pluginTypes;
    TestScheduleEnvironment environment;
};

TEST_F(TLScheduleBuilderTest, DailyEntryPastItsTimeStartsTomorrow)
{
    const TLScheduleBuilder::Result result =
        build({ScheduleTestPlugIns::dailyEntry(probe, 8, 0)}, at(monday, 9, 0));
    EXPECT_EQ(datesOf(result), (QList<QDateTime>{at(monday.addDays(1), 8, 0), at(monday.addDays(2), 8, 0)}))
        << describe(datesOf(result));
    EXPECT_EQ(result.keptEntries, 1);
    EXPECT_EQ(result.productiveEntries, 1);
    EXPECT_EQ(result.days, 3);
    EXPECT_FALSE(result.cutShort);
}

TEST_F(TLScheduleBuilderTest, WeeklyEntryWalksToItsSecondWeekday)
{
    struct Case
    {
        QDateTime reference;
        QList<QDateTime> expected;
        int days;
    };
    const Case cases[] = {
        {at(wednesday, 7, 0), {at(wednesday, 8, 0), at(wednesday.addDays(7), 8, 0)}, 8},
        {at(wednesday, 9, 0), {at(wednesday.addDays(7), 8, 0), at(wednesday.addDays(14), 8, 0)}, 15},
        {at(wednesday.addDays(1), 7, 0),
         {at(wednesday.addDays(7), 8, 0), at(wednesday.addDays(14), 8, 0)},
         14},
    };
    const QVariantMap entry =
        ScheduleTestPlugIns::entryOnDay(probe, QStringLiteral("Active On Wednesday"), 8, 0);
    for (const Case &c : cases) {
        const TLScheduleBuilder::Result result = build({entry}, c.reference);
        EXPECT_EQ(datesOf(result), c.expected) << describe(datesOf(result));
        EXPECT_EQ(result.days, c.days) << c.reference.toString(Qt::ISODate).toStdString();
        EXPECT_FALSE(result.cutShort);
    }
}

TEST_F(TLScheduleBuilderTest, UnusableEntriesAreDropped)
{
    QVariantMap disabled = ScheduleTestPlugIns::dailyEntry(probe, 9, 0);
    disabled.insert(Keys::isEnabled, 0);
    QVariantMap noDay = ScheduleTestPlugIns::dailyEntry(probe, 10, 0);
    for (const QString &day : Keys::daysFromMonday)
        noDay.insert(day, 0);
    const QVariantMap unknown =
        ScheduleTestPlugIns::dailyEntry(QStringLiteral("com.tarnoly.test.Nobody"), 11, 0);
    const QVariantMap kept = ScheduleTestPlugIns::dailyEntry(probe, 12, 0);

    const TLScheduleBuilder::Result result =
        build({disabled, noDay, QStringLiteral("not an entry"), unknown, kept}, at(monday, 7, 0));
    EXPECT_EQ(result.keptEntries, 1);
    EXPECT_EQ(datesOf(result), (QList<QDateTime>{at(monday, 12, 0), at(monday.addDays(1), 12, 0)}))
        << describe(datesOf(result));

    const TLScheduleBuilder::Result none = build({disabled, noDay, unknown}, at(monday, 7, 0));
    EXPECT_EQ(none.keptEntries, 0);
    EXPECT_TRUE(none.events.empty());
    EXPECT_EQ(none.days, 1);
    EXPECT_FALSE(none.cutShort);
}

TEST_F(TLScheduleBuilderTest, SortByDateKeepsTheUsersOrderWithinAMinute)
{
    // The 07:00 entry comes last in the list, so the sort has to move every other one.
    QVariantList entries;
    for (const QString &mark : {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")})
        entries.append(ScheduleTestPlugIns::dailyEntry(probe, 8, 0, {{markKey, mark}}));
    entries.append(ScheduleTestPlugIns::dailyEntry(probe, 7, 0, {{markKey, QStringLiteral("early")}}));

    const TLScheduleBuilder::Result result = build(entries, at(monday, 6, 0));
    QStringList marks;
    for (const std::unique_ptr<TLSchedule> &schedule : result.events)
        marks.append(schedule->parameters().value(Keys::actionParameters).toMap().value(markKey).toString());
    EXPECT_EQ(marks, (QStringList{QStringLiteral("early"), QStringLiteral("b"), QStringLiteral("a"),
                                  QStringLiteral("c"), QStringLiteral("early"), QStringLiteral("b"),
                                  QStringLiteral("a"), QStringLiteral("c")}))
        << marks.join(u' ').toStdString();
    for (std::size_t i = 1; i < result.events.size(); ++i)
        EXPECT_LE(result.events[i - 1]->calendarDate(), result.events[i]->calendarDate());
}

TEST_F(TLScheduleBuilderTest, EntryThatNeverYieldsStopsTheWalkAfterFourWeeks)
{
    // Both are kept (enabled, a non-zero day, a loaded plug-in) and neither can ever make a record.
    QVariantMap dayTwo = ScheduleTestPlugIns::entryOnDay(probe, QStringLiteral("Active On Monday"), 8, 0);
    dayTwo.insert(QStringLiteral("Active On Monday"), 2);
    const QVariantMap notDaemon =
        ScheduleTestPlugIns::dailyEntry(ScheduleTestPlugIns::notDaemonIdentifier, 8, 0);

    for (const QVariantMap &entry : {dayTwo, notDaemon}) {
        const TLScheduleBuilder::Result result = build({entry}, at(monday, 7, 0));
        EXPECT_TRUE(result.events.empty());
        EXPECT_EQ(result.keptEntries, 1);
        EXPECT_EQ(result.productiveEntries, 0);
        EXPECT_EQ(result.days, TLScheduleBuilder::maximumDays);
        EXPECT_TRUE(result.cutShort);
    }

    // Beside a weekly entry the walk is still bounded, and the productive entry is told apart.
    const TLScheduleBuilder::Result mixed =
        build({notDaemon, ScheduleTestPlugIns::entryOnDay(probe, QStringLiteral("Active On Friday"), 8, 0)},
              at(monday, 7, 0));
    EXPECT_EQ(mixed.keptEntries, 2);
    EXPECT_EQ(mixed.productiveEntries, 1);
    EXPECT_EQ(mixed.events.size(), 4u);
    EXPECT_FALSE(mixed.cutShort);
}

TEST_F(TLScheduleBuilderTest, RetiredOccurrenceDoesNotComeBack)
{
    const QDateTime retired = at(monday, 8, 0);
    const TLScheduleBuilder::Result result =
        build({ScheduleTestPlugIns::dailyEntry(probe, 8, 0)}, at(monday, 8, 0, 2),
              [&](const TLSchedule &schedule) { return schedule.calendarDate() == retired; });
    EXPECT_EQ(datesOf(result), (QList<QDateTime>{at(monday.addDays(1), 8, 0), at(monday.addDays(2), 8, 0)}))
        << describe(datesOf(result));
    EXPECT_EQ(result.productiveEntries, 1);
}

TEST_F(TLScheduleBuilderTest, EveryCalendarDayOnceAcrossDaylightSavingChanges)
{
    // The daemon's clock reads local time; Paris moves its clocks on the last Sundays of March and
    // October, when a day lasts 23 or 25 hours.
    const QTimeZone paris("Europe/Paris");
    ASSERT_TRUE(paris.isValid());
    auto inParis = [&](const QDate &day, int hour, int minute) {
        return QDateTime(day, QTime(hour, minute), paris);
    };
    struct Case
    {
        const char *what;
        QDateTime reference;
        int hour;
        int minute;
        QList<QDateTime> expected;
    };
    const QDate springSaturday(2026, 3, 28);
    const QDate autumnSaturday(2026, 10, 24);
    const Case cases[] = {
        {"late evening before the spring change",
         inParis(springSaturday, 23, 31),
         23,
         30,
         {inParis(springSaturday.addDays(1), 23, 30), inParis(springSaturday.addDays(2), 23, 30)}},
        {"just after midnight before the autumn change",
         inParis(autumnSaturday, 0, 20),
         0,
         15,
         {inParis(autumnSaturday.addDays(1), 0, 15), inParis(autumnSaturday.addDays(2), 0, 15)}},
        {"inside the hour the spring change skips",
         inParis(springSaturday, 2, 30),
         8,
         0,
         {inParis(springSaturday, 8, 0), inParis(springSaturday.addDays(1), 8, 0)}},
    };
    for (const Case &c : cases) {
        const TLScheduleBuilder::Result result =
            build({ScheduleTestPlugIns::dailyEntry(probe, c.hour, c.minute)}, c.reference);
        EXPECT_EQ(datesOf(result), c.expected) << c.what << ": " << describe(datesOf(result));
    }
}

} // namespace
