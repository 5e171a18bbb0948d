#pragma once

#include <optional>

class OSKUserNotification;
class OSKUserNotificationCenter;

// The callbacks that the shared user-notification delegate forwards to the object registered for a
// notification. Each one is optional: the defaults answer that the object does not take it, and the
// shared delegate then acts as if nobody were registered (a click is swallowed, presentation allowed).
class TLUserNotificationCenterDelegateDelegate
{
public:
    virtual ~TLUserNotificationCenterDelegateDelegate() = default;

    // True when the object took the callback.
    virtual bool userNotificationCenterDidDeliverNotification(OSKUserNotificationCenter &center,
                                                              const OSKUserNotification &notification);
    virtual bool userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &center,
                                                               const OSKUserNotification &notification);
    // Whether to show the notification; nothing when the object does not decide it.
    virtual std::optional<bool>
    userNotificationCenterShouldPresentNotification(OSKUserNotificationCenter &center,
                                                    const OSKUserNotification &notification);
};
