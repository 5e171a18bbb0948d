/*
 * Tests TLConfiguratorModel on its own, with no view, over a TLEditorRegistry loaded with the
 * built-in plug-ins. SetUp gives three unlocked Sleep entries at hours 1, 2 and 3, each with
 * Monday off. Two QSignalSpy members record dataChanged and modelReset, so each test can check
 * which notifications a change of the schedule list produces. The locked state is checked through
 * flags, setData, mimeData and dropMimeData.
 */
#include "TLConfiguratorModel.h"
#include "TLEditorRegistry.h"
#include "TLPaneBundle.h"
#include "TLScheduleList.h"
#include "foundation/TLScheduleKeys.h"
#include "widgets/TLConfiguratorCell.h"

#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The table model over the pane's built-in editors: what a change of the schedule list makes the view
// redraw, and what a locked table refuses.
namespace {

const QString Sleep = TLScheduleList::sleepPlugIn;
const QString Monday = TLScheduleKeys::daysFromMonday.first();

// Monday is set to 0 so toggles start from unchecked; extra keys overwrite the defaults through
// insert.
QVariantMap entry(qint64 hour, const QVariantMap &extra = {})
{
    QVariantMap result{{TLScheduleKeys::actionType, Sleep},
                       {TLScheduleKeys::actionHour, hour},
                       {TLScheduleKeys::actionMinute, 0},
                       {Monday, 0}};
    result.insert(extra);
    return result;
}

// Position of the identifier in columnIdentifiers, or -1 if it is absent.
int column(const QString &identifier)
{
    return int(TLConfiguratorModel::columnIdentifiers.indexOf(identifier));
}

class TLConfiguratorModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The plug-ins must be loaded before the model can resolve Sleep entries; a missing action
        // means the bundle is not staged.
        registry.loadModules(TLPaneBundle::builtInPlugInsPath());
        ASSERT_TRUE(registry.hasAction(Sleep)) << "the pane bundle is not staged";
        model.setLocked(false);
        model.scheduleList().setEntries(QVariantList{entry(1), entry(2), entry(3)});
        // setEntries in SetUp already fired the spied signals, so the spies are cleared and each
        // test sees only its own notifications.
        changed.clear();
        reset.clear();
    }

    // The rows each dataChanged covered, and whether it spanned every column.
    QList<QPair<int, int>> changedRows() const
    {
        QList<QPair<int, int>> rows;
        for (const QList<QVariant> &arguments : changed) {
            // Arguments 0 and 1 of dataChanged are the top-left and bottom-right indexes; every
            // notification must span all columns.
            const auto from = arguments.at(0).value<QModelIndex>(), to = arguments.at(1).value<QModelIndex>();
            EXPECT_EQ(from.column(), 0);
            EXPECT_EQ(to.column(), model.columnCount() - 1);
            rows << qMakePair(from.row(), to.row());
        }
        return rows;
    }

    TLEditorRegistry registry;
    TLConfiguratorModel model{registry, nullptr};
    QSignalSpy changed{&model, &QAbstractItemModel::dataChanged};
    QSignalSpy reset{&model, &QAbstractItemModel::modelReset};
};

} // namespace

TEST_F(TLConfiguratorModelTest, AToggleRedrawsItsOwnRowOnly)
{
    const QModelIndex box = model.index(1, column(Monday));
    EXPECT_EQ(box.data(Qt::CheckStateRole), Qt::Unchecked);
    // Toggling row 1 gives one dataChanged covering row 1 alone, with no reset.
    EXPECT_TRUE(model.setData(box, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(box.data(Qt::CheckStateRole), Qt::Checked);
    EXPECT_EQ(changedRows(), (QList<QPair<int, int>>{{1, 1}}));
    EXPECT_EQ(reset.count(), 0);
    // The summary column is no check box.
    EXPECT_FALSE(
        model.setData(model.index(1, column(TLScheduleList::infosColumn)), Qt::Checked, Qt::CheckStateRole));
}

TEST_F(TLConfiguratorModelTest, RowsComeAndGoWithoutAReset)
{
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.scheduleList().append(entry(4));
    EXPECT_EQ(model.rowCount(), 4);
    ASSERT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row: 3, right after the three rows from SetUp.
    EXPECT_EQ(inserted.first().at(1).toInt(), 3);
    model.scheduleList().remove(0);
    EXPECT_EQ(model.rowCount(), 3);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 0);
    EXPECT_EQ(reset.count(), 0);

    // A new list of the same length redraws its rows; one of another length resets the table.
    changed.clear();
    // Same length: one dataChanged over rows 0 to 2. The next call changes the length to 1 and
    // resets instead.
    model.scheduleList().setEntries(QVariantList{entry(7), entry(8), entry(9)});
    EXPECT_EQ(changedRows(), (QList<QPair<int, int>>{{0, 2}}));
    EXPECT_EQ(reset.count(), 0);
    model.scheduleList().setEntries(QVariantList{entry(7)});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(TLConfiguratorModelTest, TheSummaryShowsTheEditorsNameAndTheTime)
{
    const QVariantMap summary = model.index(2, column(TLScheduleList::infosColumn)).data().toMap();
    EXPECT_EQ(summary.value(TLConfiguratorCell::nameKey), u"Sleep"_s);
    // Row 2 holds hour 3, shown as 03:00 in the test's locale.
    EXPECT_EQ(summary.value(TLConfiguratorCell::timeKey), u"03:00"_s);
    EXPECT_EQ(model.headerData(column(Monday), Qt::Horizontal, TLConfiguratorModel::IdentifierRole), Monday);
}

TEST_F(TLConfiguratorModelTest, ADragMovesOneRowAndADropRedrawsTheRowsBetween)
{
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 1)}));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(TLConfiguratorModel::pasteboardType));
    // Row and column -1 with an invalid parent drop below the last row. The hour-1 entry moves
    // from row 0 to row 2, and one dataChanged covers every row in between.
    EXPECT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, {})); // below the last row
    EXPECT_EQ(model.scheduleList().entryAt(2).value(TLScheduleKeys::actionHour), 1);
    EXPECT_EQ(changedRows(), (QList<QPair<int, int>>{{0, 2}}));
    // Two rows at once are not dragged.
    EXPECT_EQ(std::unique_ptr<QMimeData>(model.mimeData({model.index(0, 1), model.index(1, 1)})), nullptr);
}

TEST_F(TLConfiguratorModelTest, WhileLockedNothingIsSelectedToggledDraggedOrDropped)
{
    model.setLocked(true);
    const QModelIndex box = model.index(0, column(Monday));
    // Locked cells are only enabled: not selectable, checkable or draggable. An invalid index has
    // no flags at all.
    EXPECT_EQ(model.flags(box), Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags({}), Qt::NoItemFlags);
    EXPECT_FALSE(model.setData(box, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(box.data(Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_EQ(std::unique_ptr<QMimeData>(model.mimeData({box})), nullptr);
    QMimeData data;
    // A payload of the right format, even an empty one, is still refused while locked.
    data.setData(TLConfiguratorModel::pasteboardType, {});
    EXPECT_FALSE(model.dropMimeData(&data, Qt::MoveAction, 0, 0, {}));
}
