/*
 * Paints an item as an image in a left strip, followed by the style's own text rendering.
 * Painting, size hints and editor placement all derive from the same image and margin, so they
 * agree. The image is the index's DecorationRole pixmap when that is not null, otherwise the
 * delegate's own. The style is told there is no decoration so that it does not draw the image a
 * second time.
 */
#include "widgets/OSKImageTextCell.h"

#include <QIcon>
#include <QPainter>

QPixmap OSKImageTextCell::imageFor(const QModelIndex &index) const
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    // A missing or null pixmap decoration falls back to the delegate's image, which may itself be
    // null.
    if (decoration.canConvert<QPixmap>() && !decoration.value<QPixmap>().isNull())
        return decoration.value<QPixmap>();
    return _image;
}

QRect OSKImageTextCell::imageFrameForCellFrame(const QRect &cell, const QModelIndex &index) const
{
    const QPixmap image = imageFor(index);
    if (image.isNull())
        return {};
    const QSize size = image.deviceIndependentSize().toSize();
    // A 16-point-tall image in a 20-point-tall cell starts 2 points below the cell's top and 3
    // points in from its left edge.
    return {cell.x() + imageMargin, cell.y() + (cell.height() - size.height()) / 2, size.width(),
            size.height()};
}

QRect OSKImageTextCell::textFrameForCellFrame(const QRect &cell, const QModelIndex &index) const
{
    const QPixmap image = imageFor(index);
    if (image.isNull())
        return cell;
    const int imagePart = int(image.deviceIndependentSize().width()) + imageMargin;
    return cell.adjusted(imagePart, 0, 0, 0);
}

QSize OSKImageTextCell::cellSize(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem textOnly(option);
    initStyleOption(&textOnly, index);
    // The size is measured on a text-only copy of the option, so the style's own room for a
    // decoration is not counted on top of the image.
    textOnly.features &= ~QStyleOptionViewItem::HasDecoration;
    textOnly.icon = QIcon();
    QSize size = QStyledItemDelegate::sizeHint(textOnly, index);
    const QPixmap image = imageFor(index);
    size.rwidth() += image.isNull() ? imageMargin : int(image.deviceIndependentSize().width()) + imageMargin;
    return size;
}

QSize OSKImageTextCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return cellSize(option, index);
}

void OSKImageTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QPixmap image = imageFor(index);
    QStyleOptionViewItem text(option);
    initStyleOption(&text, index);
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    text.icon = QIcon();
    if (!image.isNull()) {
        const QRect imagePart(option.rect.x(), option.rect.y(),
                              int(image.deviceIndependentSize().width()) + imageMargin, option.rect.height());
        const QVariant background = index.data(Qt::BackgroundRole);
        // Only the image strip gets the row's BackgroundRole brush here; the text part's
        // background is left to the base paint.
        if (background.canConvert<QBrush>())
            painter->fillRect(imagePart, background.value<QBrush>());
        const QRect frame = imageFrameForCellFrame(option.rect, index);
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->drawPixmap(frame, image);
        painter->restore();
        text.rect = textFrameForCellFrame(option.rect, index);
    }
    QStyledItemDelegate::paint(painter, text, index);
}

void OSKImageTextCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    QStyleOptionViewItem text(option);
    // The editor covers only the text part, so the image stays visible while editing.
    text.rect = textFrameForCellFrame(option.rect, index);
    QStyledItemDelegate::updateEditorGeometry(editor, text, index);
}
