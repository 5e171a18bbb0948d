/*
 * Tests the configurator pane with its real table view through ConfiguratorHarness. The fixture
 * tests set a schedule array, act on the table with mouse, keyboard or direct calls, and read back
 * scheduleArray, the selection and editedCount. They cover the default schedule, the proposals,
 * entries of unknown plug-ins, check-box toggling, header sorting, dragging, deleting and locking.
 * Two tests run without the fixture: one reads entry times on clock-change days through
 * TLConfiguratorModel::entryTime, and one compares the localization tables with the interface
 * file.
 */
#include "TLConfigurator.h"
#include "ConfiguratorHarness.h"
#include "TLConfiguratorModel.h"
#include "TLPaneBundle.h"
#include "TLScheduleList.h"
#include "foundation/OSKBundle.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"
#include "widgets/TLConfiguratorCell.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <ctime>

namespace {

const QString Sleep = TLScheduleList::sleepPlugIn;
const QString WakeUp = TLScheduleList::wakeUpPlugIn;
// Serves both as a column identifier for clickCell and clickHeader and as an entry key.
const QString Monday = QStringLiteral("Active On Monday");

class ConfiguratorTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(h.isReady()) << "the pane bundle's interface file did not load"; }

    // The hours of the entries in table order.
    QList<qint64> hours()
    {
        QList<qint64> result;
        for (const QVariant &entry : h.configurator().scheduleArray())
            result << OSKValueReader::integerValue(entry.toMap().value(TLScheduleKeys::actionHour));
        return result;
    }

    // Drags a row by its summary cell and drops it at a point of the table, as the mouse would.
    void dragRow(int row, QPoint dropAt)
    {
        QTableView *table = h.table();
        const QPoint from = h.cellRect(row, TLScheduleList::infosColumn).center();
        // A real press and two moves start the drag. The moves are sideways, with the first just
        // past the start distance, because a mostly vertical motion selects instead of dragging.
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, from);
        // Crossing the drag distance starts the drag, which asks the model for the pasteboard's data.
        QTest::mouseMove(table->viewport(), from + QPoint(QApplication::startDragDistance() + 5, 0));
        QTest::mouseMove(table->viewport(), from + QPoint(2 * QApplication::startDragDistance() + 10, 4));
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {},
                            from + QPoint(2 * QApplication::startDragDistance() + 10, 4));
        // The offscreen platform ends a drag at once; the drop on the table comes from the same data.
        std::unique_ptr<QMimeData> data(table->model()->mimeData({table->model()->index(row, 1)}));
        ASSERT_NE(data, nullptr);
        // Enter and move come before the drop so the view has accepted the drag and computed the
        // drop position when the drop arrives.
        QDragEnterEvent enter(dropAt, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(table->viewport(), &enter);
        QDragMoveEvent move(dropAt, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(table->viewport(), &move);
        QDropEvent drop(dropAt, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(table->viewport(), &drop);
    }

    // A point just below the top edge of a row: a drop above it.
    QPoint aboveRow(int row)
    {
        // One point below the row's top edge the view reads a drop above the row; x = 40 keeps the
        // point inside the cell.
        return h.cellRect(row, TLScheduleList::infosColumn).topLeft() + QPoint(40, 1);
    }

    ConfiguratorHarness h;
};

} // namespace

