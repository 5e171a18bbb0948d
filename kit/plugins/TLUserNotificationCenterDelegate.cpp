#include "plugins/TLUserNotificationCenterDelegate.h"

#include "plugins/OSKUserNotificationCenter.h"
#include "plugins/TLUserNotificationCenterDelegateDelegate.h"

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
    QMutexLocker locker(&_lock);
    _mapTable = mapTable;
}

void TLUserNotificationCenterDelegate::setDelegateForUserNotification(QObject *delegate,
                                                                      const OSKUserNotification &notification)
{
    QMutexLocker locker(&_lock);
    for (auto &[key, value] : _mapTable) {
        if (key.isEqualToUserNotification(notification)) {
            key = notification;
            value = delegate;
            return;
        }
    }
    _mapTable.append({notification, QPointer<QObject>(delegate)});
}

QObject *
TLUserNotificationCenterDelegate::delegateForNotification(const OSKUserNotification &notification) const
{
    QMutexLocker locker(&_lock);
    for (const auto &[key, value] : _mapTable) {
        if (key.isEqualToUserNotification(notification))
            return value.data();
    }
    return nullptr;
}

// The lookup holds the lock; the forwarded call does not, so a delegate may register from its callback.

void TLUserNotificationCenterDelegate::userNotificationCenterDidDeliverNotification(
    OSKUserNotificationCenter &center, const OSKUserNotification &notification)
{
    if (auto *delegate =
            dynamic_cast<TLUserNotificationCenterDelegateDelegate *>(delegateForNotification(notification)))
        delegate->userNotificationCenterDidDeliverNotification(center, notification);
}

void TLUserNotificationCenterDelegate::userNotificationCenterDidActivateNotification(
    OSKUserNotificationCenter &center, const OSKUserNotification &notification)
{
    if (auto *delegate =
            dynamic_cast<TLUserNotificationCenterDelegateDelegate *>(delegateForNotification(notification)))
        delegate->userNotificationCenterDidActivateNotification(center, notification);
}

bool TLUserNotificationCenterDelegate::userNotificationCenterShouldPresentNotification(
    OSKUserNotificationCenter &center, const OSKUserNotification &notification)
{
    auto *delegate =
        dynamic_cast<TLUserNotificationCenterDelegateDelegate *>(delegateForNotification(notification));
    if (!delegate)
        return true;
    return delegate->userNotificationCenterShouldPresentNotification(center, notification).value_or(true);
}
