#pragma once

#include <QObject>
#include <QStringList>

#include <tl/expected.hpp>

// One notification as the desktop's notification server takes it.
struct OSKDesktopNotificationRequest
{
    QString applicationName;
    QString icon;        // a file or an icon theme's name; empty: none
    uint replacesId = 0; // the server's id of a shown notification that this one replaces, or 0
    QString summary;
    QString body;
    QStringList actions; // action key, then its button label, for each action
    bool critical = false;
};

// The desktop's notification server, as the user-notification centre needs it. The signals come on the
// server object's thread.
class OSKDesktopNotificationServer : public QObject
{
    Q_OBJECT

public:
    static inline const QString actionsCapability = QStringLiteral("actions");

    using QObject::QObject;

    // Each call fails with the reason when the server refuses or cannot be reached.
    // What the server can show.
    virtual tl::expected<QStringList, QString> capabilities() = 0;
    // The server's id of the shown notification.
    virtual tl::expected<uint, QString> notify(const OSKDesktopNotificationRequest &request) = 0;
    virtual tl::expected<void, QString> closeNotification(uint id) = 0;

Q_SIGNALS:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);
};
