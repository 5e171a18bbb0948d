/*
 * Checks how OSKImageTextCell splits a cell frame between an image and its text, and how the image
 * widens the size it asks for. It also checks that a table view using the cell as its delegate
 * paints the image pixels where imageFrameForCellFrame says they go.
 */
#include "widgets/OSKImageTextCell.h"

#include "WidgetPixels.h"

#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// A solid red pixmap, so painted image pixels can be told apart from the text and the background
// by colour.
QPixmap redSquare(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::red);
    return pixmap;
}

} // namespace

TEST(OSKImageTextCell, SplitsTheCellIntoImagePartAndTextPart)
{
    OSKImageTextCell cell;
    const QRect frame(10, 20, 100, 30);
    EXPECT_EQ(cell.imageFrameForCellFrame(frame), QRect());
    EXPECT_EQ(cell.textFrameForCellFrame(frame), frame);

    cell.setImage(redSquare(16));
    // Traced: x is 10 + 3 = 13, and y centres 16 in 30 as 20 + (30 - 16) / 2 = 27. The text starts
    // at 13 + 16 = 29 and keeps the right edge at 110, so its width is 81.
    EXPECT_EQ(cell.imageFrameForCellFrame(frame), QRect(13, 27, 16, 16));
    EXPECT_EQ(cell.textFrameForCellFrame(frame), QRect(29, 20, 81, 30));

    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Text"));
    QStyleOptionViewItem option;
    OSKImageTextCell plain;
    const QSize withoutImage = plain.cellSize(option, model.index(0, 0));
    // The image adds exactly its own width, 16, and nothing for the inset.
    EXPECT_EQ(cell.cellSize(option, model.index(0, 0)).width(), withoutImage.width() + 16);
    EXPECT_EQ(cell.sizeHint(option, model.index(0, 0)), cell.cellSize(option, model.index(0, 0)));

    // The index's own decoration wins over the cell's image.
    model.setData(model.index(0, 0), redSquare(24), Qt::DecorationRole);
    // The 24-pixel decoration centres as 20 + (30 - 24) / 2 = 23, at the same left inset of 3.
    EXPECT_EQ(cell.imageFrameForCellFrame(frame, model.index(0, 0)), QRect(13, 23, 24, 24));
}

TEST(OSKImageTextCell, DrawsTheImageBeforeTheText)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Text"));
    QTableView view;
    auto *cell = new OSKImageTextCell(&view);
    cell->setImage(redSquare(16));
    view.setItemDelegate(cell);
    view.setModel(&model);
    view.setColumnWidth(0, 150);
    view.setRowHeight(0, 30);
    view.resize(300, 120);
    view.show();
    const QRect cellRect = view.visualRect(model.index(0, 0));
    const QImage image = view.viewport()->grab().toImage();
    const QRect imageFrame = cell->imageFrameForCellFrame(cellRect);
    EXPECT_EQ(image.pixelColor(imageFrame.center()), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(imageFrame.left() - 2, imageFrame.center().y()), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(imageFrame.right() + 2, imageFrame.center().y()), QColor(Qt::red));
}
