#include "TLScheduleList.h"
#include "TLActionCatalog.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The schedule list on its own, without a table or any plug-in: a catalog that knows the sleep and wake
// actions stands in for the editor registry.
namespace {

const QString Sleep = TLScheduleList::sleepPlugIn;
const QString WakeUp = TLScheduleList::wakeUpPlugIn;
const QString Monday = TLScheduleKeys::daysFromMonday.first();

class TwoActions : public TLActionCatalog
{
public:
    bool hasAction(const QString &identifier) const override
    {
        return identifier == Sleep || identifier == WakeUp;
    }
    std::optional<QVariantMap> defaultParametersFor(const QString &identifier) const override
    {
        if (identifier == WakeUp)
            return QVariantMap{{u"Needs Wake Up"_s, 1}};
        return std::nullopt;
    }
};

QVariantMap entry(const QString &type, qint64 hour, qint64 minute = 0, const QVariantMap &extra = {})
{
    QVariantMap result{{TLScheduleKeys::actionType, type},
                       {TLScheduleKeys::actionHour, hour},
                       {TLScheduleKeys::actionMinute, minute}};
    result.insert(extra);
    return result;
}

class TLScheduleListTest : public testing::Test
{
protected:
    void SetUp() override { TLScheduleList::setSortOrderFlag(false); }

    void take(const QVariantList &entries)
    {
        list.setEntries(entries);
        changed.clear();
        edited.clear();
    }
    QList<qint64> hours() const
    {
        QList<qint64> result;
        for (const QVariant &e : list.entries())
            result << OSKValueReader::integerValue(e.toMap().value(TLScheduleKeys::actionHour));
        return result;
    }
    // The rows that each change reported, as (first, last) pairs.
    QList<QPair<int, int>> reported() const
    {
        QList<QPair<int, int>> rows;
        for (const QList<QVariant> &arguments : changed)
            rows << qMakePair(arguments.at(0).toInt(), arguments.at(1).toInt());
        return rows;
    }

    TwoActions catalog;
    TLScheduleList list{catalog};
    QSignalSpy changed{&list, &TLScheduleList::rowsChanged};
    QSignalSpy edited{&list, &TLScheduleList::edited};
};

} // namespace

