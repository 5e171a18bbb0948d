#pragma once

#include "TLPaneAccessPolicy.h"
#include "TLUnappliedChanges.h"

#include "ipc/TLCommunicationProtocol.h"
#include "widgets/TLPrefPaneControllerProtocol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QVariantMap>

#include <memory>
#include <unistd.h>

class OSKBundle;
class TLConfigurator;
class TLPaneLock;
class TLPaneUpdateCheck;
class TLProcessStatusPoller;

// The settings pane's controls: general settings, the embedded schedule table, the daemon's and the
// agent's status, the padlock, the manual update check and the about sheet; the lock, the status polls and
// the update check run in pieces of their own. It reads the preferences file itself but saves only by
// handing the whole dictionary to the daemon, which alone writes the file.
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
    Q_PROPERTY(QLabel *proposalLabel MEMBER _proposalLabel)

public:
    static inline const QString interfaceFileName = QStringLiteral("TLPrefPane");

    TLPrefPaneController();
    ~TLPrefPaneController() override;

    // TLPrefPaneControllerProtocol
    bool initWithBundle(OSKBundle *bundle) override;
    void awakeFromNib() override;
    QWidget *mainView() const override { return _mainView; }
    void setMainView(QWidget *view) override { _mainView = view; }
    void didSelect() override;
    void willUnselect() override;
    // Asks what to do with changes not yet applied; false keeps the window open.
    bool shouldUnselect() override;
    void about() override { about(nullptr); }
    QWidget *tlPrefPaneWindow() const override { return _tlPrefPaneWindow; }
    void setTlPrefPaneWindow(QWidget *window) override { _tlPrefPaneWindow = window; }

    bool pong() const { return true; }
    TLConfigurator *configurator() const { return _configurator.get(); }
    TLPaneLock &paneLock() const { return *_lock; }
    TLProcessStatusPoller &statusPoller() const { return *_poller; }
    QVariantMap preferences() const { return _preferences; }

    void getPrefs();
    // True once the daemon took the settings; otherwise the user was told why, and the edits stay.
    bool savePrefs();
    // Whether the window shows anything other than what it last read.
    bool hasUnappliedChanges() const;
    void initNotifications();
    void setNeedsSave(QObject *sender);
    void checkProcesses();

    bool prefsAreUnlocked() const;
    bool unlockPrefs();
    void lockPrefs();
    void prefsUnlocked();
    void prefsLocked();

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

protected:
    tl::expected<QVariant, OSKCallError> invokeOperation(const QString &operation,
                                                         const QVariantList &arguments,
                                                         const OSKPeerCredentials &peer) override;

private:
    QString localized(const QString &key) const;
    void showStatus(QLabel *text, QLabel *light, bool running, const QString &runningKey,
                    const QString &stoppedKey);
    QVariantMap shownPreferences() const;
    void showProposals(bool proposals);
    void orderFocus();
    bool sendToDaemon(const QVariantMap &preferences);
    void showSaveRefused(const QString &message);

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
    QPointer<QLabel> _proposalLabel;
    std::unique_ptr<TLPaneLock> _lock;
    std::unique_ptr<TLProcessStatusPoller> _poller;
    std::unique_ptr<TLPaneUpdateCheck> _updateCheck;
    TLPaneAccessPolicy _policy{uint(::geteuid())};
    QVariantMap _preferences;
    TLUnappliedChanges _changes;
    // The schedule shown is the table's proposal for a first run, not anything read.
    bool _showsProposals = false;
    QPointer<QWidget> _tlPrefPaneWindow;

    OSKBundle *_bundle = nullptr;
};
