#pragma once

class OSKUserNotification;
class OSKUserNotificationCenter;

// The one delegate of a process's user-notification centre: told when a notification was shown or
// clicked, and asked whether one may be shown at all. Called on the centre's (main) thread.
class OSKUserNotificationCenterDelegate
{
public:
    virtual ~OSKUserNotificationCenterDelegate() = default;

    virtual void userNotificationCenterDidDeliverNotification(OSKUserNotificationCenter &center,
                                                              const OSKUserNotification &notification) = 0;
    virtual void userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &center,
                                                               const OSKUserNotification &notification) = 0;
    virtual bool userNotificationCenterShouldPresentNotification(OSKUserNotificationCenter &center,
                                                                 const OSKUserNotification &notification) = 0;
};
