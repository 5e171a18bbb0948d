#pragma once

#include "plugins/TLUserAgentPlugIn.h"

// The agent side of the wake action: shows its warning in the user's session, drops the occurrence
// when the user presses the warning's Cancel button, and hands the action itself back to the daemon,
// which alone has the rights it needs.
class TLWakeUpUserAgentPlugIn : public TLUserAgentPlugIn
{
    Q_OBJECT

public:
    void actInUserAgent() override;
    bool userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &center,
                                                       const OSKUserNotification &notification) override;
};
