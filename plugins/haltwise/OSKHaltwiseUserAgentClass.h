#pragma once

#include "plugins/TLUserAgentPlugIn.h"

// The agent side of the quit-applications action: at the date, each listed application that runs in
// the user's graphical session at the console is asked to quit, or sent the terminate signal when its
// entry says "Kill"; the same user's other sessions and services are left alone.
class OSKHaltwiseUserAgentClass : public TLUserAgentPlugIn
{
    Q_OBJECT

public:
    static inline const QString applicationsToQuitKey = QStringLiteral("Warning applications %@");

    void actInUserAgent() override;
    // The warning names the applications that will be asked to quit.
    QStringList warningDetails() const override;
    bool userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &center,
                                                       const OSKUserNotification &notification) override;
};
