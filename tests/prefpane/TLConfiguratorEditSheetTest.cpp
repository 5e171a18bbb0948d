/*
 * Exercises the sheet that adds and edits schedule entries, driving it as a user would through
 * ConfiguratorHarness. Each test first sets a schedule array on the configurator. It then opens
 * the sheet with the add button, the edit button, a double-click, or a direct call to
 * openEditSheetFor. whileSheetOpen receives that opening gesture and a callback that works on the
 * open dialog; the checks that follow it see the schedule array and the edit count once the sheet
 * has closed. The fixture finds sheet widgets by object name and sends them real key presses and
 * mouse clicks.
 */
#include "TLConfiguratorEditSheet.h"
#include "ConfiguratorHarness.h"
#include "TLConfigurator.h"
#include "TLScheduleList.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

const QString Sleep = TLScheduleList::sleepPlugIn;
const QString WakeUp = TLScheduleList::wakeUpPlugIn;
// Keys inside an entry's action parameters map, used both to build test entries and to read back
// what a save stored.
const QString NeedsWakeUp = QStringLiteral("Needs Wake Up");
const QString NeedsStartup = QStringLiteral("Needs Startup");

// Reads through OSKValueReader::integerValue, so checks compare numbers whatever QVariant type the
// value was stored with; the tests check the stored type separately where it matters.
qint64 integerAt(const QVariantMap &map, const QString &key)
{
    return OSKValueReader::integerValue(map.value(key));
}

class EditSheetTest : public testing::Test
{
protected:
    // An ASSERT in SetUp ends the test before any helper looks up widgets that were never loaded.
    void SetUp() override { ASSERT_TRUE(h.isReady()) << "the pane bundle's interface file did not load"; }

    QComboBox *menu() { return h.sheetChild<QComboBox>("popUpType"); }
    QCheckBox *box(const char *name) { return h.sheetChild<QCheckBox>(name); }
    // The seven weekday boxes, looked up by object name, Monday first.
    QList<QCheckBox *> dayBoxes()
    {
        QList<QCheckBox *> boxes;
        for (const char *name : {"activeOnMonday", "activeOnTuesday", "activeOnWednesday", "activeOnThursday",
                                 "activeOnFriday", "activeOnSaturday", "activeOnSunday"})
            boxes << box(name);
        return boxes;
    }

    // Picks an action with the keyboard, as a person going through the menu would.
    void pickAction(const QString &title)
    {
        QComboBox *popUp = menu();
        popUp->setFocus();
        // Presses Down up to count times, then Up up to count times, so the title is reached from
        // any starting index within 2 × count presses; the loop stops as soon as the text matches.
        // With two items, starting on "Sleep" and wanting "Wake up", the first Down press is
        // enough. If the wanted title lies above the start, the Down presses stall at the last
        // item and the Up presses walk back.
        for (int step = 0; step < 2 * popUp->count() && popUp->currentText() != title; ++step)
            QTest::keyClick(popUp, step < popUp->count() ? Qt::Key_Down : Qt::Key_Up);
        // Fails here if the title is not in the menu at all.
        ASSERT_EQ(popUp->currentText(), title);
    }

    // On the box itself: a wide check box answers clicks on its indicator and title only.
    void clickBox(QCheckBox *checkBox)
    {
        // x = 6 lands on the indicator at the box's left edge, and half the height avoids the top
        // and bottom margins.
        QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(6, checkBox->height() / 2));
    }

    // Plain center click on any button of the sheet, found by object name.
    void click(const char *name) { QTest::mouseClick(h.sheetChild<QAbstractButton>(name), Qt::LeftButton); }

    // The summary cell is clicked first because the edit button works on the selected row; the
    // sheet then opens from that button.
    void editRow(int row, const std::function<void(QDialog &)> &interact)
    {
        h.clickCell(row, TLScheduleList::infosColumn);
        h.whileSheetOpen([&] { h.clickButton("editButton"); }, interact);
    }

    // One harness per test, since gtest builds a fresh fixture for each test.
    ConfiguratorHarness h;
};

} // namespace

