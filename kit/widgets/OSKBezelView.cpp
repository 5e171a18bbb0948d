/*
 * Draws a translucent dark rounded panel, keeps its content views stacked over it at the panel's
 * full size, and turns left-button drags into window moves or resizes. A press records the window
 * frame and the mouse position in bottom-left screen coordinates and picks the drag type. Each
 * move then recomputes the frame from that saved start state through draggedFrame, so rounding
 * never builds up over a drag. A release ends the drag.
 */
#include "widgets/OSKBezelView.h"

#include "widgets/OSKScreenCoordinates.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

OSKBezelView::OSKBezelView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void OSKBezelView::addContentView(QWidget *view)
{
    view->setParent(this);
    view->setGeometry(rect());
    view->raise();
    view->show();
    _contentViews.append(view);
}

QList<QWidget *> OSKBezelView::contentViews() const
{
    QList<QWidget *> views;
    // Views held through QPointer become null once deleted elsewhere; they are skipped here, so
    // resizeEvent never touches a destroyed widget.
    for (const QPointer<QWidget> &view : _contentViews)
        if (view)
            views.append(view);
    return views;
}

QRectF OSKBezelView::draggedFrame(const QRectF &start, const QPointF &startMouse, const QPointF &mouse,
                                  int dragType, double screenHeight)
{
    const double dx = mouse.x() - startMouse.x();
    const double dy = mouse.y() - startMouse.y();
    double x = std::trunc(start.x());
    double y = std::trunc(start.y());
    double width = std::trunc(start.width());
    double height = std::trunc(start.height());
    // In bottom-left coordinates, dragging down gives a negative dy. Height grows by the same
    // amount that y drops, so y + height, the top edge, stays put: y 300, height 140, dy -30 gives
    // y 270 and height 170, with the top still at 440.
    if (dragType == ResizeDrag) {
        width = std::trunc(start.width() + dx);
        height = std::trunc(start.height() - dy);
        y = std::trunc(start.y() + dy);
        width = std::max(width, minimumSize);
        if (height < minimumSize) {
            // Lowering the bottom by what is missing keeps the top edge where it was.
            y += height - minimumSize;
            height = minimumSize;
        }
    } else {
        x = std::trunc(start.x() + dx);
        y = std::trunc(start.y() + dy);
    }
    // The top edge may reach at most screenHeight - topMargin. With a screen 900 high and a frame
    // 170 high, y is cut to 708 so the top lands at 878.
    if (y + height > screenHeight - topMargin)
        y = std::trunc(screenHeight - topMargin - height);
    return {x, y, width, height};
}

void OSKBezelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(panel, QColor::fromRgbF(0, 0, 0, 0.7f));
}

void OSKBezelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QWidget *view : contentViews())
        view->setGeometry(rect());
}

void OSKBezelView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _windowFrame = OSKScreenCoordinates::frameOfWindow(window());
    _mouseLoc = OSKScreenCoordinates::pointFromQt(event->globalPosition());
    // _windowFrame.y() is the bottom edge in these coordinates, so this square is the bottom-right
    // corner. Its edges count as inside.
    const QRectF corner(_windowFrame.x() + _windowFrame.width() - resizeCornerSize, _windowFrame.y(),
                        resizeCornerSize, resizeCornerSize);
    const bool inCorner = _mouseLoc.x() >= corner.left() && _mouseLoc.x() <= corner.right() &&
                          _mouseLoc.y() >= corner.top() && _mouseLoc.y() <= corner.bottom();
    _dragType = inCorner ? ResizeDrag : MoveDrag;
    update();
}

void OSKBezelView::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragType == NoDrag || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF mouse = OSKScreenCoordinates::pointFromQt(event->globalPosition());
    // The frame is always derived from the press-time frame and mouse, not from the previous move.
    OSKScreenCoordinates::setFrameOfWindow(window(), draggedFrame(_windowFrame, _mouseLoc, mouse, _dragType,
                                                                  OSKScreenCoordinates::mainScreenHeight()));
    update();
}

void OSKBezelView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        _dragType = NoDrag;
    update();
}
