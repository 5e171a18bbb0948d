#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

// The panels' placement rules are written with the origin at the bottom left of the screen, y growing
// upwards; Qt puts it at the top left, y growing downwards. Every conversion goes through here.
class BezelCoordinates
{
public:
    // A frame given from the bottom left of `screen` (Qt's geometry of that screen), in Qt's terms.
    static QRect toQt(const QRectF &bottomLeftFrame, const QRect &screen);
    static QRectF fromQt(const QRect &frame, const QRect &screen);
    static QPointF pointFromQt(const QPointF &point, const QRect &screen);
};
