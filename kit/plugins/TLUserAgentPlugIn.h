#pragma once

#include "plugins/OSKUserNotification.h"
#include "plugins/TLPlugIn.h"
#include "plugins/TLUserAgentControllerPlugInProtocol.h"
#include "plugins/TLUserNotificationCenterDelegateDelegate.h"

#include <QElapsedTimer>

#include <memory>
#include <mutex>

// The base of every plug-in's agent side: warns the user ahead of the occurrence with a user
// notification, and hands the occurrence back to the daemon to act or to drop. A plug-in overrides
// actInUserAgent and stopAction, and any notification callback it wants to hear. Objects are shared
// (the loader makes them so): the shared notification delegate keeps a share of every object that
// showed a warning, for the life of the process, so that a callback never reaches a destroyed one.
class TLUserAgentPlugIn : public TLPlugIn,
                          public TLUserAgentControllerPlugInProtocol,
                          public TLUserNotificationCenterDelegateDelegate,
                          public std::enable_shared_from_this<TLUserAgentPlugIn>
{
    Q_OBJECT

public:
    static inline const QString interfaceFileKey = QStringLiteral("TLUserAgentNib");
    static inline const QString alertMessageKey = QStringLiteral("Alert message %@");
    static inline const QString cancelKey = QStringLiteral("Cancel");
    // The class whose bundle (the agent application's) holds the warning's text.
    static inline const QString agentControllerClassName = QStringLiteral("TLUserAgentController");
    // How long after the daemon's request to act the action may be handed back to it.
    static constexpr int handBackMs = 30000;

    // The daemon has just asked this object to act: actInDaemonNow() may hand the action back, once.
    void actRequested();

    void loadNib() override;
    // Hands the action back to the daemon, which acts as root: only for an occurrence that the daemon
    // asked this object to act on and that is due, so that nothing in the user's session makes root act
    // at a moment of its choosing.
    void actInDaemonNow() override;
    void cancelEvent() override;
    void actInUserAgent() override;
    void stopAction() override;
    // Shows the warning when "Alert" is non-zero.
    void anticipateBeforeSelfAction() override;
    // Withdraws the warning, if one was made, and forgets it.
    void stopAnticipation() override;

    // The warning of this occurrence, made on first use: titled with the plug-in's name, identified by
    // plug-in and the date's moment (the same whatever zone the date carries).
    OSKUserNotification &userNotification();
    void setUserNotification(const std::optional<OSKUserNotification> &notification);
    bool hasUserNotification() const { return _userNotification.has_value(); }
    // Fills the warning with the occurrence's local date and time and a Cancel button, registers this
    // object for its callbacks (only an object owned by a shared_ptr can be) and delivers it; nothing
    // when no warning is wanted.
    void showUserNotification();

private:
    // Whether the daemon's request to act is recent and not yet handed back; forgets it.
    bool takeActRequest();

    std::optional<OSKUserNotification> _userNotification;
    std::mutex _actRequestLock; // the request comes on one worker, the hand-back may come on another
    QElapsedTimer _actRequestedAt;
};