TEST_F(ConfiguratorTest, AMissingOrEmptyScheduleShowsSleepAt23AndWakeAt7)
{
    // Both a missing array and an empty one must yield the same two default entries, and neither
    // counts as an edit.
    for (const std::optional<QVariantList> &given :
         {std::optional<QVariantList>(), std::optional(QVariantList())}) {
        h.configurator().setScheduleArray(given);
        ASSERT_EQ(h.table()->model()->rowCount(), 2);
        const QVariantMap sleep = h.summaryAt(0), wake = h.summaryAt(1);
        EXPECT_EQ(sleep.value(TLConfiguratorCell::nameKey), QStringLiteral("Sleep"));
        EXPECT_EQ(sleep.value(TLConfiguratorCell::timeKey), QStringLiteral("23:00"));
        EXPECT_EQ(wake.value(TLConfiguratorCell::nameKey), QStringLiteral("Wake up"));
        EXPECT_EQ(wake.value(TLConfiguratorCell::timeKey), QStringLiteral("07:00"));
        EXPECT_TRUE(wake.value(TLConfiguratorCell::wakeUpKey).toBool());
        EXPECT_FALSE(sleep.value(TLConfiguratorCell::wakeUpKey).toBool());
        for (int row = 0; row < 2; ++row) {
            const QVariantMap entry = h.entryAt(row);
            EXPECT_EQ(OSKValueReader::integerValue(entry.value(TLScheduleKeys::isEnabled)), 1);
            for (const QString &day : TLScheduleKeys::daysFromMonday)
                EXPECT_EQ(h.table()
                              ->model()
                              ->index(row, int(TLConfiguratorModel::columnIdentifiers.indexOf(day)))
                              .data(Qt::CheckStateRole),
                          Qt::Checked);
        }
        EXPECT_EQ(h.entryAt(0).value(TLScheduleKeys::actionType), Sleep);
        EXPECT_EQ(h.entryAt(1).value(TLScheduleKeys::actionType), WakeUp);
        // The default wake entry stores its hour as the string "7", not a number.
        EXPECT_EQ(h.entryAt(1).value(TLScheduleKeys::actionHour), QStringLiteral("7"));
    }
    EXPECT_EQ(h.editedCount(), 0);
}

TEST_F(ConfiguratorTest, ProposalsBalanceSleepAndWakeEntries)
{
    h.configurator().setScheduleArray(QVariantList{ConfiguratorHarness::entry(Sleep, 22, 0)});
    // One Sleep entry, so the proposal is WakeUp. Hour and minute are the strings "7" and "00",
    // Monday is the bool true, and the wake-up flag is on.
    QVariantMap proposal = h.configurator().scheduleList().newEmptySchedule();
    EXPECT_EQ(proposal.value(TLScheduleKeys::actionType), WakeUp);
    EXPECT_EQ(proposal.value(TLScheduleKeys::actionHour), QStringLiteral("7"));
    EXPECT_EQ(proposal.value(TLScheduleKeys::actionMinute), QStringLiteral("00"));
    EXPECT_EQ(proposal.value(Monday), QVariant(true));
    EXPECT_EQ(
        OSKValueReader::integerValue(
            proposal.value(TLScheduleKeys::actionParameters).toMap().value(QStringLiteral("Needs Wake Up"))),
        1);

    h.configurator().setScheduleArray(
        QVariantList{ConfiguratorHarness::entry(Sleep, 22, 0), ConfiguratorHarness::entry(WakeUp, 6, 0)});
    // One entry of each kind, so the count is equal and the proposal is back to Sleep at "23".
    proposal = h.configurator().scheduleList().newEmptySchedule();
    EXPECT_EQ(proposal.value(TLScheduleKeys::actionType), Sleep);
    EXPECT_EQ(proposal.value(TLScheduleKeys::actionHour), QStringLiteral("23"));
}

TEST_F(ConfiguratorTest, EntriesOfPlugInsThatAreNotInstalledAreDropped)
{
    const QString missing = QStringLiteral("com.tarnoly.plugin.Missing");
    // Unknown entries are placed before, after and around the one installed entry, so dropping
    // must work at both ends and in runs.
    h.configurator().setScheduleArray(
        QVariantList{ConfiguratorHarness::entry(missing, 1, 0), ConfiguratorHarness::entry(missing, 2, 0),
                     ConfiguratorHarness::entry(Sleep, 3, 0), ConfiguratorHarness::entry(missing, 4, 0),
                     ConfiguratorHarness::entry(missing, 5, 0)});
    EXPECT_EQ(hours(), QList<qint64>{3});
    EXPECT_EQ(h.table()->model()->rowCount(), 1);
}

