#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// Draws an image before a cell's text: the cell is split at its left edge into an image part as wide
// as the image plus 3 points and the text part, where Qt draws and edits the text. The image is the
// delegate's own, or the index's decoration when it has one.
//
//     auto *cell = new OSKImageTextCell(view);
//     cell->setImage(QPixmap(":/app.png"));
//     view->setItemDelegateForColumn(0, cell);
class OSKImageTextCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int imageMargin = 3;

    using QStyledItemDelegate::QStyledItemDelegate;

    void setImage(const QPixmap &image) { _image = image; }
    QPixmap image() const { return _image; }

    // Where the image lies in a cell of that frame, centred vertically; empty without an image.
    QRect imageFrameForCellFrame(const QRect &cellFrame, const QModelIndex &index = {}) const;
    // The part of the cell left to the text.
    QRect textFrameForCellFrame(const QRect &cellFrame, const QModelIndex &index = {}) const;
    // Qt's size for the text, widened by the image and its margin (by the margin alone without one).
    QSize cellSize(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    QPixmap imageFor(const QModelIndex &index) const;

    QPixmap _image;
};
