/*
 * Draws the panel's translucent rounded background and moves the panel's top-level window while
 * the user drags it with the left button. A press records the window's frame and the pointer in
 * bottom-left coordinates. Each move then asks OSKBezelView::draggedFrame for the new frame from
 * those and the current pointer, moves the window there in Qt's terms and, for a BezelWindow,
 * saves the frame.
 */
#include "BezelView.h"

#include "BezelWindow.h"

#include "widgets/OSKBezelView.h"
#include "widgets/OSKScreenCoordinates.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

BezelView::BezelView(QWidget *parent)
    : QWidget(parent)
{
    // So the area outside the rounded layer stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void BezelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath layer;
    layer.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    QColor black(Qt::black);
    black.setAlphaF(float(layerAlpha));
    painter.fillPath(layer, black);
}

void BezelView::mousePressEvent(QMouseEvent *event)
{
    QWidget *top = window();
    // When the view is itself the top-level widget there is no window to move, and the stored
    // frame stays empty.
    _windowFrame = top != this ? OSKScreenCoordinates::frameOfWindow(top) : QRectF();
    _mouseLoc = OSKScreenCoordinates::pointFromQt(event->globalPosition());
    update();
    QWidget::mousePressEvent(event);
}

void BezelView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget *top = window();
    if ((event->buttons() & Qt::LeftButton) && top != this) {
        // The panel only moves: its corner is no resizing grip, unlike the Kit's bezel windows.
        const QRectF frame = OSKBezelView::draggedFrame(
            _windowFrame, _mouseLoc, OSKScreenCoordinates::pointFromQt(event->globalPosition()),
            OSKBezelView::MoveDrag, OSKScreenCoordinates::mainScreenHeight());
        top->move(OSKScreenCoordinates::toQt(frame).toRect().topLeft());
        if (auto *bezel = qobject_cast<BezelWindow *>(top))
            bezel->saveFrame();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void BezelView::mouseReleaseEvent(QMouseEvent *event)
{
    update();
    QWidget::mouseReleaseEvent(event);
}