// The stored value decides, not the box's state: 0 and 1 swap, anything else stays; each click is an edit.
TEST_F(ConfiguratorTest, ACheckBoxClickTogglesZeroAndOneAndLeavesOtherValues)
{
    struct Case
    {
        QVariant stored;
        qint64 after;
    };
    // Traces: 0 becomes 1, 1 and true become 0, the string "0" becomes 1, while 2 and -1 are left
    // as they are. Each click still counts as an edit, even when nothing changed.
    const Case cases[] = {{0, 1}, {1, 0}, {true, 0}, {QStringLiteral("0"), 1}, {2, 2}, {-1, -1}};
    int expectedEdits = 0;
    for (const Case &c : cases) {
        h.configurator().setScheduleArray(
            QVariantList{ConfiguratorHarness::entry(Sleep, 23, 0, {{Monday, c.stored}})});
        h.clickCell(0, Monday);
        ++expectedEdits;
        EXPECT_EQ(OSKValueReader::integerValue(h.entryAt(0).value(Monday)), c.after)
            << c.stored.toString().toStdString();
        EXPECT_EQ(h.editedCount(), expectedEdits);
    }
    // The enabled column toggles in the same way, and the result is stored as a qint64.
    h.clickCell(0, TLScheduleKeys::isEnabled);
    EXPECT_EQ(OSKValueReader::integerValue(h.entryAt(0).value(TLScheduleKeys::isEnabled)), 0);
    EXPECT_EQ(h.entryAt(0).value(TLScheduleKeys::isEnabled).typeId(), QMetaType::LongLong);
}

TEST_F(ConfiguratorTest, HeaderClicksSortWithOneOrderSharedByEveryColumn)
{
    h.configurator().setScheduleArray(QVariantList{
        ConfiguratorHarness::entry(Sleep, 23, 0, {{Monday, 1}}),
        ConfiguratorHarness::entry(WakeUp, QStringLiteral("7"), QStringLiteral("30"), {{Monday, 0}}),
        ConfiguratorHarness::entry(WakeUp, 7, 5, {{Monday, 1}})});
    // Sorting by the summary orders by time: 7:05, then 7:30, then 23:00.
    h.clickHeader(TLScheduleList::infosColumn);
    EXPECT_EQ(hours(), (QList<qint64>{7, 7, 23}));
    EXPECT_EQ(OSKValueReader::integerValue(h.entryAt(0).value(TLScheduleKeys::actionMinute)), 5);

    // The next click, on another column, sorts the other way: unchecked Mondays first.
    h.clickHeader(Monday);
    EXPECT_EQ(OSKValueReader::integerValue(h.entryAt(0).value(Monday)), 0);
    EXPECT_EQ(OSKValueReader::integerValue(h.entryAt(0).value(TLScheduleKeys::actionMinute)), 30);
    // Equal values keep their previous order.
    EXPECT_EQ(hours(), (QList<qint64>{7, 7, 23}));

    // Flipped again, the Monday-0 entry goes last.
    h.clickHeader(Monday);
    EXPECT_EQ(OSKValueReader::integerValue(h.entryAt(2).value(Monday)), 0);
    // Each click changed the saved order: Apply has it to apply.
    EXPECT_EQ(h.editedCount(), 3);
    EXPECT_FALSE(h.table()->selectionModel()->hasSelection());
}

// The moved entry stays selected at its new row, the buttons follow the selection, and a move is an edit.
TEST_F(ConfiguratorTest, DraggingARowMovesItToTheDropPosition)
{
    const QVariantList three{ConfiguratorHarness::entry(Sleep, 1, 0), ConfiguratorHarness::entry(Sleep, 2, 0),
                             ConfiguratorHarness::entry(Sleep, 3, 0)};
    struct Case
    {
        int row;
        std::function<QPoint()> dropAt;
        QList<qint64> after;
    };
    // Traces: row 0 dropped above row 2 lands between 2 and 3, giving {2, 1, 3}. A drop above
    // itself, just below itself, on itself, or onto the next row leaves the order as it was. Row 2
    // dropped above row 0 gives {3, 1, 2}.
    const Case cases[] = {
        {0, [&] { return aboveRow(2); }, {2, 1, 3}}, // between rows 1 and 2
        {0, [&] { return aboveRow(0); }, {1, 2, 3}}, // above itself
        {0, [&] { return aboveRow(1); }, {1, 2, 3}}, // just below itself
        {0, [&] { return h.cellRect(0, TLScheduleList::infosColumn).center(); }, {1, 2, 3}}, // on itself
        {2, [&] { return aboveRow(0); }, {3, 1, 2}},
        {1,
         [&] { return h.cellRect(2, TLScheduleList::infosColumn).center(); },
         {1, 2, 3}}, // on the next row
    };
    auto *deleteButton = h.child<QPushButton>("deleteButton");
    int expectedEdits = 0;
    for (const Case &c : cases) {
        h.configurator().setScheduleArray(three);
        // The hours equal row + 1, so an entry's hour tells where the dragged entry ended up.
        const qint64 dragged = c.row + 1;
        dragRow(c.row, c.dropAt());
        EXPECT_EQ(hours(), c.after) << "row " << c.row;
        EXPECT_EQ(h.configurator().selectedRow(), c.after.indexOf(dragged)) << "row " << c.row;
        EXPECT_TRUE(deleteButton->isEnabled());
        // Drops that leave the order unchanged add no edit.
        if (c.after != QList<qint64>{1, 2, 3})
            ++expectedEdits;
        EXPECT_EQ(h.editedCount(), expectedEdits) << "row " << c.row;
    }
    // A list of another length leaves nothing selected, and nothing to delete or edit.
    h.configurator().setScheduleArray(QVariantList{three.first(), three.last()});
    EXPECT_EQ(h.configurator().selectedRow(), -1);
    EXPECT_FALSE(deleteButton->isEnabled());
    EXPECT_FALSE(h.child<QPushButton>("editButton")->isEnabled());
}