TEST_F(TLScheduleListTest, AMissingOrEmptyListProposesSleepAt23ThenWakeAt7)
{
    for (const std::optional<QVariantList> &given :
         {std::optional<QVariantList>(), std::optional(QVariantList())}) {
        QSignalSpy replaced(&list, &TLScheduleList::replaced);
        list.setEntries(given);
        ASSERT_EQ(list.count(), 2);
        const QVariantMap sleep = list.entryAt(0), wake = list.entryAt(1);
        EXPECT_EQ(sleep.value(TLScheduleKeys::actionType), Sleep);
        EXPECT_EQ(sleep.value(TLScheduleKeys::actionHour), u"23"_s);
        EXPECT_EQ(wake.value(TLScheduleKeys::actionType), WakeUp);
        EXPECT_EQ(wake.value(TLScheduleKeys::actionHour), u"7"_s);
        EXPECT_EQ(wake.value(TLScheduleKeys::actionMinute), u"00"_s);
        // Defaults come from the catalog, and only where it has some.
        EXPECT_FALSE(sleep.contains(TLScheduleKeys::actionParameters));
        EXPECT_EQ(wake.value(TLScheduleKeys::actionParameters).toMap().value(u"Needs Wake Up"_s), 1);
        for (const QString &day : TLScheduleKeys::daysFromMonday)
            EXPECT_EQ(wake.value(day), QVariant(true));
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(TLScheduleListTest, ProposalsBalanceSleepAndWakeEntries)
{
    struct Case
    {
        QVariantList entries;
        QString proposed;
    };
    const Case cases[] = {
        {{entry(Sleep, 22)}, WakeUp},
        {{entry(Sleep, 22), entry(WakeUp, 6)}, Sleep},
        {{entry(WakeUp, 6)}, Sleep},
        {{entry(Sleep, 22), entry(Sleep, 23), entry(WakeUp, 6)}, WakeUp},
    };
    for (const Case &c : cases) {
        take(c.entries);
        EXPECT_EQ(list.newEmptySchedule().value(TLScheduleKeys::actionType), c.proposed) << c.entries.size();
    }
}

TEST_F(TLScheduleListTest, EntriesOfUnknownActionsAreDroppedEvenSideBySide)
{
    const QString missing = u"com.tarnoly.plugin.Missing"_s;
    take({entry(missing, 1), entry(missing, 2), entry(Sleep, 3), entry(missing, 4), entry(WakeUp, 5),
          entry(missing, 6)});
    EXPECT_EQ(hours(), (QList<qint64>{3, 5}));
}

// The stored value decides, not what a box shows: 0 and 1 swap, anything else stays; every toggle is an
// edit, and only a row whose value changed is reported.
TEST_F(TLScheduleListTest, ToggleSwapsZeroAndOneAndReportsOnlyAChangedRow)
{
    struct Case
    {
        QVariant stored;
        QVariant after;
        bool reported;
    };
    const Case cases[] = {{0, qint64(1), true},      {1, qint64(0), true}, {true, qint64(0), true},
                          {u"0"_s, qint64(1), true}, {2, 2, false},        {-1, -1, false}};
    for (const Case &c : cases) {
        take({entry(Sleep, 1), entry(Sleep, 2, 0, {{Monday, c.stored}})});
        ASSERT_TRUE(list.toggle(1, Monday));
        EXPECT_EQ(list.entryAt(1).value(Monday), c.after) << c.stored.toString().toStdString();
        const QList<QPair<int, int>> rows =
            c.reported ? QList<QPair<int, int>>{{1, 1}} : QList<QPair<int, int>>{};
        EXPECT_EQ(reported(), rows);
        EXPECT_EQ(edited.count(), 1);
    }
    EXPECT_FALSE(list.toggle(2, Monday));
    EXPECT_FALSE(list.toggle(-1, Monday));
}

// A sort that changes the order is an edit, since the order is saved; one that leaves it is not.
TEST_F(TLScheduleListTest, SortingSharesOneOrderFlagAcrossColumnsAndKeepsEqualEntriesInPlace)
{
    take({entry(Sleep, 23, 0, {{Monday, 1}}), entry(WakeUp, 7, 30, {{Monday, 0}}),
          entry(WakeUp, 7, 5, {{Monday, 1}})});
    list.sortByColumn(TLScheduleList::infosColumn);
    EXPECT_EQ(hours(), (QList<qint64>{7, 7, 23}));
    EXPECT_EQ(OSKValueReader::integerValue(list.entryAt(0).value(TLScheduleKeys::actionMinute)), 5);

    // The next sort, on another column, goes the other way: unset Mondays first, ties in place.
    list.sortByColumn(Monday);
    EXPECT_EQ(OSKValueReader::integerValue(list.entryAt(0).value(TLScheduleKeys::actionMinute)), 30);
    EXPECT_EQ(hours(), (QList<qint64>{7, 7, 23}));
    EXPECT_FALSE(TLScheduleList::sortOrderFlag());
    EXPECT_EQ(reported(), (QList<QPair<int, int>>{{0, 2}, {0, 2}}));
    EXPECT_EQ(edited.count(), 2);

    take({entry(Sleep, 7), entry(Sleep, 23)});
    TLScheduleList::setSortOrderFlag(false);
    list.sortByColumn(TLScheduleList::infosColumn);
    EXPECT_EQ(hours(), (QList<qint64>{7, 23}));
    EXPECT_EQ(edited.count(), 0);
}

// Drop rows count positions before the entry is taken out; only the span between the two places changes,
// the move is reported as one (for the selection to follow it) and is an edit.
TEST_F(TLScheduleListTest, MovingAnEntryReportsOnlyTheRowsBetweenItsTwoPlaces)
{
    struct Case
    {
        int from, dropRow;
        QList<qint64> after;
        QList<QPair<int, int>> rows;
    };
    const Case cases[] = {
        {0, 2, {2, 1, 3, 4}, {{0, 1}}}, {0, 0, {1, 2, 3, 4}, {}},       {0, 1, {1, 2, 3, 4}, {}},
        {3, 1, {1, 4, 2, 3}, {{1, 3}}}, {1, 4, {1, 3, 4, 2}, {{1, 3}}}, {2, 9, {1, 2, 4, 3}, {{2, 3}}},
    };
    QSignalSpy moved(&list, &TLScheduleList::rowMoved);
    for (const Case &c : cases) {
        take({entry(Sleep, 1), entry(Sleep, 2), entry(Sleep, 3), entry(Sleep, 4)});
        moved.clear();
        EXPECT_TRUE(list.move(c.from, c.dropRow));
        EXPECT_EQ(hours(), c.after) << c.from << " to " << c.dropRow;
        EXPECT_EQ(reported(), c.rows) << c.from << " to " << c.dropRow;
        EXPECT_EQ(edited.count(), c.rows.isEmpty() ? 0 : 1) << c.from << " to " << c.dropRow;
        EXPECT_EQ(moved.count(), c.rows.isEmpty() ? 0 : 1) << c.from << " to " << c.dropRow;
    }
    take({entry(Sleep, 1), entry(Sleep, 2), entry(Sleep, 3), entry(Sleep, 4)});
    ASSERT_TRUE(list.move(3, 1));
    EXPECT_EQ(moved.last(), (QVariantList{3, 1}));
    EXPECT_FALSE(list.move(4, 0));
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(TLScheduleListTest, AddingReplacingAndRemovingReportTheirRowAndAreEdits)
{
    take({entry(Sleep, 1), entry(Sleep, 2)});
    QSignalSpy inserted(&list, &TLScheduleList::rowsInserted);
    QSignalSpy removed(&list, &TLScheduleList::rowsRemoved);

    list.append(entry(WakeUp, 3));
    EXPECT_EQ(inserted.takeFirst(), (QVariantList{2, 2}));
    EXPECT_TRUE(list.replace(0, entry(WakeUp, 9)));
    EXPECT_EQ(reported(), (QList<QPair<int, int>>{{0, 0}}));
    EXPECT_FALSE(list.replace(3, entry(WakeUp, 9)));
    EXPECT_TRUE(list.remove(1));
    EXPECT_EQ(removed.takeFirst(), (QVariantList{1, 1}));
    EXPECT_EQ(hours(), (QList<qint64>{9, 3}));
    EXPECT_EQ(edited.count(), 3);

    // The last entry is never removed, nor a row that does not exist.
    EXPECT_FALSE(list.remove(2));
    EXPECT_TRUE(list.remove(0));
    EXPECT_FALSE(list.remove(0));
    EXPECT_EQ(hours(), QList<qint64>{3});
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(edited.count(), 4);
}
