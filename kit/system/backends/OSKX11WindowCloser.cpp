/*
 * Talks to an X11 display through xcb to list the window manager's client windows with their
 * owning pids and class names, and to ask the manager to close chosen windows. Each public call
 * opens its own connection with openDisplay, which also checks that a manager publishes
 * _NET_CLIENT_LIST, and the connection closes when the Display goes out of scope. Owners come from
 * the X Resource extension when the server offers version 1.2 or later, otherwise from
 * _NET_WM_PID, kept only for processes of the calling user. closeWindowsOf chains listing and
 * closing through OSKQuitTargetChooser::windowsOf.
 */
#include "system/backends/OSKX11WindowCloser.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

struct ConnectionCloser
{
    // Lets unique_ptr disconnect, so every early return of openDisplay and its callers still drops
    // the connection.
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// xcb replies are allocated with malloc and belong to the caller, hence std::free as the deleter.
template<typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // With only_if_exists at 0 the server creates a missing atom, so NONE comes back only when the
    // request fails; openDisplay therefore checks separately whether the client list property
    // exists.
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

ReplyPtr<xcb_get_property_reply_t> property(xcb_connection_t *connection, xcb_window_t window,
                                            xcb_atom_t name, xcb_atom_t type)
{
    // The length is counted in 32-bit units, so at most 65536 units (262144 bytes) are read and
    // any longer value is cut off.
    return {xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, name, type, 0, 1 << 16), nullptr),
            &std::free};
}

QList<xcb_window_t> clientList(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t listAtom)
{
    QList<xcb_window_t> windows;
    const auto reply = property(connection, root, listAtom, XCB_ATOM_WINDOW);
    // A missing property or any format other than 32-bit items gives an empty list.
    if (!reply || reply->format != 32)
        return windows;
    const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so 12 bytes give 3 windows.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        windows.append(values[i]);
    return windows;
}

std::optional<qint64> windowPidHint(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t pidAtom)
{
    const auto reply = property(connection, window, pidAtom, XCB_ATOM_CARDINAL);
    // At least one 32-bit CARDINAL is needed, and only the first is used.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

// Any client may write any pid into its window's hint: it counts only for a process of the caller's
// user, which the session check then narrows down.
bool isOwnProcess(qint64 pid)
{
    struct stat status
    {};
    // pid 0 and 1 are refused; otherwise /proc/<pid> must exist and be owned by the caller's real
    // user id.
    return pid > 1 && ::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &status) == 0 &&
           status.st_uid == ::getuid();
}

bool serverKnowsClientPids(xcb_connection_t *connection)
{
    // The extension data is queried from the server on first use, and a server without the
    // extension gives false.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present)
        return false;
    // Client ids came with version 1.2 of the extension.
    const ReplyPtr<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2), nullptr),
        &std::free);
    // For example 1.1 gives false, while 1.2 and 2.0 give true.
    return version &&
           (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
}

// The pids of the clients owning the windows, asked all at once; a remote client has none.
QList<std::optional<qint64>> clientPids(xcb_connection_t *connection, const QList<xcb_window_t> &windows)
{
    // All requests go out before any reply is awaited, so the windows cost one wait instead of one
    // round trip each.
    QList<xcb_res_query_client_ids_cookie_t> cookies;
    for (const xcb_window_t window : windows) {
        // The window id serves as the resource that identifies its client, and only the local pid
        // is asked for.
        const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        cookies.append(xcb_res_query_client_ids(connection, 1, &spec));
    }
    QList<std::optional<qint64>> pids;
    for (const xcb_res_query_client_ids_cookie_t cookie : cookies) {
        const ReplyPtr<xcb_res_query_client_ids_reply_t> reply(
            xcb_res_query_client_ids_reply(connection, cookie, nullptr), &std::free);
        std::optional<qint64> pid;
        // The last value carrying the pid mask wins; a failed request or a reply without such a
        // value leaves no pid.
        if (reply)
            for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem;
                 xcb_res_client_id_value_next(&ids))
                if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(ids.data) >= 1)
                    pid = *xcb_res_client_id_value_value(ids.data);
        // One entry per cookie, so pids.at(i) always belongs to windows.at(i).
        pids.append(pid);
    }
    return pids;
}

// WM_CLASS: the instance name and the class name, each ended by a NUL.
QStringList classNamesOf(xcb_connection_t *connection, xcb_window_t window)
{
    const auto reply = property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // Only an 8-bit string counts; anything else gives no names.
    if (!reply || reply->format != 8)
        return {};
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    QStringList names;
    // For example "xterm\0XTerm\0" gives "xterm" and "XTerm"; the empty piece after the last NUL
    // is dropped, and the bytes are read as Latin-1.
    for (const QByteArray &name : value.split('\0'))
        if (!name.isEmpty())
            names.append(QString::fromLatin1(name));
    return names;
}