// Tab leaves the table for its buttons, Delete deletes the selected row and Enter edits it.
TEST_F(ConfiguratorTest, TheKeyboardReachesTheButtonsAndEditsAndDeletesRows)
{
    h.configurator().setScheduleArray(QVariantList{ConfiguratorHarness::entry(Sleep, 1, 0),
                                                   ConfiguratorHarness::entry(Sleep, 2, 0),
                                                   ConfiguratorHarness::entry(Sleep, 3, 0)});
    QTableView *table = h.table();
    h.window().activateWindow();
    table->setFocus();
    // Focus arrives asynchronously once the window activates, so the test waits for it for up to
    // 10 seconds before sending Tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 10000));
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), h.child<QPushButton>("addButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), table);

    h.clickCell(1, TLScheduleList::infosColumn);
    // Row 1 is selected, so Delete removes hour 2 and counts one edit.
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(hours(), (QList<qint64>{1, 3}));
    EXPECT_EQ(h.editedCount(), 1);

    h.clickCell(1, TLScheduleList::infosColumn);
    bool opened = false;
    h.whileSheetOpen([&] { QTest::keyClick(table, Qt::Key_Return); },
                     [&](QDialog &sheet) {
                         opened = true;
                         // Rejecting the dialog closes the sheet without storing anything.
                         sheet.reject();
                     });
    EXPECT_TRUE(opened);
}

