/*
 * Default callbacks that decline every forwarded notification: both event callbacks answer false,
 * and the presentation query gives no opinion, so the shared delegate falls back to its own
 * answer.
 */
#include "plugins/TLUserNotificationCenterDelegateDelegate.h"

bool TLUserNotificationCenterDelegateDelegate::userNotificationCenterDidDeliverNotification(
    OSKUserNotificationCenter &, const OSKUserNotification &)
{
    return false;
}

bool TLUserNotificationCenterDelegateDelegate::userNotificationCenterDidActivateNotification(
    OSKUserNotificationCenter &, const OSKUserNotification &)
{
    return false;
}

std::optional<bool> TLUserNotificationCenterDelegateDelegate::userNotificationCenterShouldPresentNotification(
    OSKUserNotificationCenter &, const OSKUserNotification &)
{
    return std::nullopt;
}
