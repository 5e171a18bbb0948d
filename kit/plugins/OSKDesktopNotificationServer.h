#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

// One notification as the desktop's notification server takes it.
struct OSKDesktopNotificationRequest
{
    QString applicationName;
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

    // What the server can show; nothing when it cannot be reached.
    virtual std::optional<QStringList> capabilities() = 0;
    // The server's id of the shown notification; nothing when it refused or cannot be reached.
    virtual std::optional<uint> notify(const OSKDesktopNotificationRequest &request) = 0;
    virtual bool closeNotification(uint id) = 0;
    // Why the last call failed.
    virtual QString lastError() const = 0;

Q_SIGNALS:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);
};