// The day the clocks go forward has no 02:30; an entry at 02:30 still reads 02:30, and one past midnight
// carries over as the daemon reads it.
TEST(ConfiguratorTimes, AnEntryKeepsItsHourAndMinuteOnAClockChangeDay)
{
    // TZ is saved and replaced, and tzset makes the C library read the new zone. The old value is
    // put back at the end, or unset if there was none.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Paris");
    tzset();
    struct Case
    {
        QVariant hour, minute;
        QTime shown;
    };
    // Strings are read like numbers. An hour past 23 wraps, so hour 25 and minute 15 read as
    // 01:15. Entries at 02:30 and 03:00 keep their clock reading on both days.
    const Case cases[] = {{2, 30, QTime(2, 30)},
                          {QStringLiteral("2"), QStringLiteral("05"), QTime(2, 5)},
                          {3, 0, QTime(3, 0)},
                          {25, 15, QTime(1, 15)}};
    // Two days on which the zone changes its clocks.
    for (const QDate &day : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
        for (const Case &c : cases) {
            const QVariantMap entry{{TLScheduleKeys::actionHour, c.hour},
                                    {TLScheduleKeys::actionMinute, c.minute}};
            EXPECT_EQ(TLConfiguratorModel::entryTime(entry, day), c.shown)
                << day.toString(Qt::ISODate).toStdString() << " " << c.hour.toString().toStdString();
        }
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

// Moving the mouse mostly up or down moves the selection; only a sideways start drags the row.
TEST_F(ConfiguratorTest, AVerticalMotionSelectsInsteadOfDragging)
{
    h.configurator().setScheduleArray(QVariantList{ConfiguratorHarness::entry(Sleep, 1, 0),
                                                   ConfiguratorHarness::entry(Sleep, 2, 0),
                                                   ConfiguratorHarness::entry(Sleep, 3, 0)});
    QTableView *table = h.table();
    const QPoint from = h.cellRect(0, TLScheduleList::infosColumn).center();
    const QPoint to = h.cellRect(2, TLScheduleList::infosColumn).center();
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, from);
    // The first move is 14 pixels straight down, so the gesture selects. The selection follows the
    // pointer to row 2, and the order stays unchanged.
    QTest::mouseMove(table->viewport(), from + QPoint(0, 14));
    QTest::mouseMove(table->viewport(), to);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(h.configurator().selectedRow(), 2);
    EXPECT_EQ(hours(), (QList<qint64>{1, 2, 3}));
    // Dragging stays enabled on the table: the direction of the motion decided, not a disabled
    // drag.
    EXPECT_TRUE(table->dragEnabled());
}

TEST_F(ConfiguratorTest, DeletingRemovesTheSelectedEntryAndBeepsBelowTwoOrWithoutSelection)
{
    QSignalSpy beeps(&h.configurator(), &TLConfigurator::beeped);
    h.configurator().setScheduleArray(
        QVariantList{ConfiguratorHarness::entry(Sleep, 1, 0), ConfiguratorHarness::entry(Sleep, 2, 0)});
    auto *deleteButton = h.child<QPushButton>("deleteButton");
    auto *editButton = h.child<QPushButton>("editButton");
    EXPECT_FALSE(deleteButton->isEnabled());

    // Nothing is selected, so the call only beeps.
    h.configurator().deleteSchedule(); // nothing selected
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(hours(), (QList<qint64>{1, 2}));

    h.clickCell(1, TLScheduleList::infosColumn);
    EXPECT_TRUE(deleteButton->isEnabled());
    EXPECT_TRUE(editButton->isEnabled());
    h.clickButton("deleteButton");
    EXPECT_EQ(hours(), QList<qint64>{1});
    EXPECT_EQ(h.editedCount(), 1);

    h.clickCell(0, TLScheduleList::infosColumn);
    // With a single entry left, deleting is refused with a beep, and no edit is counted.
    h.clickButton("deleteButton");
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_EQ(hours(), QList<qint64>{1});
    EXPECT_EQ(h.editedCount(), 1);
}

TEST_F(ConfiguratorTest, WhileLockedEveryEditingGestureIsRefused)
{
    h.configurator().setScheduleArray(QVariantList{ConfiguratorHarness::entry(Sleep, 1, 0, {{Monday, 0}}),
                                                   ConfiguratorHarness::entry(Sleep, 2, 0)});
    h.clickCell(0, TLScheduleList::infosColumn);
    ASSERT_TRUE(h.table()->selectionModel()->hasSelection());
    // Locking clears the existing selection.
    h.configurator().setLocked(true);
    EXPECT_TRUE(h.configurator().isLocked());
    EXPECT_FALSE(h.table()->selectionModel()->hasSelection());
    const QVariantList before = h.configurator().scheduleArray();

    h.clickCell(1, TLScheduleList::infosColumn); // select
    EXPECT_FALSE(h.table()->selectionModel()->hasSelection());
    h.clickCell(0, Monday); // toggle
    h.clickCell(0, TLScheduleKeys::isEnabled);
    h.doubleClickCell(0, TLScheduleList::infosColumn); // edit
    // The sheet actions are also called directly, past the disabled buttons, so the refusal must
    // come from the methods themselves.
    h.configurator().editSchedule();
    EXPECT_FALSE(h.sheet()->isVisible());
    EXPECT_FALSE(h.child<QPushButton>("addButton")->isEnabled()); // add
    h.configurator().addSchedule();
    EXPECT_FALSE(h.sheet()->isVisible());
    EXPECT_FALSE(h.child<QPushButton>("deleteButton")->isEnabled()); // delete
    h.configurator().deleteSchedule();
    // drag
    std::unique_ptr<QMimeData> data(h.table()->model()->mimeData({h.table()->model()->index(0, 1)}));
    EXPECT_EQ(data, nullptr);
    // The locked model gives no drag data and no drag flag.
    EXPECT_FALSE(h.table()->model()->flags(h.table()->model()->index(0, 1)) & Qt::ItemIsDragEnabled);

    EXPECT_EQ(h.configurator().scheduleArray(), before);
    EXPECT_EQ(h.editedCount(), 0);
    // The summary column's delegate is a TLConfiguratorCell, disabled while locked.
    auto *cell = qobject_cast<TLConfiguratorCell *>(h.table()->itemDelegateForColumn(1));
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->isEnabled());

    // Unlocked again, the same gestures work.
    h.configurator().setLocked(false);
    h.clickCell(0, Monday);
    EXPECT_EQ(OSKValueReader::integerValue(h.entryAt(0).value(Monday)), 1);
    h.clickCell(1, TLScheduleList::infosColumn);
    EXPECT_TRUE(h.table()->selectionModel()->hasSelection());
}

