#pragma once

#include <QPointF>
#include <QRectF>

class QWidget;

// The Kit's window classes speak the window system's coordinates as plug-ins know them: origin at the
// bottom left of the main screen, y growing upwards. Qt's origin is the top left, so every conversion
// between the two goes through these functions and nowhere else.
namespace OSKScreenCoordinates {

// The main (primary) screen's height, the line about which y is mirrored; 0 without a screen.
double mainScreenHeight();

// A rectangle (x, y, w, h) with y at its bottom edge, into Qt's global geometry, and back.
QRectF toQt(const QRectF &bottomLeftRect);
QRectF fromQt(const QRectF &qtRect);

// A point on the screen, both ways.
QPointF pointToQt(const QPointF &bottomLeftPoint);
QPointF pointFromQt(const QPointF &qtPoint);

// A top-level widget's frame in bottom-left coordinates, read and set.
QRectF frameOfWindow(const QWidget *window);
void setFrameOfWindow(QWidget *window, const QRectF &bottomLeftFrame);

} // namespace OSKScreenCoordinates