// One Sleep and one WakeUp entry: the sheet proposes Sleep at 23:00. After the user picks Wake up
// and 6:45 and saves, the new entry is appended at index 2. It is enabled, every day is stored as
// a qint64 1, the wake-up flag is 1 and the startup flag 0, and it counts as exactly one edit.
TEST_F(EditSheetTest, AddingAnotherActionStoresItsIdentifierAndParametersWithTheNewEntryKeys)
{
    h.configurator().setScheduleArray(
        QVariantList{ConfiguratorHarness::entry(Sleep, 22, 0), ConfiguratorHarness::entry(WakeUp, 6, 0)});
    h.whileSheetOpen([&] { h.clickButton("addButton"); },
                     [&](QDialog &) {
                         // Equal counts: the new entry proposes sleep.
                         EXPECT_EQ(menu()->currentText(), QStringLiteral("Sleep"));
                         EXPECT_EQ(h.sheetChild<QTimeEdit>("timeControl")->time(), QTime(23, 0));
                         pickAction(QStringLiteral("Wake up"));
                         h.sheetChild<QTimeEdit>("timeControl")->setTime(QTime(6, 45));
                         click("saveButton");
                     });
    ASSERT_EQ(h.configurator().scheduleArray().size(), 3);
    const QVariantMap added = h.entryAt(2);
    EXPECT_EQ(added.value(TLScheduleKeys::actionType), WakeUp);
    EXPECT_EQ(integerAt(added, TLScheduleKeys::actionHour), 6);
    EXPECT_EQ(integerAt(added, TLScheduleKeys::actionMinute), 45);
    // The hour must be a 64-bit integer, not an int, or equality checks against
    // QVariant::fromValue<qint64> elsewhere would fail.
    EXPECT_EQ(added.value(TLScheduleKeys::actionHour).typeId(), QMetaType::LongLong);
    EXPECT_EQ(integerAt(added, TLScheduleKeys::isEnabled), 1);
    for (const QString &day : TLScheduleKeys::daysFromMonday)
        EXPECT_EQ(added.value(day), QVariant::fromValue<qint64>(1)) << day.toStdString();
    const QVariantMap parameters = added.value(TLScheduleKeys::actionParameters).toMap();
    EXPECT_EQ(integerAt(parameters, NeedsWakeUp), 1);
    EXPECT_EQ(integerAt(parameters, NeedsStartup), 0);
    // Only the key's presence is checked here; its value is covered by the warning-row test.
    EXPECT_TRUE(parameters.contains(QStringLiteral("Alert")));
    EXPECT_EQ(h.editedCount(), 1);
    // Once the sheet closes, the controller has left both the adding and the editing state.
    EXPECT_FALSE(h.configurator().sheetController().isAdding());
    EXPECT_FALSE(h.configurator().sheetController().isEditing());
}

// The edited entry stores its hour and minute as strings, is disabled, and carries a key the sheet
// does not show. Saving turns isEnabled to 1, writes the hour as the number 21, keeps "Note", and
// leaves row 1 alone.
TEST_F(EditSheetTest, ConfirmingAnEditEnablesTheEntryAndKeepsKeysTheSheetDoesNotKnow)
{
    h.configurator().setScheduleArray(
        QVariantList{ConfiguratorHarness::entry(
                         Sleep, QStringLiteral("21"), QStringLiteral("15"),
                         {{TLScheduleKeys::isEnabled, 0}, {QStringLiteral("Note"), QStringLiteral("kept")}}),
                     ConfiguratorHarness::entry(WakeUp, 6, 0)});
    // The single click selects row 0; the double-click inside the opener then opens the sheet on
    // it.
    h.clickCell(0, TLScheduleList::infosColumn);
    h.whileSheetOpen([&] { h.doubleClickCell(0, TLScheduleList::infosColumn); },
                     [&](QDialog &) {
                         EXPECT_TRUE(h.configurator().sheetController().isEditing());
                         EXPECT_EQ(h.sheetChild<QTimeEdit>("timeControl")->time(), QTime(21, 15));
                         click("saveButton");
                     });
    ASSERT_EQ(h.configurator().scheduleArray().size(), 2);
    const QVariantMap saved = h.entryAt(0);
    EXPECT_EQ(integerAt(saved, TLScheduleKeys::isEnabled), 1);
    EXPECT_EQ(saved.value(QStringLiteral("Note")), QStringLiteral("kept"));
    EXPECT_EQ(saved.value(TLScheduleKeys::actionHour), QVariant::fromValue<qint64>(21));
    EXPECT_EQ(h.entryAt(1).value(TLScheduleKeys::actionType), WakeUp);
    EXPECT_EQ(h.editedCount(), 1);
}