// What openDisplay resolved once per connection, for both listing and closing.
struct Display
{
    Connection connection;
    xcb_window_t root = 0;
    xcb_atom_t clientListAtom = 0;
    xcb_atom_t closeAtom = 0;
};

tl::expected<Display, QString> openDisplay(const QByteArray &name)
{
    const auto fail = [](const QString &text) {
        return tl::unexpected(text);
    };
    // An empty name fails here, before any connection attempt.
    if (name.isEmpty())
        return fail(QStringLiteral("no X11 display"));
    int screenNumber = 0;
    // xcb_connect returns a connection object even when it fails, so the error is read from it and
    // Connection still disconnects it.
    Display display{Connection(xcb_connect(name.constData(), &screenNumber))};
    xcb_connection_t *c = display.connection.get();
    if (xcb_connection_has_error(c))
        return fail(QStringLiteral("cannot open the display %1").arg(QString::fromLocal8Bit(name)));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The screen number comes from the display name, so ":0.1" selects the second screen, and a
    // number past the last screen fails.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return fail(QStringLiteral("no screen %1 on the display").arg(screenNumber));
    display.root = screens.data->root;
    display.clientListAtom = atom(c, "_NET_CLIENT_LIST");
    display.closeAtom = atom(c, "_NET_CLOSE_WINDOW");
    if (!display.clientListAtom || !display.closeAtom)
        return fail(QStringLiteral("the display has no window manager"));
    // Only a window manager that keeps the client list honours the close request: without one, the
    // request would go nowhere and the application would seem to refuse.
    const auto list = property(c, display.root, display.clientListAtom, XCB_ATOM_WINDOW);
    // A type of NONE means the property does not exist on the root window.
    if (!list || list->type == XCB_ATOM_NONE)
        return fail(QStringLiteral("the display has no window manager"));
    return display;
}

} // namespace

// An explicit name wins over DISPLAY.
OSKX11WindowCloser::OSKX11WindowCloser(QByteArray display)
    : _display(display.isEmpty() ? qgetenv("DISPLAY") : std::move(display))
{}

tl::expected<QList<OSKQuitTargetChooser::Window>, QString> OSKX11WindowCloser::managedWindows() const
{
    tl::expected<Display, QString> display = openDisplay(_display);
    if (!display)
        return tl::unexpected(display.error());
    xcb_connection_t *c = display->connection.get();
    const QList<xcb_window_t> windows = clientList(c, display->root, display->clientListAtom);
    QList<std::optional<qint64>> owners;
    // The server's pids when it can give them, since a window's hint is written by the client
    // itself.
    if (serverKnowsClientPids(c)) {
        owners = clientPids(c, windows);
    } else {
        const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
        for (const xcb_window_t window : windows) {
            // A hint survives only for a process of the calling user; otherwise the window has no
            // owner.
            const std::optional<qint64> hint = pidAtom ? windowPidHint(c, window, pidAtom) : std::nullopt;
            owners.append(hint && isOwnProcess(*hint) ? hint : std::nullopt);
        }
    }
    QList<OSKQuitTargetChooser::Window> result;
    // Both branches fill owners with one entry per window, and value(i) would give no owner past
    // its end.
    for (qsizetype i = 0; i < windows.size(); ++i)
        result.append({windows.at(i), owners.value(i), classNamesOf(c, windows.at(i))});
    return result;
}

tl::expected<int, QString> OSKX11WindowCloser::closeWindows(const QList<quint32> &windows) const
{
    tl::expected<Display, QString> display = openDisplay(_display);
    if (!display)
        return tl::unexpected(display.error());
    xcb_connection_t *c = display->connection.get();
    // The ids are sent as given, without checking them against the client list.
    for (const xcb_window_t window : windows) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = display->closeAtom;
        // The first word carries the request's timestamp, here CurrentTime.
        event.data.data32[0] = XCB_CURRENT_TIME;
        // Source indication 2: a direct request of the user, which the manager must not second-guess.
        event.data.data32[1] = 2;
        // Sent to the root with the substructure masks, where the window manager listens, rather
        // than to the window itself.
        xcb_send_event(c, 0, display->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
    }
    // A round trip, so that the requests have reached the server before the connection closes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // This counts requests sent, not windows that closed; an application may still refuse or ask
    // the user first.
    return int(windows.size());
}

tl::expected<int, QString> OSKX11WindowCloser::closeWindowsOf(qint64 pid) const
{
    const tl::expected<QList<OSKQuitTargetChooser::Window>, QString> windows = managedWindows();
    if (!windows)
        return tl::unexpected(windows.error());
    const QList<quint32> owned = OSKQuitTargetChooser::windowsOf(*windows, pid);
    // No owned windows gives 0 without a second connection; otherwise listing and closing each
    // open their own.
    return owned.isEmpty() ? 0 : closeWindows(owned);
}
