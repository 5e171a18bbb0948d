#include "TLVerticalDragGuard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>

TLVerticalDragGuard::TLVerticalDragGuard(QAbstractItemView *view)
    : QObject(view)
    , _view(view)
    , _viewport(view->viewport())
{
    _viewport->installEventFilter(this);
}

TLVerticalDragGuard::~TLVerticalDragGuard()
{
    if (_viewport)
        _viewport->removeEventFilter(this);
}

bool TLVerticalDragGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!_view || watched != _viewport.data())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        _pressPosition = static_cast<QMouseEvent *>(event)->position().toPoint();
        _verticalGesture = false;
        break;
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || _verticalGesture || !_view->dragEnabled())
            break;
        const QPoint moved = mouse->position().toPoint() - _pressPosition;
        if (moved.manhattanLength() >= QApplication::startDragDistance() &&
            std::abs(moved.y()) > std::abs(moved.x())) {
            _verticalGesture = true;
            _view->setDragEnabled(false);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (_verticalGesture) {
            _verticalGesture = false;
            _view->setDragEnabled(true);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
