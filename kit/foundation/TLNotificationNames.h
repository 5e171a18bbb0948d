#pragma once

#include <QString>

// The names, addressee tags and user-info keys of the notifications that the system's processes send
// each other, and of those a process posts on its own notification center.
class TLNotificationNames
{
public:
    // Addressee tags: the notification's object.
    static inline const QString daemonTag = QStringLiteral("com.tarnoly.Daemon");
    static inline const QString userAgentTag = QStringLiteral("com.tarnoly.UserAgent");

    // To the daemon.
    static inline const QString daemonMustReloadPrefs = QStringLiteral("DaemonMustReloadPrefs");
    static inline const QString daemonMustActEvent = QStringLiteral("DaemonMustActEvent");
    static inline const QString daemonMustRemoveEvent = QStringLiteral("DaemonMustRemoveEvent");

    // To a user's agent.
    static inline const QString userAgentMustLoadPrefs = QStringLiteral("UserAgentMustLoadPrefs");
    static inline const QString userAgentMustCheckUpdates = QStringLiteral("UserAgentMustCheckUpdates");
    static inline const QString userAgentMustActEvent = QStringLiteral("UserAgentMustActEvent");
    static inline const QString userAgentMustAnticipateEvent = QStringLiteral("UserAgentMustAnticipateEvent");

    // Posted inside the pane's process on its ordinary notification center, without an object.
    static inline const QString configuratorHasBeenEdited =
        QStringLiteral("kOSKConfiguratorHasBeenEditedNotification");

    // Posted by the power manager on its process's notification center, without object or user info.
    static inline const QString systemWillSleep = QStringLiteral("OSKPowerManagerSystemWillSleep");
    static inline const QString systemDidWake = QStringLiteral("OSKPowerManagerSystemDidWake");
    static inline const QString systemWillPowerOff = QStringLiteral("OSKPowerManagerSystemWillPowerOff");

    // User-info keys of the act, warn and remove requests.
    static inline const QString scheduleParametersKey = QStringLiteral("Schedule Parameters");
    static inline const QString scheduleDateKey = QStringLiteral("Schedule Date");
    static inline const QString scheduleBundlePathKey = QStringLiteral("Schedule Bundle Path");
};
