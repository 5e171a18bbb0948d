/*
 * Implements the desktop notification server over the session's org.freedesktop.Notifications
 * D-Bus service through a generated proxy, passing the proxy's ActionInvoked and
 * NotificationClosed signals on as the base class's signals. Each call blocks on its pending
 * reply, bounded by callTimeoutMs, and turns a D-Bus error into its message.
 */
#include "plugins/OSKFreedesktopNotificationServer.h"

#include "dbus/OSKNotificationsProxy.h"

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// Urgency levels of the notification protocol; a critical notification stays until it is dealt with.
constexpr uchar criticalUrgency = 2;
constexpr uchar normalUrgency = 1;

} // namespace

OSKFreedesktopNotificationServer::OSKFreedesktopNotificationServer(const QDBusConnection &connection,
                                                                   QObject *parent)
    : OSKDesktopNotificationServer(parent)
    , _connection(connection)
    , _proxy(new OSKNotificationsProxy(notificationsService, notificationsPath, connection, this))
{
    _proxy->setTimeout(callTimeoutMs);
    // Signal-to-signal connections: the base class's signals fire for every notification the proxy
    // reports, with no filtering here.
    connect(_proxy, &OSKNotificationsProxy::ActionInvoked, this,
            &OSKDesktopNotificationServer::actionInvoked);
    connect(_proxy, &OSKNotificationsProxy::NotificationClosed, this,
            &OSKDesktopNotificationServer::notificationClosed);
}

OSKFreedesktopNotificationServer::~OSKFreedesktopNotificationServer() = default;

tl::expected<QStringList, QString> OSKFreedesktopNotificationServer::capabilities()
{
    QDBusPendingReply<QStringList> reply = _proxy->GetCapabilities();
    // waitForFinished blocks the calling thread until the reply arrives or the proxy's time-out
    // passes; a time-out shows up as an error.
    reply.waitForFinished();
    if (reply.isError())
        return tl::unexpected(reply.error().message());
    return reply.value();
}

tl::expected<uint, QString>
OSKFreedesktopNotificationServer::notify(const OSKDesktopNotificationRequest &request)
{
    // The urgency goes as a uchar so that the hint travels as a single byte, the type the protocol
    // gives it.
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(request.critical ? criticalUrgency : normalUrgency)}};
    // 0 asks the server never to expire it; the urgency says the same to servers that ignore the time-out.
    const int expireTimeout = request.critical ? 0 : -1;
    // A non-critical request passes -1, which leaves its expiry to the server; a replacesId of 0
    // asks for a new notification rather than replacing one.
    QDBusPendingReply<uint> reply =
        _proxy->Notify(request.applicationName, request.replacesId, request.icon, request.summary,
                       request.body, request.actions, hints, expireTimeout);
    reply.waitForFinished();
    if (reply.isError())
        return tl::unexpected(reply.error().message());
    return reply.value();
}

tl::expected<void, QString> OSKFreedesktopNotificationServer::closeNotification(uint id)
{
    QDBusPendingReply<> reply = _proxy->CloseNotification(id);
    reply.waitForFinished();
    if (reply.isError())
        return tl::unexpected(reply.error().message());
    // An empty expected means that the server accepted the close.
    return {};
}
