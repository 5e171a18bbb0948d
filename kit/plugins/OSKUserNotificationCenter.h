#pragma once

#include "plugins/OSKUserNotification.h"

#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

class OSKDesktopNotificationServer;
class OSKUserNotificationCenterDelegate;

// Shows user notifications through the desktop's notification server and tells its delegate what
// becomes of them. Every server call and delegate callback happens on the centre's thread (the main
// thread for the default centre); callers on other threads wait for it, so that thread must be serving
// its event loop.
class OSKUserNotificationCenter : public QObject
{
    Q_OBJECT

public:
    // The button of a notification is its one action, under this key.
    static inline const QString actionKey = QStringLiteral("action");

    // The centre of the user's session, on the session bus; made on first use, never destroyed.
    static OSKUserNotificationCenter &defaultUserNotificationCenter();

    explicit OSKUserNotificationCenter(std::unique_ptr<OSKDesktopNotificationServer> server,
                                       QObject *parent = nullptr);
    ~OSKUserNotificationCenter() override;

    // Not owned; the delegate must outlive its registration.
    void setDelegate(OSKUserNotificationCenterDelegate *delegate);
    OSKUserNotificationCenterDelegate *delegate() const { return _delegate.load(); }

    // Asks the delegate whether to show it, then shows it, replacing a shown one with the same
    // identifier. True when the server shows it; a failure is logged.
    bool deliverNotification(const OSKUserNotification &notification);
    // Withdraws a shown notification (the one with the same identifier) from the desktop.
    void removeDeliveredNotification(const OSKUserNotification &notification);
    // The notifications shown and neither withdrawn nor closed by the user since.
    QList<OSKUserNotification> deliveredNotifications() const;

private:
    struct Delivered
    {
        uint serverId;
        OSKUserNotification notification;
    };

    template<typename Work> void onCentreThread(Work work);
    bool deliverHere(const OSKUserNotification &notification);
    void removeHere(const OSKUserNotification &notification);
    void serverInvokedAction(uint id, const QString &actionKey);
    void serverClosedNotification(uint id, uint reason);
    std::optional<Delivered> deliveredWithServerId(uint id) const;

    std::unique_ptr<OSKDesktopNotificationServer> _server;
    std::atomic<OSKUserNotificationCenterDelegate *> _delegate{nullptr};
    mutable QMutex _lock; // guards _delivered, which deliveredNotifications() reads from any thread
    QList<Delivered> _delivered;
};
