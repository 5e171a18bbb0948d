#pragma once

#include "BezelWindowType.h"
#include "TLAgentAccessPolicy.h"
#include "TLUserAgentWorkers.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKNotification.h"
#include "ipc/TLCommunicationProtocol.h"
#include "update/TLUserAgentUpdateChecks.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class BezelWindow;
class BezelWindowController;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class TLDaemonStatusLine;
class TLDesktopColourScheme;
class TLUserAgentEvents;
class TLUserAgentPlugIn;

// The whole agent: the object that peers reach, the observer of the daemon's and the pane's requests,
// the owner of the status item, its menu and the message panels, and the owner of the threads on which
// plug-in objects warn and act in the user's session.
class TLUserAgentController : public QObject, public TLCommunicationProtocol
{
    Q_OBJECT

public:
    static constexpr int updateCheckIntervalMs = 60000;
    static constexpr int daemonCheckDelayMs = 1000;
    // How long quitting waits for the warnings and actions under way.
    static constexpr int workersStopDeadlineMs = 3000;
    static inline const QString actQueueLabel = QStringLiteral("-[TLUserAgentController actEvent:]");
    static inline const QString anticipateQueueLabel =
        QStringLiteral("-[TLUserAgentController anticipateEvent:]");
    // Keys of the agent's string table for the texts of its menu and panels.
    static inline const QString openPrefsKey = QStringLiteral("Ouvrir les prefs");
    static inline const QString checkUpdatesMenuKey = QStringLiteral("Check updates");
    static inline const QString userGuideKey = QStringLiteral("Ouvrir la doc");
    static inline const QString okButtonKey = QStringLiteral("OK");

    // Publishes the controller and registers its observers; texts, images and the panels' interface
    // file come from `bundle`, the agent's own.
    explicit TLUserAgentController(const OSKBundle *bundle = OSKBundle::mainBundle(),
                                   QObject *parent = nullptr);
    // Waits for the warnings and actions under way, up to workersStopDeadlineMs.
    ~TLUserAgentController() override;

    // Builds the menu and reads the preferences.
    void awakeFromNib();
    void applicationDidHide();
    void initNotifications();
    void cleanRAM();
    void getPrefs();

    bool hasDarkTheme() const;
    void updateTheme();
    void checkDaemon();
    void menuWillOpen();
    void menuDidClose();

    void openPrefPaneMenu();
    void checkUpdatesMenu();
    void userGuideMenu();
    void checkUpdatesManually(bool manual);

    BezelWindowController *simpleBezelController();
    BezelWindowController *updateBezelController();
    BezelWindow *simpleBezel();
    BezelWindow *updateBezel();

    // Finds, or makes and keeps, the agent-side object of the request's occurrence (worker thread).
    std::shared_ptr<TLUserAgentPlugIn> referenceEventWithInfos(const QVariantMap &infos);
    void actEvent(const OSKNotification &notification);
    void anticipateEvent(const OSKNotification &notification);
    void showSimplePanelWithMessage(const QString &message);
    // The update panel for a newer release, whose right button opens its address.
    void showUpdatePanel(const QString &version, const std::optional<QUrl> &downloadURL);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString localized(const QString &key) const;
    QIcon imageNamed(const QString &name) const;
    BezelWindowController *bezelController(QPointer<BezelWindowController> &controller, BezelWindowType type);
    void createStatusItem();
    void removeStatusItem();

    const OSKBundle *_bundle;
    std::optional<QVariantMap> _completePrefs;
    QTimer *_timerToCheckUpdates = nullptr;
    bool _enableCheckUpdate = false;
    qint64 _checkUpdateFrequency = -1;
    // Shared with the workers, which may outlive the controller when quitting cannot wait for them.
    std::shared_ptr<TLUserAgentEvents> _referencedEvents;
    QSystemTrayIcon *_statusItem = nullptr;
    std::unique_ptr<QMenu> _userAgentMenu;
    TLDaemonStatusLine *_daemonStatusLine = nullptr;
    TLDesktopColourScheme *_colourScheme = nullptr;
    QPointer<BezelWindowController> _simpleBezelController;
    QPointer<BezelWindowController> _updateBezelController;

    TLAgentAccessPolicy _policy;
    // Writes the count of refusals held back from the log even once they stop.
    QTimer _refusalCounts;
    TLUserAgentWorkers _workers;
    std::unique_ptr<TLUserAgentUpdateChecks> _updateChecks;
};
