#include "plugins/TLUserNotificationCenterDelegate.h"

#include "plugins/OSKUserNotificationCenter.h"

TLUserNotificationCenterDelegate &TLUserNotificationCenterDelegate::sharedInstance()
{
    static TLUserNotificationCenterDelegate *instance = new TLUserNotificationCenterDelegate;
    return *instance;
}

TLUserNotificationCenterDelegate::TLUserNotificationCenterDelegate()
{
    OSKUserNotificationCenter::defaultUserNotificationCenter().setDelegate(this);
}

TLUserNotificationCenterDelegate::MapTable TLUserNotificationCenterDelegate::mapTable() const
{
    QMutexLocker locker(&_lock);
    return _mapTable;
}

void TLUserNotificationCenterDelegate::setMapTable(const MapTable &mapTable)
{
    MapTable replaced; // released after the lock, as in setDelegateForUserNotification
    QMutexLocker locker(&_lock);
    replaced = std::exchange(_mapTable, mapTable);
}

void TLUserNotificationCenterDelegate::setDelegateForUserNotification(Delegate delegate,
                                                                      const OSKUserNotification &notification)
{
    // The replaced delegate may lose its last share here: it is released after the lock (declared
    // before it), in case its destructor reaches this object again.
    Delegate replaced;
    QMutexLocker locker(&_lock);
    for (auto &[key, value] : _mapTable) {
        if (key.isEqualToUserNotification(notification)) {
            key = notification;
            replaced = std::exchange(value, std::move(delegate));
            return;
        }
    }
    _mapTable.append({notification, std::move(delegate)});
}

TLUserNotificationCenterDelegate::Delegate
TLUserNotificationCenterDelegate::delegateForNotification(const OSKUserNotification &notification) const
{
    QMutexLocker locker(&_lock);
    for (const auto &[key, value] : _mapTable) {
        if (key.isEqualToUserNotification(notification))
            return value;
    }
    return nullptr;
}

// The lookup holds the lock and hands out a share of the delegate; the forwarded call does not hold the
// lock, so a delegate may register from its callback, and the share keeps it alive even when that
// registration replaces its own entry.

void TLUserNotificationCenterDelegate::userNotificationCenterDidDeliverNotification(
    OSKUserNotificationCenter &center, const OSKUserNotification &notification)
{
    if (const Delegate delegate = delegateForNotification(notification))
        delegate->userNotificationCenterDidDeliverNotification(center, notification);
}

void TLUserNotificationCenterDelegate::userNotificationCenterDidActivateNotification(
    OSKUserNotificationCenter &center, const OSKUserNotification &notification)
{
    if (const Delegate delegate = delegateForNotification(notification))
        delegate->userNotificationCenterDidActivateNotification(center, notification);
}

bool TLUserNotificationCenterDelegate::userNotificationCenterShouldPresentNotification(
    OSKUserNotificationCenter &center, const OSKUserNotification &notification)
{
    const Delegate delegate = delegateForNotification(notification);
    if (!delegate)
        return true;
    return delegate->userNotificationCenterShouldPresentNotification(center, notification).value_or(true);
}
