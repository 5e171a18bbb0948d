/*
 * Gives a rectangle's corners, edge midpoints and centre by plain arithmetic, taking y as the
 * bottom edge so that "top" adds the height. For example, (0, 0, 10, 4) has topCenter (5, 4) and
 * bottomCenter (5, 0).
 */
#include "widgets/OSKRectPoints.h"

QPointF centerOfRect(const QRectF &r)
{
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

QPointF topCenterOfRect(const QRectF &r)
{
    return {r.x() + r.width() / 2, r.y() + r.height()};
}

QPointF topLeftOfRect(const QRectF &r)
{
    return {r.x(), r.y() + r.height()};
}

QPointF topRightOfRect(const QRectF &r)
{
    return {r.x() + r.width(), r.y() + r.height()};
}

QPointF leftCenterOfRect(const QRectF &r)
{
    return {r.x(), r.y() + r.height() / 2};
}

QPointF rightCenterOfRect(const QRectF &r)
{
    return {r.x() + r.width(), r.y() + r.height() / 2};
}

QPointF bottomCenterOfRect(const QRectF &r)
{
    return {r.x() + r.width() / 2, r.y()};
}

QPointF bottomLeftOfRect(const QRectF &r)
{
    return {r.x(), r.y()};
}

QPointF bottomRightOfRect(const QRectF &r)
{
    return {r.x() + r.width(), r.y()};
}
