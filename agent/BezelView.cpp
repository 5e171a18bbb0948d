#include "BezelView.h"

#include "BezelCoordinates.h"
#include "BezelWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

BezelView::BezelView(QWidget *parent)
    : QWidget(parent)
{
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
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect screenFrame = screen ? screen->geometry() : QRect();
    QWidget *top = window();
    _windowFrame =
        top && top != this ? BezelCoordinates::fromQt(top->frameGeometry(), screenFrame) : QRectF();
    _mouseLoc = BezelCoordinates::pointFromQt(event->globalPosition(), screenFrame);
    update();
    QWidget::mousePressEvent(event);
}

void BezelView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect screenFrame = screen ? screen->geometry() : QRect();
    const QPointF location = BezelCoordinates::pointFromQt(event->globalPosition(), screenFrame);
    double x = _windowFrame.x() + (location.x() - _mouseLoc.x());
    double y = _windowFrame.y() + (location.y() - _mouseLoc.y());
    const double limit = (screen ? screenFrame.height() : 0) - topBarHeight;
    if (y + _windowFrame.height() > limit)
        y = limit - _windowFrame.height();
    if (QWidget *top = window(); top && top != this) {
        const QRect frame =
            BezelCoordinates::toQt(QRectF(x, y, _windowFrame.width(), _windowFrame.height()), screenFrame);
        top->move(frame.topLeft());
        if (auto *bezel = qobject_cast<BezelWindow *>(top))
            bezel->saveFrame();
    }
    update();
    QWidget::mouseMoveEvent(event);
}

void BezelView::mouseReleaseEvent(QMouseEvent *event)
{
    update();
    QWidget::mouseReleaseEvent(event);
}
