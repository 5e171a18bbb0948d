/*
 * An event filter on a table's viewport that turns drag off when a press-and-move starts mostly
 * vertical, and turns it back on at release. It never consumes an event, so the view still
 * receives every press, move and release.
 */
#include "TLVerticalDragGuard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>

// Parented to the view, so the guard is deleted with it; the guarded pointers become null if the
// view or viewport goes first.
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
    // Only the mouse matters. Looking at the view for other events would touch it while it is being
    // destroyed: its viewport, a child, still sends events from the view's base class destructor.
    const QEvent::Type type = event->type();
    const bool mouse =
        type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (!mouse || watched != _viewport.data() || !_view)
        return QObject::eventFilter(watched, event);
    switch (type) {
    case QEvent::MouseButtonPress:
        _pressPosition = static_cast<QMouseEvent *>(event)->position().toPoint();
        _verticalGesture = false;
        break;
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // When drag was already off, the guard leaves it alone, and so never turns it back on at
        // release.
        if (!(mouse->buttons() & Qt::LeftButton) || _verticalGesture || !_view->dragEnabled())
            break;
        const QPoint moved = mouse->position().toPoint() - _pressPosition;
        // With a start distance of 10, a move of (3, 8) has length 11 and counts as vertical. A
        // move of (8, 8) does not, because ties count as sideways.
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
