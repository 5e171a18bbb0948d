/*
 * Draws a 48-pixel padlock in one colour and puts the closed and open drawings into one icon under
 * the Off and On states, so a checkable button shows the one matching its state.
 */
#include "TLPadlockIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap padlock(bool open, const QColor &color)
{
    constexpr int size = 48;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 5));
    // The shackle: lifted and turned aside when open.
    const QRectF shackle(12, open ? 2 : 6, 24, 26);
    // Opening shifts the arc 14 px right, moving its right leg from x 36 to 50; the left leg is
    // drawn only when closed.
    painter.drawArc(shackle.translated(open ? 14 : 0, 0), 0, 180 * 16);
    painter.drawLine(QPointF(open ? 50 : 36, shackle.center().y()), QPointF(open ? 50 : 36, 24));
    if (!open)
        painter.drawLine(QPointF(12, shackle.center().y()), QPointF(12, 24));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(6, 22, 36, 24), 4, 4);
    return pixmap;
}

} // namespace

QIcon TLPadlockIcon::icon(const QColor &color)
{
    QIcon icon;
    icon.addPixmap(padlock(false, color), QIcon::Normal, QIcon::Off);
    icon.addPixmap(padlock(true, color), QIcon::Normal, QIcon::On);
    return icon;
}
