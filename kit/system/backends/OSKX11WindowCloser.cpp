#include "system/backends/OSKX11WindowCloser.h"

#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

struct ConnectionCloser
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

template<typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

ReplyPtr<xcb_get_property_reply_t> property(xcb_connection_t *connection, xcb_window_t window,
                                            xcb_atom_t name, xcb_atom_t type)
{
    return {xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, name, type, 0, 1 << 16), nullptr),
            &std::free};
}

QList<xcb_window_t> clientList(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t listAtom)
{
    QList<xcb_window_t> windows;
    const auto reply = property(connection, root, listAtom, XCB_ATOM_WINDOW);
    if (!reply || reply->format != 32)
        return windows;
    const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        windows.append(values[i]);
    return windows;
}

std::optional<qint64> windowPid(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t pidAtom)
{
    const auto reply = property(connection, window, pidAtom, XCB_ATOM_CARDINAL);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

QString windowInstance(xcb_connection_t *connection, xcb_window_t window)
{
    const auto reply = property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!reply || reply->format != 8)
        return {};
    const auto *text = static_cast<const char *>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return QString::fromLatin1(text, int(::strnlen(text, size_t(length))));
}

} // namespace

OSKX11WindowCloser::OSKX11WindowCloser(QByteArray display)
    : _display(display.isEmpty() ? qgetenv("DISPLAY") : std::move(display))
{}

tl::expected<int, QString> OSKX11WindowCloser::closeWindowsOf(qint64 pid,
                                                              const QString &applicationName) const
{
    const auto fail = [](const QString &text) {
        return tl::unexpected(text);
    };
    if (_display.isEmpty())
        return fail(QStringLiteral("no X11 display"));
    int screenNumber = 0;
    Connection connection(xcb_connect(_display.constData(), &screenNumber));
    if (xcb_connection_has_error(connection.get()))
        return fail(QStringLiteral("cannot open the display %1").arg(QString::fromLocal8Bit(_display)));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return fail(QStringLiteral("no screen %1 on the display").arg(screenNumber));
    const xcb_window_t root = screens.data->root;

    xcb_connection_t *c = connection.get();
    const xcb_atom_t clientListAtom = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t closeAtom = atom(c, "_NET_CLOSE_WINDOW");
    if (!clientListAtom || !pidAtom || !closeAtom)
        return fail(QStringLiteral("the display has no window manager"));
    // Only a window manager that keeps the client list honours the close request: without one, the
    // request would go nowhere and the application would seem to refuse.
    const auto list = property(c, root, clientListAtom, XCB_ATOM_WINDOW);
    if (!list || list->type == XCB_ATOM_NONE)
        return fail(QStringLiteral("the display has no window manager"));

    int asked = 0;
    for (const xcb_window_t window : clientList(c, root, clientListAtom)) {
        const std::optional<qint64> owner = windowPid(c, window, pidAtom);
        if (owner ? *owner != pid : windowInstance(c, window) != applicationName)
            continue;
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = closeAtom;
        event.data.data32[0] = XCB_CURRENT_TIME;
        // Source indication 2: a direct request of the user, which the manager must not second-guess.
        event.data.data32[1] = 2;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
        ++asked;
    }
    // A round trip, so that the requests have reached the server before the connection closes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return asked;
}
