#pragma once

#include <QPointF>
#include <QRectF>

// Characteristic points of a rectangle (x, y, w, h) in the window system's coordinates, where y is the
// bottom edge and y + h the top one (see OSKScreenCoordinates). They do plain arithmetic: QRectF's own
// top() and bottom() assume Qt's downward y and must not be mixed with these.
QPointF centerOfRect(const QRectF &rect);
QPointF topCenterOfRect(const QRectF &rect);
QPointF topLeftOfRect(const QRectF &rect);
QPointF topRightOfRect(const QRectF &rect);
QPointF leftCenterOfRect(const QRectF &rect);
QPointF rightCenterOfRect(const QRectF &rect);
QPointF bottomCenterOfRect(const QRectF &rect);
QPointF bottomLeftOfRect(const QRectF &rect);
QPointF bottomRightOfRect(const QRectF &rect);