TEST_F(EditSheetTest, EveryWeekdayOffStoresSevenZerosAndTheAllDaysButtonFollowsTheBoxes)
{
    h.configurator().setScheduleArray(QVariantList{ConfiguratorHarness::entry(Sleep, 23, 0)});
    editRow(0, [&](QDialog &) {
        auto *allDays = h.sheetChild<QPushButton>("selectAllButton");
        // The all-days button is enabled only while some day is off. It is disabled here, enabled
        // once all seven are unchecked, and disabled again after it has checked them all.
        EXPECT_FALSE(allDays->isEnabled());
        for (QCheckBox *day : dayBoxes())
            clickBox(day);
        EXPECT_TRUE(allDays->isEnabled());
        click("selectAllButton");
        for (QCheckBox *day : dayBoxes())
            EXPECT_TRUE(day->isChecked());
        EXPECT_FALSE(allDays->isEnabled());
        for (QCheckBox *day : dayBoxes())
            clickBox(day);
        // All seven boxes are unchecked again before saving, so each day is stored as a qint64 0.
        click("saveButton");
    });
    for (const QString &day : TLScheduleKeys::daysFromMonday)
        EXPECT_EQ(h.entryAt(0).value(day), QVariant::fromValue<qint64>(0)) << day.toStdString();
}

// The wake action keeps its wake-up flag on, so its box shows disabled; picking an action resets the
// boxes to its defaults, while opening an entry shows the entry's own flags.
TEST_F(EditSheetTest, PickingAnActionResetsTheBoxesAndReopeningShowsTheEntrysFlags)
{
    // A Sleep entry with both flags on, which is not what picking Sleep gives.
    const QVariantMap flags{{NeedsStartup, 1}, {NeedsWakeUp, 1}};
    h.configurator().setScheduleArray(
        QVariantList{ConfiguratorHarness::entry(Sleep, 23, 0, {{TLScheduleKeys::actionParameters, flags}})});
    const QVariantList before = h.configurator().scheduleArray();
    editRow(0, [&](QDialog &) {
        EXPECT_TRUE(box("startupEdit")->isChecked());
        EXPECT_TRUE(box("wakeUpEdit")->isChecked());
        EXPECT_TRUE(box("wakeUpEdit")->isEnabled());
        // dotImageName follows the boxes. Both on gives MixedDot.png here, and again after Wake up
        // with startup clicked. Both off after picking Sleep gives NoneDot.png.
        EXPECT_EQ(h.sheetChild<QWidget>("actionStateEdit")->property("dotImageName"),
                  QStringLiteral("MixedDot.png"));

        // Picking Wake up resets the boxes: wake-up is checked and locked, and startup is off but
        // can still be clicked.
        pickAction(QStringLiteral("Wake up"));
        EXPECT_TRUE(box("wakeUpEdit")->isChecked());
        EXPECT_FALSE(box("wakeUpEdit")->isEnabled());
        EXPECT_FALSE(box("startupEdit")->isChecked());
        EXPECT_TRUE(box("startupEdit")->isEnabled());
        clickBox(box("startupEdit"));
        EXPECT_TRUE(box("startupEdit")->isChecked());
        EXPECT_EQ(h.sheetChild<QWidget>("actionStateEdit")->property("dotImageName"),
                  QStringLiteral("MixedDot.png"));

        // Picking Sleep clears both boxes and unlocks the wake-up box again.
        pickAction(QStringLiteral("Sleep"));
        EXPECT_FALSE(box("wakeUpEdit")->isChecked());
        EXPECT_FALSE(box("startupEdit")->isChecked());
        EXPECT_TRUE(box("wakeUpEdit")->isEnabled());
        EXPECT_EQ(h.sheetChild<QWidget>("actionStateEdit")->property("dotImageName"),
                  QStringLiteral("NoneDot.png"));
        click("cancelButton");
    });
    // Cancelling stores nothing and posts nothing; the entry's own flags show again.
    EXPECT_EQ(h.configurator().scheduleArray(), before);
    EXPECT_EQ(h.editedCount(), 0);
    // Reopening shows the stored flags rather than the defaults the cancelled pick had put in the
    // boxes.
    editRow(0, [&](QDialog &) {
        EXPECT_EQ(menu()->currentText(), QStringLiteral("Sleep"));
        EXPECT_TRUE(box("startupEdit")->isChecked());
        EXPECT_TRUE(box("wakeUpEdit")->isChecked());
        click("cancelButton");
    });
}

