#pragma once

#include "foundation/OSKNotification.h"
#include "foundation/OSKNotificationCenter.h"

#include <QDBusConnection>
#include <QMutex>
#include <QObject>

#include <optional>

class QDBusMessage;

// Notifications for every process of the user's session, offered to plug-ins: a post is a broadcast
// signal on the session bus carrying the name, the object and the user info (as a binary property list,
// so that dates, numbers and nesting survive), and observers in any process of the session receive it.
class OSKDistributedNotificationCenter : public QObject
{
    Q_OBJECT

public:
    using Callback = OSKNotificationCenter::Callback;
    using Token = OSKNotificationCenter::Token;

    // The signal: (s name, s object or empty for none, ay user info or empty for none).
    static inline const QString objectPath = QStringLiteral("/com/tarnoly/DistributedNotifications");
    static inline const QString interfaceName = QStringLiteral("com.tarnoly.DistributedNotifications");
    static inline const QString signalName = QStringLiteral("Notification");

    // The center on the session bus, made on first use and never destroyed; its observers run on the
    // main thread.
    static OSKDistributedNotificationCenter &defaultCenter();

    explicit OSKDistributedNotificationCenter(const QDBusConnection &connection, QObject *parent = nullptr);
    ~OSKDistributedNotificationCenter() override;

    // Sends at once. False when there is no bus, the name is empty or the user info holds a value that
    // a property list cannot carry. An empty object travels as none.
    bool widePostNotification(const OSKNotification &notification);
    bool widePostNotificationName(const QString &name, const std::optional<QString> &object = std::nullopt,
                                  const std::optional<QVariantMap> &userInfo = std::nullopt);

    // Calls back, on this center's thread, for the notifications named `name` (every name when empty)
    // and, when given, of that object, posted by any process of the session, this one included.
    // `context` ends the registration when it is destroyed. Nothing when the bus cannot be listened to.
    std::optional<Token> addObserver(const QString &name, Callback callback,
                                     const std::optional<QString> &object = std::nullopt,
                                     QObject *context = nullptr);
    void removeObserver(Token token);

private Q_SLOTS:
    void receive(const QDBusMessage &message);

private:
    bool listen();

    QDBusConnection _connection;
    QMutex _listenLock;
    bool _listening = false;
    OSKNotificationCenter _observers;
};
