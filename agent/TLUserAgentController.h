#pragma once

#include "TLAgentAccessPolicy.h"

#include "foundation/OSKNotification.h"
#include "ipc/TLCommunicationProtocol.h"
#include "update/TLUserAgentUpdateChecks.h"

#include <QColor>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class BezelWindow;
class BezelWindowController;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TLUserAgentPlugIn;

// The whole agent: the object that peers reach, the observer of the daemon's and the pane's requests,
// the owner of the status item, its menu and the message panels, and the host of the plug-in objects
// that warn and act in the user's session.
class TLUserAgentController : public QObject, public TLCommunicationProtocol
{
    Q_OBJECT

public:
    static constexpr int updateCheckIntervalMs = 60000;
    static constexpr int actRunLimitMs = 10000;
    static constexpr int anticipateRunLimitMs = 5000;
    static constexpr int daemonCheckDelayMs = 1000;
    static inline const QString actQueueLabel = QStringLiteral("-[TLUserAgentController actEvent:]");
    static inline const QString anticipateQueueLabel =
        QStringLiteral("-[TLUserAgentController anticipateEvent:]");
    // Keys of the agent's string table for the texts of its menu and panels.
    static inline const QString checkingKey = QStringLiteral("Vérif du démon");
    static inline const QString daemonUpKey = QStringLiteral("Demon actif");
    static inline const QString daemonDownKey = QStringLiteral("Demon non lance");
    static inline const QString openPrefsKey = QStringLiteral("Ouvrir les prefs");
    static inline const QString checkUpdatesMenuKey = QStringLiteral("Check updates");
    static inline const QString userGuideKey = QStringLiteral("Ouvrir la doc");
    static inline const QString okButtonKey = QStringLiteral("OK");

    // Publishes the controller and registers its observers.
    explicit TLUserAgentController(QObject *parent = nullptr);
    ~TLUserAgentController() override;

    // Builds the menu and reads the preferences.
    void awakeFromNib();
    bool applicationShouldTerminate() const { return true; }
    void applicationDidHide();
    void initNotifications();
    void cleanRAM();
    void reloadPrefs(const OSKNotification &notification);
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
    void setSimpleBezelController(BezelWindowController *controller);
    void setUpdateBezelController(BezelWindowController *controller);
    BezelWindow *simpleBezel();
    BezelWindow *updateBezel();

    bool pong() const { return true; }

    // Finds, or makes and keeps, the agent-side object of the request's occurrence (worker thread).
    std::shared_ptr<TLUserAgentPlugIn> referenceEventWithInfos(const QVariantMap &infos);
    void actEvent(const OSKNotification &notification);
    void anticipateEvent(const OSKNotification &notification);
    void showSimplePanelWithMessage(const QString &message);
    // The update panel for a newer release, whose right button opens its address.
    void showUpdatePanel(const QString &version, const std::optional<QUrl> &downloadURL);

    // What the agent shows and holds, for those who look at it from outside.
    QSystemTrayIcon *statusItem() const { return _statusItem; }
    QMenu *userAgentMenu() const { return _userAgentMenu.get(); }
    QAction *daemonStatusItem() const { return _daemonStatusItem; }
    QString daemonStatusImageName() const { return _daemonStatusImageName; }
    QString statusItemImageName() const { return _statusItemImageName; }
    bool isDaemonStatusSpinning() const;
    QColor daemonStatusTextColor() const { return _daemonStatusTextColor; }
    bool isUpdateTimerRunning() const;
    std::optional<QVariantMap> completePrefs() const { return _completePrefs; }
    std::vector<std::shared_ptr<TLUserAgentPlugIn>> referencedEvents() const;
    int runningWorkers() const { return _runningWorkers.load(); }
    bool autoUpdatesChecking() const { return _updateChecks->autoUpdatesChecking(); }
    // Waits, serving events, until the update checks asked for have ended; false on time-out.
    bool waitForUpdateChecks(int timeoutMs) { return _updateChecks->waitForChecks(timeoutMs); }

    // A text of the agent's own string table.
    static QString localized(const QString &key);

protected:
    tl::expected<QVariant, OSKCallError> invokeOperation(const QString &operation,
                                                         const QVariantList &arguments,
                                                         const OSKPeerCredentials &peer) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startWorker(const QString &label, const QVariantMap &infos, bool act);
    void runRequest(const QVariantMap &infos, bool act);
    void setDaemonStatus(const QString &textKey, const QString &imageName, bool spinning);
    void createStatusItem();
    void removeStatusItem();

    std::optional<QVariantMap> _completePrefs;
    QTimer *_timerToCheckUpdates = nullptr;
    bool _enableCheckUpdate = false;
    qint64 _checkUpdateFrequency = -1;
    std::vector<std::shared_ptr<TLUserAgentPlugIn>> _referencedEvents;
    mutable QMutex _referencedEventsLock;
    QSystemTrayIcon *_statusItem = nullptr;
    std::unique_ptr<QMenu> _userAgentMenu;
    QAction *_daemonStatusItem = nullptr;
    QTimer *_daemonStatusSpinner = nullptr;
    int _spinnerFrame = 0;
    QString _daemonStatusImageName;
    QString _statusItemImageName;
    QColor _daemonStatusTextColor;
    QPointer<BezelWindowController> _simpleBezelController;
    QPointer<BezelWindowController> _updateBezelController;

    TLAgentAccessPolicy _policy;
    std::atomic<int> _runningWorkers{0};
    std::unique_ptr<TLUserAgentUpdateChecks> _updateChecks;
};
