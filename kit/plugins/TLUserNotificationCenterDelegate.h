#pragma once

#include "plugins/OSKUserNotification.h"
#include "plugins/OSKUserNotificationCenterDelegate.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <utility>

// The one delegate of the process's user-notification centre: remembers which object wants the
// callbacks of which notification and forwards each callback to it. Plug-ins register from worker
// threads while the centre calls back on the main thread.
class TLUserNotificationCenterDelegate : public OSKUserNotificationCenterDelegate
{
public:
    // Notification → the object that wants its callbacks (a TLUserNotificationCenterDelegateDelegate to
    // hear anything). Objects are held weakly: their owner (the agent) may drop them, and a callback
    // must then not reach a destroyed object.
    using MapTable = QList<std::pair<OSKUserNotification, QPointer<QObject>>>;

    // Made once, on first use, even when threads ask together; it then is the default centre's
    // delegate for the life of the process.
    static TLUserNotificationCenterDelegate &sharedInstance();
    TLUserNotificationCenterDelegate(const TLUserNotificationCenterDelegate &) = delete;
    TLUserNotificationCenterDelegate &operator=(const TLUserNotificationCenterDelegate &) = delete;

    MapTable mapTable() const;
    void setMapTable(const MapTable &mapTable);
    // Replaces the entry of an equal notification (same identifier).
    void setDelegateForUserNotification(QObject *delegate, const OSKUserNotification &notification);

    void userNotificationCenterDidDeliverNotification(OSKUserNotificationCenter &center,
                                                      const OSKUserNotification &notification) override;
    void userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &center,
                                                       const OSKUserNotification &notification) override;
    // The registered object's answer; true when nobody decides, so that the warning is shown.
    bool userNotificationCenterShouldPresentNotification(OSKUserNotificationCenter &center,
                                                         const OSKUserNotification &notification) override;

private:
    TLUserNotificationCenterDelegate();
    QObject *delegateForNotification(const OSKUserNotification &notification) const;

    mutable QMutex _lock;
    MapTable _mapTable;
};