TEST_F(EditSheetTest, TheFirstSheetIs22PointsTallerThanTheNextForTheSameView)
{
    // Whether the first sheet has been shown is tracked for the whole process, so the result
    // depends on test order; the test skips rather than fails.
    if (TLConfiguratorEditSheet::hasShownFirstSheet())
        GTEST_SKIP() << "another test of this process showed the first sheet; run this one alone";
    h.configurator().setScheduleArray(QVariantList{ConfiguratorHarness::entry(Sleep, 23, 0)});
    QList<int> heights;
    QList<int> holderHeights;
    // Three rounds: the first sheet is compared with the second, and the second with the third,
    // which must match.
    for (int round = 0; round < 3; ++round) {
        editRow(0, [&](QDialog &sheet) {
            heights << sheet.height();
            holderHeights << h.sheetChild<QWidget>("editCustomView")->height();
            EXPECT_EQ(sheet.width(), int(h.configurator().sheetController().editSheetMinSize().width()));
            // Hung 22 points below the top of the window that shows the table.
            EXPECT_EQ(sheet.geometry().top(), h.window().geometry().top() + 22);
            click("cancelButton");
        });
    }
    ASSERT_EQ(heights.size(), 3);
    EXPECT_EQ(heights[0] - heights[1], 22);
    EXPECT_EQ(heights[1], heights[2]);
    // No sheet cuts the plug-in's view: the later ones fit it exactly.
    const int blankHeight = h.configurator().property("blankOptionsView").value<QWidget *>()->height();
    EXPECT_EQ(holderHeights[1], blankHeight);
    EXPECT_GE(holderHeights[0], blankHeight);
}

// The sheet only hands back what to store: the list stays as it was, and nothing is announced.
TEST_F(EditSheetTest, TheSheetHandsBackTheEntryToStoreOrNothingWhenCancelled)
{
    h.configurator().setScheduleArray(QVariantList{ConfiguratorHarness::entry(Sleep, 23, 0)});
    const QVariantList before = h.configurator().scheduleArray();
    TLConfiguratorEditSheet &sheet = h.configurator().sheetController();
    const QVariantMap edited =
        ConfiguratorHarness::entry(WakeUp, 6, 15, {{QStringLiteral("Note"), QStringLiteral("kept")}});
    std::optional<QVariantMap> result;
    // The sheet is opened by a direct call rather than a button. openEditSheetFor returns only
    // once the sheet has closed, so result holds the saved entry by the time whileSheetOpen
    // returns.
    h.whileSheetOpen([&] { result = sheet.openEditSheetFor(edited, TLConfiguratorEditSheet::Use::Editing); },
                     [&](QDialog &) {
                         EXPECT_EQ(menu()->currentText(), QStringLiteral("Wake up"));
                         click("saveButton");
                     });
    ASSERT_TRUE(result);
    // The type comes from the menu, and the unknown "Note" key passes through untouched.
    EXPECT_EQ(result->value(TLScheduleKeys::actionType), WakeUp);
    EXPECT_EQ(integerAt(*result, TLScheduleKeys::actionHour), 6);
    EXPECT_EQ(integerAt(*result, TLScheduleKeys::actionMinute), 15);
    EXPECT_EQ(result->value(QStringLiteral("Note")), QStringLiteral("kept"));

    // The same entry in adding mode, cancelled, gives an empty optional. Neither call wrote to the
    // list or counted an edit, so storing the result is left to the caller.
    h.whileSheetOpen([&] { result = sheet.openEditSheetFor(edited, TLConfiguratorEditSheet::Use::Adding); },
                     [&](QDialog &) { click("cancelButton"); });
    EXPECT_FALSE(result);
    EXPECT_EQ(h.configurator().scheduleArray(), before);
    EXPECT_EQ(h.editedCount(), 0);
}

