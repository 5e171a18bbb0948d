/*
 * Drives OSKTableView with synthetic mouse events on its viewport and checks when a press becomes
 * a drag. A press and release select the pressed row alone. A press and move on a row holding a
 * property list starts one drag of that list, written to a .plist file. With drags off, the same
 * moves stay an ordinary click and a message is logged. RecordingTable replaces the desktop drag
 * loop, so each drag returns at once and its URLs can be inspected.
 */
#include "widgets/OSKTableView.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"

#include "TemporaryRoot.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's drag loop, which would wait for a person to drop: it keeps what would
// have been dragged.
class RecordingTable : public OSKTableView
{
public:
    // Holds the URLs of the latest drag only; each drag overwrites them.
    QList<QUrl> draggedUrls;
    int drags = 0;

protected:
    Qt::DropAction execDrag(QDrag *drag) override
    {
        ++drags;
        draggedUrls = drag->mimeData()->urls();
        // Returns at once with a copy, so no event loop waits for a drop.
        return Qt::CopyAction;
    }
};

QVariantMap entry(int hour)
{
    return {{QStringLiteral("Hour"), hour},
            {QStringLiteral("Action Type"), QStringLiteral("com.tarnoly.plugin.Sleep")}};
}

struct Table
{
    // Three rows, each holding entry(20 + row) under PropertyListRole. Only row 1 gets a file
    // name, and that name contains a path separator.
    Table()
    {
        for (int row = 0; row < 3; ++row) {
            auto *item = new QStandardItem(QStringLiteral("Entry %1").arg(row));
            item->setData(entry(20 + row), OSKTableView::PropertyListRole);
            model.appendRow(item);
        }
        model.item(1)->setData(QStringLiteral("../Sleep at 21"), OSKTableView::FileNameRole);
        table.setModel(&model);
        table.setDragEnabled(true);
        table.resize(300, 300);
        table.show();
    }

    QPoint pointOfRow(int row) const { return table.visualRect(model.index(row, 0)).center(); }

    // moveBy and release are placed relative to the last press, so press must come first.
    void press(QPoint at)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        pressedAt = at;
    }
    void moveBy(int dx, int dy)
    {
        // The left button is reported as held through the move, as it is during a real drag.
        send(QEvent::MouseMove, pressedAt + QPoint(dx, dy), Qt::NoButton, Qt::LeftButton);
    }
    void release() { send(QEvent::MouseButtonRelease, pressedAt, Qt::LeftButton, Qt::NoButton); }

    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget *viewport = table.viewport();
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : table.selectionModel()->selectedRows())
            rows.append(index.row());
        return rows;
    }

    QStandardItemModel model;
    RecordingTable table;
    QPoint pressedAt;
};

} // namespace

TEST(OSKTableView, AClickSelectsTheRowAloneAndStartsNoDrag)
{
    Table t;
    t.table.selectRow(0);
    t.press(t.pointOfRow(2));
    t.release();
    // restoreDragRow reports the pressed row, 2, and the earlier selection of row 0 is gone.
    EXPECT_EQ(t.table.restoreDragRow(), 2);
    EXPECT_EQ(t.selectedRows(), QList<int>{2});
    EXPECT_EQ(t.table.drags, 0);
}

TEST(OSKTableView, DraggingARowDragsItsScheduleAsAPropertyListFile)
{
    Table t;
    t.press(t.pointOfRow(1));
    t.moveBy(40, 0);
    ASSERT_EQ(t.table.drags, 1);
    ASSERT_EQ(t.table.draggedUrls.size(), 1);
    const QString path = t.table.draggedUrls.first().toLocalFile();
    // The model's name, kept inside the drag folder.
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Schedule..-Sleep at 21.plist"));
    EXPECT_EQ(OSKPropertyList::readFile(path), QVariant(entry(21)));
    // One drag per press.
    t.moveBy(80, 0);
    EXPECT_EQ(t.table.drags, 1);

    // Without a name the file is "Schedule.plist".
    t.press(t.pointOfRow(0));
    t.moveBy(0, 40);
    ASSERT_EQ(t.table.drags, 2);
    EXPECT_EQ(QFileInfo(t.table.draggedUrls.first().toLocalFile()).fileName(),
              QStringLiteral("Schedule.plist"));
}

TEST(OSKTableView, ADragBelowTheLastRowOrWithoutAValueStartsNone)
{
    Table t;
    // y = 200 lies below the three rows, so no row is pressed and restoreDragRow gives -1.
    t.press(QPoint(20, 200));
    t.moveBy(40, 0);
    EXPECT_EQ(t.table.restoreDragRow(), -1);
    EXPECT_EQ(t.table.drags, 0);

    // Clearing row 2's property list leaves nothing to write, so a press and move on that row
    // starts no drag.
    t.model.item(2)->setData(QVariant(), OSKTableView::PropertyListRole);
    t.press(t.pointOfRow(2));
    t.moveBy(40, 0);
    EXPECT_EQ(t.table.drags, 0);
}

TEST(OSKTableView, WithoutDragsAClickIsAnOrdinaryTableClickAndIsLogged)
{
    TemporaryRoot root;
    // The log file is read back from the temporary root once the click is done.
    root.makeParent(OSKPaths::logFile);
    Table t;
    t.table.setDragEnabled(false);
    t.press(t.pointOfRow(1));
    t.moveBy(40, 0);
    t.release();
    EXPECT_EQ(t.table.drags, 0);
    EXPECT_EQ(t.selectedRows(), QList<int>{1});
    EXPECT_TRUE(QString::fromUtf8(root.read(OSKPaths::logFile))
                    .endsWith(QLatin1String("Promised file drag-and-drop is not supported.\n")));
}
