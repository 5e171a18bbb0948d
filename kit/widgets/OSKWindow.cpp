/*
 * A frameless, translucent tool window that fades in when shown, fades out before closing and
 * animates changes of its frame. On X11 it also asks the window manager to keep it on every
 * desktop. Each fade or resize runs through a QPropertyAnimation that deletes itself when stopped.
 * The window keeps a guarded pointer to the one in flight, so a new request stops the old one
 * first. Frames pass through OSKScreenCoordinates to convert between bottom-left and Qt geometry.
 * Completion is reported through the fadeInFinished, fadeOutFinished and resizeFinished signals.
 */
#include "widgets/OSKWindow.h"

#include "widgets/OSKScreenCoordinates.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <xcb/xcb.h>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // With only_if_exists set to 0, the server creates the atom if it does not exist yet. A failed
    // request yields XCB_ATOM_NONE, which callers check before using the atom.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb allocates the reply with malloc, so it must be released with free. free(nullptr) does
    // nothing when the request failed.
    free(reply);
    return atom;
}

} // namespace

OSKWindow::OSKWindow(const QRectF &contentRect, unsigned /*styleMask*/, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // A null rectangle leaves the placement to Qt instead of giving the window a zero frame.
    if (!contentRect.isNull())
        OSKScreenCoordinates::setFrameOfWindow(this, contentRect);
}

void OSKWindow::awakeFromNib()
{
    setWindowFlag(Qt::NoDropShadowWindowHint);
}

void OSKWindow::makeKeyAndOrderFront()
{
    // Opacity is set to zero before show(), so the window never flashes fully opaque before the
    // fade starts.
    setWindowOpacity(0.0);
    show();
    raise();
    activateWindow();
    fadeTo(1.0, &OSKWindow::finishFadeIn);
}

void OSKWindow::performClose()
{
    fadeTo(0.0, &OSKWindow::finishFadeOut);
}

void OSKWindow::fadeTo(double opacity, void (OSKWindow::*finished)())
{
    // Stopping the earlier fade deletes it, and its finish handler does not run. For example,
    // closing during a fade-in never emits fadeInFinished.
    if (_fade)
        _fade->stop();
    auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(fadeDurationMs);
    // No start value is set, so the fade starts from the current opacity, and a fade reversed
    // halfway continues from where it stood.
    animation->setEndValue(opacity);
    connect(animation, &QPropertyAnimation::finished, this, finished);
    _fade = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void OSKWindow::finishFadeIn()
{
    setWindowOpacity(1.0);
    Q_EMIT fadeInFinished();
}

void OSKWindow::finishFadeOut()
{
    setWindowOpacity(0.0);
    // The window closes only after the fade reaches zero, so it stays visible while fading out.
    close();
    Q_EMIT fadeOutFinished();
}

QRectF OSKWindow::frame() const
{
    return OSKScreenCoordinates::frameOfWindow(this);
}

void OSKWindow::setFrame(const QRectF &newFrame, bool animate)
{
    if (_resize)
        _resize->stop();
    // Converted to Qt's top-left coordinates and rounded to whole pixels for setGeometry.
    const QRect target = OSKScreenCoordinates::toQt(newFrame).toRect();
    // If the left edge moves 150 points, platformResizeTime gives 0.2 s, which is halved to 0.1 s,
    // or 100 ms. If no edge moves 0.75 points or more, the time rounds to 0 ms and the frame is
    // applied at once.
    const int duration = int(std::lround(animationResizeTime(newFrame) * 1000));
    if (!animate || duration <= 0) {
        setGeometry(target);
        Q_EMIT resizeFinished();
        return;
    }
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(duration);
    animation->setEndValue(target);
    // The target is set again when the animation finishes, so the window ends exactly on it
    // whatever the last interpolated step was.
    connect(animation, &QPropertyAnimation::finished, this, [this, target] {
        setGeometry(target);
        Q_EMIT resizeFinished();
    });
    _resize = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

double OSKWindow::animationResizeTime(const QRectF &newFrame) const
{
    return platformResizeTime(frame(), newFrame) / 2;
}

double OSKWindow::platformResizeTime(const QRectF &from, const QRectF &to)
{
    // Only the edge that moves farthest counts. Going from (0,0,100,100) to (0,0,400,100), the
    // right edge travels 300 points, which gives 0.4 s.
    const double travel = std::max({std::abs(to.left() - from.left()), std::abs(to.right() - from.right()),
                                    std::abs(to.top() - from.top()), std::abs(to.bottom() - from.bottom())});
    return 0.2 * travel / 150.0;
}

void OSKWindow::resizeTo(const QSizeF &size, int style)
{
    const QRectF current = frame();
    // The sizes as single-precision values, as callers computing in floats expect them.
    const double width = float(size.width());
    const double height = float(size.height());
    const double dw = width - current.width();
    const double dh = height - current.height();
    switch (style) {
    // If the window grows by dw = 40 and dh = 20, the origin shifts by (-20, -10), so the growth
    // splits evenly on both sides.
    case ResizeFromCenter:
        setFrame(QRectF(current.x() - dw / 2, current.y() - dh / 2, width, height), true);
        break;
    // In bottom-left coordinates the top is y + height, so lowering y by dh and x by dw keeps the
    // top and right edges fixed.
    case ResizeKeepingTopRight:
        setFrame(QRectF(current.x() - dw, current.y() - dh, width, height), true);
        break;
    // The origin is the bottom-left corner, which stays put while the frame grows up and to the
    // right.
    case ResizeKeepingOrigin:
        setFrame(QRectF(current.x(), current.y(), width, height), true);
        break;
    default:
        // An unknown style still goes through setFrame, so resizeFinished is emitted even though
        // nothing moves.
        setFrame(current, true);
        break;
    }
}

void OSKWindow::setContentView(QWidget *view)
{
    if (_contentView == view)
        return;
    // deleteLater defers destroying the old view until control returns to the event loop, so it
    // outlives any call stack it is still part of.
    if (_contentView)
        _contentView->deleteLater();
    _contentView = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

void OSKWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the content view filling the window after every resize, including each step of an
    // animated one.
    if (_contentView)
        _contentView->setGeometry(rect());
}

void OSKWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on every show, so a window that was closed and shown again is re-announced to the
    // window manager.
    showOnEveryDesktop();
}

// Qt has no call for it; on X11 the window manager reads the desktop "all" (0xFFFFFFFF) and the sticky
// state. Other platforms keep the window on the desktop where it opened.
void OSKWindow::showOnEveryDesktop()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // On platforms other than X11 there is no such native interface, and nothing is done.
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    // winId() creates the native window if it does not have one yet.
    const auto window = xcb_window_t(winId());
    const quint32 allDesktops = 0xFFFFFFFFu;
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = internAtom(connection, "_NET_WM_STATE_ABOVE");
    if (desktop != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
    // A mapped window asks the window manager; the property alone only counts before mapping.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE) {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = state;
        message.data.data32[0] = 1; // add
        message.data.data32[1] = sticky;
        message.data.data32[2] = above;
        message.data.data32[3] = 1; // from an application
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    }
    if (desktop != XCB_ATOM_NONE) {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = desktop;
        message.data.data32[0] = allDesktops;
        // The second field is the source indication, with 1 meaning a normal application.
        message.data.data32[1] = 1;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    }
    // xcb only buffers requests, so they are flushed here to reach the server now.
    xcb_flush(connection);
}
