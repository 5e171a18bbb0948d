#pragma once

#include "ipc/TLCommunicationProtocol.h"
#include "widgets/TLPrefPaneControllerProtocol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <memory>

class OSKAuthority;
class OSKBundle;
class OSKNotification;
class TLConfigurator;

// The settings pane: general settings, the embedded schedule table, the daemon's and the agent's
// status, the padlock, the manual update check and the about sheet. It reads the preferences file
// itself but saves only by handing the whole dictionary to the daemon, which alone writes the file.
class TLPrefPaneController : public QObject,
                             public TLPrefPaneControllerProtocol,
                             public TLCommunicationProtocol
{
    Q_OBJECT
    // Outlets of the interface file "TLPrefPane".
    Q_PROPERTY(QWidget *mainView READ mainView WRITE setMainView)
    Q_PROPERTY(QWidget *configView MEMBER _configView)
    Q_PROPERTY(QDialog *aboutSheet MEMBER _aboutSheet)
    Q_PROPERTY(QPushButton *applyButton MEMBER _applyButton)
    Q_PROPERTY(QPushButton *revertButton MEMBER _revertButton)
    Q_PROPERTY(QPushButton *authButton MEMBER _authButton)
    Q_PROPERTY(QCheckBox *checkUpdateAtStartup MEMBER _checkUpdateAtStartup)
    Q_PROPERTY(QLabel *lockDescLabel MEMBER _lockDescLabel)
    Q_PROPERTY(QComboBox *popUpUpdate MEMBER _popUpUpdate)
    Q_PROPERTY(QCheckBox *menuCheck MEMBER _menuCheck)
    Q_PROPERTY(QCheckBox *networkAdminCheck MEMBER _networkAdminCheck)
    Q_PROPERTY(QLabel *statusDaemon MEMBER _statusDaemon)
    Q_PROPERTY(QLabel *statusDaemonImageView MEMBER _statusDaemonImageView)
    Q_PROPERTY(QLabel *statusUserAgent MEMBER _statusUserAgent)
    Q_PROPERTY(QLabel *statusUserAgentImageView MEMBER _statusUserAgentImageView)
    Q_PROPERTY(QLabel *theVersion MEMBER _theVersion)

public:
    static constexpr int checkProcessesIntervalMs = 10000;
    static inline const QString interfaceFileName = QStringLiteral("TLPrefPane");
    static inline const QString lockKey = QStringLiteral("NSDocumentBooo");
    static inline const QString lockMarker = QStringLiteral("<wqnrTb48Kzsu 27>");
    static inline const QString adminAction = QStringLiteral("com.tarnoly.system.privilege.admin");

    static inline const QString checkUpdatesKey = QStringLiteral("Check Updates");
    static inline const QString checkUpdatesFrequencyKey = QStringLiteral("Check Updates Frequency");
    static inline const QString showInMenuBarKey = QStringLiteral("Show In Menu Bar");
    static inline const QString networkAdministrationKey = QStringLiteral("Enable Network Administration");
    static inline const QString prefsVersionKey = QStringLiteral("Prefs Version");
    static inline const QString scheduleArrayKey = QStringLiteral("Schedule Array");

    TLPrefPaneController();
    ~TLPrefPaneController() override;

    // Who answers the padlock; polkit on the system bus unless a test hands another.
    void setAuthority(std::unique_ptr<OSKAuthority> authority);

    // TLPrefPaneControllerProtocol
    bool initWithBundle(OSKBundle *bundle) override;
    void awakeFromNib() override;
    QWidget *mainView() const override { return _mainView; }
    void setMainView(QWidget *view) override { _mainView = view; }
    void didSelect() override;
    void willUnselect() override;
    void about() override { about(nullptr); }
    QWidget *tlPrefPaneWindow() const override { return _tlPrefPaneWindow; }
    void setTlPrefPaneWindow(QWidget *window) override { _tlPrefPaneWindow = window; }

    bool pong() const { return true; }
    TLConfigurator *configurator() const { return _configurator.get(); }
    QVariantMap preferences() const { return _preferences; }
    bool allowProcessLaunch() const { return _allowProcessLaunch; }
    bool isPolling() const { return _timerToChekProcesses.isActive(); }

    void getPrefs();
    void savePrefs();
    void initNotifications();
    void setNeedsSave(QObject *sender);
    void checkProcesses();
    void checkDaemon();
    void checkUserAgent();

    bool prefsAreUnlocked() const;
    bool unlockPrefs();
    void lockPrefs();
    void prefsUnlocked();
    void prefsLocked();
    bool isAuthorized();
    bool authorize();
    void deAuthorize();

    // Runs the sheet window-modal over the parent (or the application's modal window) until closeSheet.
    void openSheet(QDialog *sheet, QWidget *parent);

public Q_SLOTS:
    void applyNow(QObject *sender);
    void revert(QObject *sender);
    void checkboxAction(QObject *sender);
    void toggleAuth(QObject *sender);
    void checkUpdates(QObject *sender);
    void about(QObject *sender);
    void closeSheet(QObject *sender);

    // The interface file's signals, handed to the actions with their sender.
    void on_applyButton_clicked();
    void on_revertButton_clicked();
    void on_authButton_clicked();
    void on_checkUpdateAtStartup_clicked();
    void on_menuCheck_clicked();
    void on_popUpUpdate_activated(int index);
    void on_checkUpdatesButton_clicked();
    void on_aboutButton_clicked();
    void on_closeAboutButton_clicked();

Q_SIGNALS:
    // A save the daemon refused, with the text shown to the user.
    void saveRefused(const QString &message);
    // One status poll has shown its results.
    void processesChecked(bool daemonRunning, bool agentRunning);

protected:
    tl::expected<QVariant, OSKCallError> invokeOperation(const QString &operation,
                                                         const QVariantList &arguments,
                                                         const OSKPeerCredentials &peer) override;

private:
    QString localized(const QString &key) const;
    void showStatus(QLabel *text, QLabel *light, bool running, const QString &runningKey,
                    const QString &stoppedKey);
    void scheduleNextPoll(quint64 chain);
    void runPoll();
    void runUpdateCheck(bool withSender);
    bool sendToDaemon(const QVariantMap &preferences);

    QPointer<QWidget> _mainView;
    QPointer<QWidget> _configView;
    std::unique_ptr<TLConfigurator> _configurator;
    QPointer<QDialog> _aboutSheet;
    QPointer<QPushButton> _applyButton;
    QPointer<QPushButton> _revertButton;
    QPointer<QPushButton> _authButton;
    QPointer<QCheckBox> _checkUpdateAtStartup;
    QPointer<QLabel> _lockDescLabel;
    QPointer<QComboBox> _popUpUpdate;
    QPointer<QCheckBox> _menuCheck;
    QPointer<QCheckBox> _networkAdminCheck;
    QPointer<QLabel> _statusDaemon;
    QPointer<QLabel> _statusDaemonImageView;
    QPointer<QLabel> _statusUserAgent;
    QPointer<QLabel> _statusUserAgentImageView;
    QPointer<QLabel> _theVersion;
    // The pending status poll; stopping it cancels the chain.
    QTimer _timerToChekProcesses;
    std::atomic<bool> _allowProcessLaunch{false};
    // The authorization reference: made on first use, dropped by deAuthorize.
    std::unique_ptr<OSKAuthority> _authRef;
    QVariantMap _preferences;
    QPointer<QWidget> _tlPrefPaneWindow;

    OSKBundle *_bundle = nullptr;
    // One chain of polls at a time: a poll of an older chain schedules nothing.
    std::atomic<quint64> _pollChain{0};
    std::atomic<bool> _daemonRunning{false};
    std::atomic<bool> _agentRunning{false};
    QThreadPool _statusQueue;
    QThreadPool _updateQueue;
};
