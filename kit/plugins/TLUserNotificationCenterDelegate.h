#pragma once

#include "plugins/OSKUserNotification.h"
#include "plugins/OSKUserNotificationCenterDelegate.h"
#include "plugins/TLUserNotificationCenterDelegateDelegate.h"

#include <QList>
#include <QMutex>

#include <memory>
#include <utility>

// The one delegate of the process's user-notification centre: remembers which object wants the
// callbacks of which notification and forwards each callback to it. Plug-ins register from worker
// threads while the centre calls back on the main thread.
class TLUserNotificationCenterDelegate : public OSKUserNotificationCenterDelegate
{
public:
    // Notification → the object that wants its callbacks. Entries are never removed, only replaced by
    // an equal notification's: the agent may drop a plug-in object on a worker thread while the main
    // thread calls it back, so the map keeps a share of it, and a callback holds its own share taken
    // under the lock.
    using Delegate = std::shared_ptr<TLUserNotificationCenterDelegateDelegate>;
    using MapTable = QList<std::pair<OSKUserNotification, Delegate>>;

    // Made once, on first use, even when threads ask together; it then is the default centre's
    // delegate for the life of the process.
    static TLUserNotificationCenterDelegate &sharedInstance();
    TLUserNotificationCenterDelegate(const TLUserNotificationCenterDelegate &) = delete;
    TLUserNotificationCenterDelegate &operator=(const TLUserNotificationCenterDelegate &) = delete;

    MapTable mapTable() const;
    void setMapTable(const MapTable &mapTable);
    // Replaces the entry of an equal notification (same identifier).
    void setDelegateForUserNotification(Delegate delegate, const OSKUserNotification &notification);

    void userNotificationCenterDidDeliverNotification(OSKUserNotificationCenter &center,
                                                      const OSKUserNotification &notification) override;
    void userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &center,
                                                       const OSKUserNotification &notification) override;
    // The registered object's answer; true when nobody decides, so that the warning is shown.
    bool userNotificationCenterShouldPresentNotification(OSKUserNotificationCenter &center,
                                                         const OSKUserNotification &notification) override;

private:
    TLUserNotificationCenterDelegate();
    Delegate delegateForNotification(const OSKUserNotification &notification) const;

    mutable QMutex _lock;
    MapTable _mapTable;
};
