/*
 * Builds the application icon. An icon named in the current theme takes precedence. Otherwise a
 * clock face with a crescent moon, drawn in code at several sizes, is used.
 */
#include "TLProductIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The scalable icon's drawing, on its 128-unit grid, at a given size.
QPixmap clockFace(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling maps the 128-unit grid onto the pixmap, so every coordinate below works at any size.
    // At size 32, for example, one unit is 0.25 pixel.
    painter.scale(size / 128.0, size / 128.0);
    QLinearGradient face(0, 6, 0, 122);
    face.setColorAt(0, QColor(0x3b, 0x6f, 0xb6));
    face.setColorAt(1, QColor(0x1d, 0x3a, 0x66));
    painter.setPen(QPen(QColor(0x0f, 0x22, 0x40), 4));
    painter.setBrush(face);
    painter.drawEllipse(QPointF(64, 64), 58, 58);
    painter.setPen(QPen(QColor(0xdf, 0xe8, 0xf5), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(64, 14), QPointF(64, 24));
    painter.drawLine(QPointF(114, 64), QPointF(104, 64));
    painter.drawLine(QPointF(64, 114), QPointF(64, 104));
    painter.drawLine(QPointF(14, 64), QPointF(24, 64));
    // The crescent: a disc with a smaller one taken out of its side.
    QPainterPath moon;
    moon.addEllipse(QPointF(70, 64), 26, 26);
    QPainterPath bite;
    // The bite's centre lies right of and above the moon's, so subtracting it leaves a crescent
    // opening toward the upper right.
    bite.addEllipse(QPointF(84, 56), 22, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf5, 0xd7, 0x6e));
    painter.drawPath(moon.subtracted(bite));
    painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(64, 64), QPointF(64, 36));
    // The hands start at the centre. One points straight up to 12 o'clock, and the other goes 20
    // units right and 10 down, between 3 and 4 o'clock.
    painter.drawLine(QPointF(64, 64), QPointF(84, 74));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(64, 64), 5, 5);
    return pixmap;
}

} // namespace

QIcon TLProductIcon::icon()
{
    QIcon drawn;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        drawn.addPixmap(clockFace(size));
    // fromTheme returns the drawn icon when the current theme has no icon of that name.
    return QIcon::fromTheme(QStringLiteral("tarnoly"), drawn);
}
