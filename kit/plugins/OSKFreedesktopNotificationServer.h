#pragma once

#include "plugins/OSKDesktopNotificationServer.h"

#include <QDBusConnection>

class OSKNotificationsProxy;

// The notification server of the user's session: org.freedesktop.Notifications on the session bus.
class OSKFreedesktopNotificationServer : public OSKDesktopNotificationServer
{
    Q_OBJECT

public:
    // A notification server answers at once; a hung one must not hold the caller for D-Bus's 25 s.
    static constexpr int callTimeoutMs = 5000;

    explicit OSKFreedesktopNotificationServer(
        const QDBusConnection &connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~OSKFreedesktopNotificationServer() override;

    tl::expected<QStringList, QString> capabilities() override;
    tl::expected<uint, QString> notify(const OSKDesktopNotificationRequest &request) override;
    tl::expected<void, QString> closeNotification(uint id) override;

private:
    QDBusConnection _connection;
    OSKNotificationsProxy *_proxy;
};