TEST_F(ConfiguratorTest, TimesFollowTheUsersLocale)
{
    struct Case
    {
        QLocale locale;
        QString sleep, wake;
    };
    // The US English locale uses a 12-hour clock; French and C show 24-hour times with two-digit
    // hours.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("11:00 PM"),
         QStringLiteral("7:00 AM")},
        {QLocale(QLocale::French, QLocale::France), QStringLiteral("23:00"), QStringLiteral("07:00")},
        {QLocale::c(), QStringLiteral("23:00"), QStringLiteral("07:00")}};
    const QLocale before;
    for (const Case &c : cases) {
        QLocale::setDefault(c.locale);
        // Rebuilding the default list makes the summary cells format their times in the new
        // default locale.
        h.configurator().setScheduleArray(std::nullopt);
        const QString sleep = h.summaryAt(0).value(TLConfiguratorCell::timeKey).toString();
        const QString wake = h.summaryAt(1).value(TLConfiguratorCell::timeKey).toString();
        // The default locale is restored before the checks, so the next case and later tests start
        // from the previous default.
        QLocale::setDefault(before);
        EXPECT_EQ(sleep, c.sleep) << c.locale.name().toStdString();
        EXPECT_EQ(wake, c.wake) << c.locale.name().toStdString();
    }
}

namespace {

// The keys of a string table, in file order.
QStringList tableKeys(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty list, which the calling test reports as an empty English
    // table.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    // Captures the quoted key at the start of a line followed by =, allowing escaped characters.
    // Escapes stay as written, so keys compare in escaped form.
    static const QRegularExpression entry(QStringLiteral(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*=)re"));
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = entry.match(line); match.hasMatch())
            keys << match.captured(1);
    }
    return keys;
}

} // namespace

// A text that the French table lacks would show in English to a French user.
TEST(ConfiguratorTexts, EveryTextOfThePaneAndItsPlugInsHasAFrenchTranslation)
{
    const OSKBundle *pane = TLPaneBundle::bundle();
    ASSERT_NE(pane, nullptr);
    // The pane and its two built-in plug-ins each carry English and French tables.
    const QStringList bundles{pane->bundlePath(),
                              TLPaneBundle::builtInPlugInsPath() + QStringLiteral("/Sleep.tlplugin"),
                              TLPaneBundle::builtInPlugInsPath() + QStringLiteral("/WakeUp.tlplugin")};
    for (const QString &bundle : bundles) {
        const QString resources = bundle + QStringLiteral("/Contents/Resources/");
        const QStringList english =
            tableKeys(resources + QStringLiteral("English.lproj/Localizable.strings"));
        const QStringList french = tableKeys(resources + QStringLiteral("French.lproj/Localizable.strings"));
        EXPECT_FALSE(english.isEmpty()) << bundle.toStdString();
        // The tables are compared as sets, so key order and duplicates do not matter.
        EXPECT_EQ(QSet<QString>(english.begin(), english.end()), QSet<QString>(french.begin(), french.end()))
            << bundle.toStdString();
    }
    // Every text of the interface file is a key of the tables.
    QFile ui(pane->pathForResource(QStringLiteral("Configurator"), QStringLiteral("ui")));
    ASSERT_TRUE(ui.open(QIODevice::ReadOnly));
    const QStringList keys =
        tableKeys(pane->resourcePath() + QStringLiteral("/English.lproj/Localizable.strings"));
    // Each <string> text of the interface file must be an English key. Only &amp; is turned back
    // into &; other entities stay as written.
    static const QRegularExpression text(QStringLiteral("<string>([^<]+)</string>"));
    QRegularExpressionMatchIterator it = text.globalMatch(QString::fromUtf8(ui.readAll()));
    int texts = 0;
    while (it.hasNext()) {
        const QString value = it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        EXPECT_TRUE(keys.contains(value)) << value.toStdString();
        ++texts;
    }
    // Guards against the pattern matching nothing, which would otherwise pass the loop vacuously.
    EXPECT_GT(texts, 10);
}