// "Alert" and "Delay before alert" through the sheet's warning row: what each entry shows, and what
// confirming stores after the user's clicks and keys (none, the box, new minutes).
TEST_F(EditSheetTest, TheWarningRowShowsAndWritesTheEntrysAlertInMinutesStoredAsSeconds)
{
    // One row of the table below. The shown values are what the sheet displays on opening; the
    // stored values are the expected "Alert" and delay in seconds after saving.
    struct Case
    {
        const char *what;
        // The entry's own parameters; an added entry takes the action's defaults.
        QVariantMap parameters; // the entry's; an added entry takes the action's defaults
        bool adding;
        bool shownOn;
        // Minutes shown in the spin box. A delay of 90 seconds shows as 2, yet is still stored as
        // 90 when left untouched.
        int shownMinutes;
        bool clickTheBox;
        QString typedMinutes; // empty: left as shown
        qint64 storedAlert, storedDelay;
    };
    const QString alert = TLScheduleKeys::alert;
    const QString delay = TLScheduleKeys::delayBeforeAlert;
    // Traces: 600 s shows 10 minutes, and turning the box off keeps 600. Missing keys show off
    // with 5 minutes and are then stored as 0 and 0. A new entry typed to 15 minutes stores 900.
    // The string "1" reads as on, and typing 3 over a shown 2 stores 180.
    const QList<Case> cases = {
        {"untouched keeps seconds that are not whole minutes",
         {{alert, 1}, {delay, 90}},
         false,
         true,
         2,
         false,
         {},
         1,
         90},
        {"turned off keeps the delay", {{alert, 1}, {delay, 600}}, false, true, 10, true, {}, 0, 600},
        {"no keys read as off, and stay off", {}, false, false, 5, false, {}, 0, 0},
        {"a new entry starts off; turned on with 15 minutes",
         {},
         true,
         false,
         5,
         true,
         QStringLiteral("15"),
         1,
         900},
        {"new minutes replace the seconds",
         {{alert, QStringLiteral("1")}, {delay, 90}},
         false,
         true,
         2,
         false,
         QStringLiteral("3"),
         1,
         180},
    };
    // Each case restores one Sleep and one WakeUp entry, so an added entry is appended at index 2
    // while an edited one stays at 0.
    for (const Case &c : cases) {
        // Labels each failure with the case's description.
        SCOPED_TRACE(c.what);
        h.configurator().setScheduleArray(QVariantList{
            ConfiguratorHarness::entry(Sleep, 22, 0, {{TLScheduleKeys::actionParameters, c.parameters}}),
            ConfiguratorHarness::entry(WakeUp, 6, 0)});
        const auto interact = [&](QDialog &) {
            QSpinBox *minutes = h.sheetChild<QSpinBox>("alertDelayEdit");
            ASSERT_TRUE(minutes);
            EXPECT_EQ(box("alertEdit")->isChecked(), c.shownOn);
            EXPECT_EQ(minutes->value(), c.shownMinutes);
            EXPECT_EQ(minutes->isEnabled(), c.shownOn);
            if (c.clickTheBox)
                clickBox(box("alertEdit"));
            // The spin box is enabled exactly when the alert box is checked, including after the
            // click.
            EXPECT_EQ(minutes->isEnabled(), box("alertEdit")->isChecked());
            if (!c.typedMinutes.isEmpty()) {
                minutes->setFocus();
                // Ctrl+A selects the spin box's text so the typed digits replace the value instead
                // of being appended to it.
                QTest::keyClick(minutes, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(minutes, c.typedMinutes);
            }
            click("saveButton");
        };
        if (c.adding)
            h.whileSheetOpen([&] { h.clickButton("addButton"); }, interact);
        else
            editRow(0, interact);
        const QVariantMap stored =
            h.entryAt(c.adding ? 2 : 0).value(TLScheduleKeys::actionParameters).toMap();
        EXPECT_EQ(stored.value(alert), QVariant::fromValue<qint64>(c.storedAlert));
        EXPECT_EQ(stored.value(delay), QVariant::fromValue<qint64>(c.storedDelay));
    }
}
