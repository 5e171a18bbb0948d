#pragma once

#include "plugins/OSKUserNotification.h"
#include "plugins/TLPlugIn.h"
#include "plugins/TLUserAgentControllerPlugInProtocol.h"
#include "plugins/TLUserNotificationCenterDelegateDelegate.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>
#include <mutex>

class QTimer;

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
    // Keys of the agent's table: the countdown line, and what a Cancel came to.
    static inline const QString countdownMinutesKey = QStringLiteral("Alert countdown minutes %@");
    static inline const QString countdownSecondsKey = QStringLiteral("Alert countdown seconds %@");
    static inline const QString cancelledKey = QStringLiteral("Alert cancelled %@");
    static inline const QString cancelFailedKey = QStringLiteral("Alert cancel failed");
    // The sender the desktop names beside the warning.
    static inline const QString productName = QStringLiteral("Tarnoly");
    static inline const QString productIconName = QStringLiteral("tarnoly");
    static constexpr int countdownTickMs = 1000;
    // The class whose bundle (the agent application's) holds the warning's text.
    static inline const QString agentControllerClassName = QStringLiteral("TLUserAgentController");
    // How long after the daemon's request to act the action may be handed back to it.
    static constexpr int handBackMs = 30000;

    // The daemon has just asked this object to act: actInDaemonNow() may hand the action back, once.
    void actRequested();

    ~TLUserAgentPlugIn() override;

    void loadNib() override;
    // Hands the action back to the daemon, which acts as root: only for an occurrence that the daemon
    // asked this object to act on and that is due, so that nothing in the user's session makes root act
    // at a moment of its choosing.
    void actInDaemonNow() override;
    // Drops the occurrence in the daemon; once the daemon took it, the warning goes and a short
    // confirmation comes, else the user is told and the warning stays.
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
    // The countdown runs until the date while the warning is shown, on the main thread.
    void showUserNotification();

    // Lines of the warning that say what this occurrence will do (the applications it quits); none here.
    virtual QStringList warningDetails() const;
    // The countdown line of the warning with `secondsLeft` to go: minutes, then seconds by fives, so the
    // server is asked again only when the line changes; empty when the date has come.
    static QString countdownText(qint64 secondsLeft);
    // The occurrence's local date and time as the user reads them, without seconds.
    static QString dateText(const QDateTime &date);

private:
    // Whether the daemon's request to act is recent and not yet handed back; forgets it.
    bool takeActRequest();
    void updateCountdown();
    void stopCountdown();
    QString warningText(qint64 secondsLeft) const;

    std::optional<OSKUserNotification> _userNotification;
    std::mutex _actRequestLock; // the request comes on one worker, the hand-back may come on another
    QElapsedTimer _actRequestedAt;
    // Made, used and ended on the main thread only, as _userNotification once shown.
    QPointer<QTimer> _countdown;
    QString _warningMessage;
};
