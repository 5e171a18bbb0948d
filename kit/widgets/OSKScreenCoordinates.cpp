/*
 * Converts between Qt's top-left global coordinates and bottom-left ones. It mirrors y about the
 * primary screen's top and bottom and offsets x by the screen's origin. The window functions read
 * and set a widget's geometry through the same conversion.
 */
#include "widgets/OSKScreenCoordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// The main screen's geometry in Qt's global coordinates; its bottom-left corner is the origin.
QRectF mainScreenGeometry()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->geometry()) : QRectF();
}

} // namespace

namespace OSKScreenCoordinates {

double mainScreenHeight()
{
    return mainScreenGeometry().height();
}

QRectF toQt(const QRectF &rect)
{
    const QRectF screen = mainScreenGeometry();
    // On a 1080-high screen at (0, 0), a rectangle at y 20 with height 50 has its top at 70, so
    // its Qt y is 1010; fromQt turns 1010 back into 20.
    return {screen.x() + rect.x(), screen.y() + screen.height() - (rect.y() + rect.height()), rect.width(),
            rect.height()};
}

QRectF fromQt(const QRectF &rect)
{
    const QRectF screen = mainScreenGeometry();
    return {rect.x() - screen.x(), screen.y() + screen.height() - (rect.y() + rect.height()), rect.width(),
            rect.height()};
}

QPointF pointToQt(const QPointF &point)
{
    const QRectF screen = mainScreenGeometry();
    return {screen.x() + point.x(), screen.y() + screen.height() - point.y()};
}

QPointF pointFromQt(const QPointF &point)
{
    const QRectF screen = mainScreenGeometry();
    return {point.x() - screen.x(), screen.y() + screen.height() - point.y()};
}

QRectF frameOfWindow(const QWidget *window)
{
    return fromQt(QRectF(window->geometry()));
}

void setFrameOfWindow(QWidget *window, const QRectF &frame)
{
    window->setGeometry(toQt(frame).toRect());
}

} // namespace OSKScreenCoordinates
