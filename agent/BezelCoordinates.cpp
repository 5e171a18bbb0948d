/*
 * Converts rectangles and points between Qt's top-left screen coordinates and coordinates measured
 * from a screen's bottom left, flipping y against the screen's height: on a 1920×1080 screen at
 * the origin, a frame at (100, 50) sized 200×100 becomes QRect(100, 930, 200, 100).
 */
#include "BezelCoordinates.h"

#include <cmath>

QRect BezelCoordinates::toQt(const QRectF &frame, const QRect &screen)
{
    const double top = screen.height() - (frame.y() + frame.height());
    return QRect(int(std::lround(screen.x() + frame.x())), int(std::lround(screen.y() + top)),
                 int(std::lround(frame.width())), int(std::lround(frame.height())));
}

QRectF BezelCoordinates::fromQt(const QRect &frame, const QRect &screen)
{
    const double bottom = screen.height() - (frame.y() - screen.y() + frame.height());
    return QRectF(frame.x() - screen.x(), bottom, frame.width(), frame.height());
}

QPointF BezelCoordinates::pointFromQt(const QPointF &point, const QRect &screen)
{
    return QPointF(point.x() - screen.x(), screen.height() - (point.y() - screen.y()));
}
