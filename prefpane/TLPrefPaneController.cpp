#include "TLPrefPaneController.h"

#include "TLConfigurator.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKClassRegistry.h"
#include "foundation/OSKNotificationCenter.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/OSKUserDefaults.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLNotificationNames.h"
#include "ipc/TLCommunicationCenter.h"
#include "system/OSKLog.h"
#include "system/backends/OSKPolkitAuthority.h"
#include "update/TLUpdateChecker.h"
#include "widgets/OSKImageExtensions.h"
#include "widgets/OSKViewExtensions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSemaphore>
#include <QVBoxLayout>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcPrefPane, "tarnoly.prefpane", QtWarningMsg)

OSK_REGISTER_CLASS(TLPrefPaneController)

namespace {

const QString daemonRunningKey = QStringLiteral("Demon actif");
const QString daemonStoppedKey = QStringLiteral("Demon non lance");
const QString agentRunningKey = QStringLiteral("User Agent actif");
const QString agentStoppedKey = QStringLiteral("User Agent non lance");
const QString availableImage = QStringLiteral("Available");
const QString unavailableImage = QStringLiteral("Unavailable");
const QStringList frequencyKeys = {QStringLiteral("Quotidien"), QStringLiteral("Hebdomadaire"),
                                   QStringLiteral("Mensuel")};
// Written under "Prefs Version"; nothing reads it, the daemon writes the same kind of number.
constexpr qint64 prefsVersion = 1;

uint effectiveUser()
{
    return uint(geteuid());
}

QPixmap padlock(bool open, const QColor &color)
{
    constexpr int size = 48;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 5));
    // The shackle: lifted and turned aside when open.
    const QRectF shackle(12, open ? 2 : 6, 24, 26);
    painter.drawArc(shackle.translated(open ? 14 : 0, 0), 0, 180 * 16);
    painter.drawLine(QPointF(open ? 50 : 36, shackle.center().y()), QPointF(open ? 50 : 36, 24));
    if (!open)
        painter.drawLine(QPointF(12, shackle.center().y()), QPointF(12, 24));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(6, 22, 36, 24), 4, 4);
    return pixmap;
}

// The padlock closed while the button is off, open while it is on.
QIcon padlockIcon(const QColor &color)
{
    QIcon icon;
    icon.addPixmap(padlock(false, color), QIcon::Normal, QIcon::Off);
    icon.addPixmap(padlock(true, color), QIcon::Normal, QIcon::On);
    return icon;
}

} // namespace

TLPrefPaneController::TLPrefPaneController()
{
    _timerToChekProcesses.setSingleShot(true);
    _timerToChekProcesses.setInterval(checkProcessesIntervalMs);
    connect(&_timerToChekProcesses, &QTimer::timeout, this, [this] {
        const quint64 chain = _pollChain.load();
        _statusQueue.start([this, chain] {
            runPoll();
            QMetaObject::invokeMethod(
                this, [this, chain] { scheduleNextPoll(chain); }, Qt::QueuedConnection);
        });
    });
    // Private serial queues: one status poll and one update check at a time.
    _statusQueue.setMaxThreadCount(1);
    _updateQueue.setMaxThreadCount(1);
}

TLPrefPaneController::~TLPrefPaneController()
{
    _pollChain.fetch_add(1);
    _timerToChekProcesses.stop();
    _statusQueue.waitForDone();
    _updateQueue.waitForDone();
    if (TLCommunicationCenter::sharedInstance().observer() == this)
        TLCommunicationCenter::sharedInstance().setObserver(nullptr);
}

void TLPrefPaneController::setAuthority(std::unique_ptr<OSKAuthority> authority)
{
    _authRef = std::move(authority);
}

QString TLPrefPaneController::localized(const QString &key) const
{
    return _bundle ? _bundle->localizedString(key) : key;
}

// ---- Life cycle ----

bool TLPrefPaneController::initWithBundle(OSKBundle *bundle)
{
    _bundle = bundle ? bundle : TLConfigurator::paneBundle();
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(this);
    center.createServerConnection();
    _configurator = TLConfigurator::init();
    if (!_configurator) {
        qCWarning(lcPrefPane) << "the schedule table's interface file cannot be loaded";
        return false;
    }
    initNotifications();
    return true;
}

void TLPrefPaneController::awakeFromNib()
{
    if (_configView && _configurator) {
        OSKViewExtensions::clear(_configView);
        QWidget *view = _configurator->configurationView();
        view->setGeometry(_configView->rect());
        // A layout pins the four edges of the table's view to its holder.
        auto *layout = new QVBoxLayout(_configView);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        view->show();
    }
    if (_networkAdminCheck)
        _networkAdminCheck->hide();
    for (QWidget *root : {static_cast<QWidget *>(_mainView), static_cast<QWidget *>(_aboutSheet)})
        if (root)
            OSKViewExtensions::localizeTexts(root, [this](const QString &key) { return localized(key); });
    if (_authButton)
        _authButton->setIcon(padlockIcon(_authButton->palette().color(QPalette::ButtonText)));
    showStatus(_statusDaemon, _statusDaemonImageView, false, daemonRunningKey, daemonStoppedKey);
    showStatus(_statusUserAgent, _statusUserAgentImageView, false, agentRunningKey, agentStoppedKey);
}

void TLPrefPaneController::didSelect()
{
    _allowProcessLaunch = false;
    _preferences.clear();
    if (_popUpUpdate) {
        _popUpUpdate->clear();
        for (const QString &key : frequencyKeys)
            _popUpUpdate->addItem(localized(key));
    }
    getPrefs();
    if (prefsAreUnlocked())
        prefsUnlocked();
    else
        prefsLocked();
    // A new chain of polls; one of an earlier selection stops at its next turn.
    _pollChain.fetch_add(1);
    checkProcesses();
}

void TLPrefPaneController::willUnselect()
{
    _pollChain.fetch_add(1);
    _timerToChekProcesses.stop();
    savePrefs();
}

void TLPrefPaneController::initNotifications()
{
    OSKNotificationCenter::defaultCenter().addObserver(
        TLNotificationNames::configuratorHasBeenEdited, std::nullopt,
        [this](const OSKNotification &) { setNeedsSave(nullptr); }, this);
}

void TLPrefPaneController::setNeedsSave(QObject *)
{
    if (_applyButton)
        _applyButton->setEnabled(true);
    if (_revertButton)
        _revertButton->setEnabled(true);
}

tl::expected<QVariant, OSKCallError> TLPrefPaneController::invokeOperation(const QString &operation,
                                                                           const QVariantList &arguments,
                                                                           const OSKPeerCredentials &peer)
{
    return TLCommunicationProtocol::invokeOperation(operation, arguments, peer);
}

// ---- Reading and saving ----

void TLPrefPaneController::getPrefs()
{
    _preferences.clear();
    const std::optional<QVariantMap> file =
        OSKPropertyList::readDictionary(OSKPaths::resolve(OSKPaths::preferencesFile));
    if (!file) {
        OSKLog("No preferences. Creating defaults...");
        if (_checkUpdateAtStartup)
            _checkUpdateAtStartup->setChecked(true);
        if (_popUpUpdate)
            _popUpUpdate->setCurrentIndex(0);
        if (_menuCheck)
            _menuCheck->setChecked(true);
        if (_networkAdminCheck)
            _networkAdminCheck->setChecked(true);
        if (_configurator)
            _configurator->setScheduleArray(std::nullopt);
        return;
    }
    _preferences = *file;
    if (_checkUpdateAtStartup)
        _checkUpdateAtStartup->setChecked(OSKValueReader::isNonZero(_preferences.value(checkUpdatesKey)));
    if (_popUpUpdate) {
        const qint64 frequency = OSKValueReader::integerValue(_preferences.value(checkUpdatesFrequencyKey));
        // Above the last item reads as the first; below zero selects nothing, and is written back so.
        _popUpUpdate->setCurrentIndex(frequency > 2 ? 0 : int(frequency < 0 ? -1 : frequency));
    }
    if (_menuCheck)
        _menuCheck->setChecked(OSKValueReader::integerValue(_preferences.value(showInMenuBarKey)) == 1);
    if (_networkAdminCheck) {
        _networkAdminCheck->setChecked(false);
        _networkAdminCheck->hide();
    }
    if (_configurator) {
        const QVariant schedule = _preferences.value(scheduleArrayKey);
        _configurator->setScheduleArray(schedule.canConvert<QVariantList>() && schedule.isValid()
                                            ? std::optional<QVariantList>(schedule.toList())
                                            : std::nullopt);
    }
    if (_applyButton)
        _applyButton->setEnabled(false);
    if (_revertButton)
        _revertButton->setEnabled(false);
    if (prefsAreUnlocked())
        checkboxAction(nullptr);
}

void TLPrefPaneController::savePrefs()
{
    QVariantMap preferences;
    preferences.insert(checkUpdatesKey, qint64(_checkUpdateAtStartup && _checkUpdateAtStartup->isChecked()));
    preferences.insert(checkUpdatesFrequencyKey, qint64(_popUpUpdate ? _popUpUpdate->currentIndex() : 0));
    preferences.insert(showInMenuBarKey, qint64(_menuCheck && _menuCheck->isChecked()));
    preferences.insert(networkAdministrationKey, qint64(0));
    preferences.insert(prefsVersionKey, prefsVersion);
    preferences.insert(scheduleArrayKey, _configurator ? _configurator->scheduleArray() : QVariantList());
    _preferences = preferences;

    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    if (!center.pingDaemon())
        return;
    if (!sendToDaemon(preferences)) {
        // The daemon is there but would not take the settings (it decides who may save): the edits
        // stay in the pane, still unsaved, and the user learns why nothing changed.
        const QString message = localized(QStringLiteral("Enregistrement refuse"));
        Q_EMIT saveRefused(message);
        if (_mainView && _mainView->isVisible()) {
            QMessageBox box(QMessageBox::Warning, localized(QStringLiteral("Enregistrement impossible")),
                            message, QMessageBox::NoButton, _tlPrefPaneWindow);
            box.setObjectName(QStringLiteral("saveRefusedAlert"));
            box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole)
                ->setObjectName(QStringLiteral("saveRefusedOK"));
            box.setWindowModality(Qt::WindowModal);
            box.exec();
        }
        return;
    }
    getPrefs();
}

bool TLPrefPaneController::sendToDaemon(const QVariantMap &preferences)
{
    const OSKNotification notification(TLNotificationNames::daemonMustReloadPrefs,
                                       TLNotificationNames::daemonTag, preferences);
    return TLCommunicationCenter::sharedInstance().postNotificationToDaemon(notification);
}

// ---- Actions ----

void TLPrefPaneController::applyNow(QObject *)
{
    savePrefs();
}

void TLPrefPaneController::revert(QObject *)
{
    getPrefs();
}

void TLPrefPaneController::checkboxAction(QObject *sender)
{
    if (_popUpUpdate)
        _popUpUpdate->setEnabled(_checkUpdateAtStartup && _checkUpdateAtStartup->isChecked());
    if (sender)
        setNeedsSave(sender);
}

void TLPrefPaneController::on_applyButton_clicked()
{
    applyNow(sender());
}

void TLPrefPaneController::on_revertButton_clicked()
{
    revert(sender());
}

void TLPrefPaneController::on_authButton_clicked()
{
    toggleAuth(sender());
}

void TLPrefPaneController::on_checkUpdateAtStartup_clicked()
{
    checkboxAction(sender());
}

void TLPrefPaneController::on_menuCheck_clicked()
{
    checkboxAction(sender());
}

void TLPrefPaneController::on_popUpUpdate_activated(int)
{
    setNeedsSave(sender());
}

void TLPrefPaneController::on_checkUpdatesButton_clicked()
{
    checkUpdates(sender());
}

void TLPrefPaneController::on_aboutButton_clicked()
{
    about(sender());
}

void TLPrefPaneController::on_closeAboutButton_clicked()
{
    closeSheet(sender());
}

void TLPrefPaneController::about(QObject *)
{
    if (_theVersion)
        _theVersion->setText(
            QStringLiteral("version %1").arg(TLUpdateChecker::sharedInstance()->fullVersionString()));
    if (_aboutSheet)
        openSheet(_aboutSheet, _tlPrefPaneWindow);
}

void TLPrefPaneController::closeSheet(QObject *)
{
    if (_aboutSheet && _aboutSheet->isVisible())
        _aboutSheet->done(QDialog::Accepted);
}

void TLPrefPaneController::openSheet(QDialog *sheet, QWidget *parent)
{
    QWidget *owner = parent ? parent : QApplication::activeModalWidget();
    if (owner && sheet->parentWidget() != owner)
        sheet->setParent(owner, sheet->windowFlags() | Qt::Sheet);
    sheet->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (owner) {
        // Hung from the top of the window, across its middle, as a sheet.
        sheet->adjustSize();
        const QRect frame = owner->geometry();
        sheet->move(frame.x() + (frame.width() - sheet->width()) / 2, frame.y());
    }
    sheet->exec();
    sheet->hide();
}

// ---- Status ----

void TLPrefPaneController::showStatus(QLabel *text, QLabel *light, bool running, const QString &runningKey,
                                      const QString &stoppedKey)
{
    if (text)
        text->setText(localized(running ? runningKey : stoppedKey));
    if (light) {
        const QImage image =
            OSKImageExtensions::imageNamed(running ? availableImage : unavailableImage, _bundle);
        light->setPixmap(QPixmap::fromImage(image));
        light->setProperty("statusImage", running ? availableImage : unavailableImage);
    }
}

void TLPrefPaneController::runPoll()
{
    _allowProcessLaunch = false;
    checkDaemon();
    checkUserAgent();
    _allowProcessLaunch = true;
    // After both lines have changed on the main queue.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT processesChecked(_daemonRunning, _agentRunning); }, Qt::QueuedConnection);
}

void TLPrefPaneController::checkProcesses()
{
    const quint64 chain = _pollChain.load();
    QSemaphore done;
    _statusQueue.start([this, &done] {
        runPoll();
        done.release();
    });
    done.acquire();
    scheduleNextPoll(chain);
}

void TLPrefPaneController::scheduleNextPoll(quint64 chain)
{
    if (chain == _pollChain.load())
        _timerToChekProcesses.start();
}

void TLPrefPaneController::checkDaemon()
{
    const bool running = TLCommunicationCenter::sharedInstance().pingDaemon();
    _daemonRunning = running;
    QMetaObject::invokeMethod(
        this,
        [this, running] {
            showStatus(_statusDaemon, _statusDaemonImageView, running, daemonRunningKey, daemonStoppedKey);
        },
        Qt::QueuedConnection);
}

void TLPrefPaneController::checkUserAgent()
{
    const bool running = TLCommunicationCenter::sharedInstance().pingAgentOfUser(effectiveUser());
    _agentRunning = running;
    QMetaObject::invokeMethod(
        this,
        [this, running] {
            showStatus(_statusUserAgent, _statusUserAgentImageView, running, agentRunningKey,
                       agentStoppedKey);
        },
        Qt::QueuedConnection);
}

// ---- Locking ----

bool TLPrefPaneController::prefsAreUnlocked() const
{
    const QVariant marker = OSKUserDefaults::standardUserDefaults().objectForKey(lockKey);
    return marker.typeId() == QMetaType::QString && marker.toString() == lockMarker;
}

bool TLPrefPaneController::isAuthorized()
{
    if (!_authRef)
        _authRef = std::make_unique<OSKPolkitAuthority>();
    return _authRef->isProcessAuthorized(getpid(), geteuid(), adminAction);
}

bool TLPrefPaneController::authorize()
{
    if (isAuthorized())
        return true;
    return _authRef->authorizeProcess(getpid(), geteuid(), adminAction);
}

void TLPrefPaneController::deAuthorize()
{
    _authRef.reset();
}

bool TLPrefPaneController::unlockPrefs()
{
    if (!prefsAreUnlocked() && !authorize())
        return false;
    OSKUserDefaults &defaults = OSKUserDefaults::standardUserDefaults();
    defaults.setObject(lockMarker, lockKey);
    defaults.synchronize();
    return true;
}

void TLPrefPaneController::lockPrefs()
{
    OSKUserDefaults &defaults = OSKUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(lockKey);
    defaults.synchronize();
}

void TLPrefPaneController::toggleAuth(QObject *)
{
    if (!prefsAreUnlocked()) {
        if (_lockDescLabel) {
            _lockDescLabel->setText(localized(QStringLiteral("Authentification en cours")));
            _lockDescLabel->repaint();
        }
        if (unlockPrefs())
            prefsUnlocked();
        else
            prefsLocked();
        return;
    }
    lockPrefs();
    prefsLocked();
}

void TLPrefPaneController::prefsUnlocked()
{
    if (_authButton) {
        _authButton->setCheckable(true);
        _authButton->setChecked(true);
    }
    if (_lockDescLabel)
        _lockDescLabel->setText(localized(QStringLiteral("Cadenas ouvert")));
    if (_configurator)
        _configurator->setLocked(false);
    for (QWidget *control :
         {static_cast<QWidget *>(_menuCheck), static_cast<QWidget *>(_checkUpdateAtStartup),
          static_cast<QWidget *>(_popUpUpdate)})
        if (control)
            control->setEnabled(true);
    if (_networkAdminCheck) {
        _networkAdminCheck->setEnabled(false);
        _networkAdminCheck->hide();
    }
    checkboxAction(nullptr);
}

void TLPrefPaneController::prefsLocked()
{
    if (_authButton) {
        _authButton->setCheckable(true);
        _authButton->setChecked(false);
    }
    if (_lockDescLabel)
        _lockDescLabel->setText(localized(QStringLiteral("Cadenas ferme")));
    if (_applyButton)
        _applyButton->setEnabled(false);
    if (_revertButton)
        _revertButton->setEnabled(false);
    if (_configurator)
        _configurator->setLocked(true);
    for (QWidget *control :
         {static_cast<QWidget *>(_menuCheck), static_cast<QWidget *>(_checkUpdateAtStartup),
          static_cast<QWidget *>(_popUpUpdate), static_cast<QWidget *>(_networkAdminCheck)})
        if (control)
            control->setEnabled(false);
}

// ---- Update check ----

void TLPrefPaneController::checkUpdates(QObject *sender)
{
    const bool withSender = sender != nullptr;
    _updateQueue.start([this, withSender] { runUpdateCheck(withSender); });
}

void TLPrefPaneController::runUpdateCheck(bool withSender)
{
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    if (center.pingAgentOfUser(effectiveUser())) {
        // The agent checks and shows the answer itself.
        center.postNotificationToAgentOfUser(OSKNotification(TLNotificationNames::userAgentMustCheckUpdates,
                                                             TLNotificationNames::userAgentTag),
                                             effectiveUser());
        return;
    }
    TLUpdateChecker *checker = TLUpdateChecker::sharedInstance();
    if (!checker->updateLatestVersionDictionary()) {
        if (withSender)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QMessageBox box(QMessageBox::Warning,
                                    localized(QStringLiteral("Verification impossible")),
                                    localized(QStringLiteral("Acces au site impossible")),
                                    QMessageBox::NoButton, _tlPrefPaneWindow);
                    box.setText(localized(QStringLiteral("Verification impossible")));
                    box.setInformativeText(localized(QStringLiteral("Acces au site impossible")));
                    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
                    box.exec();
                },
                Qt::QueuedConnection);
        return;
    }
    const std::optional<QString> latest = checker->latestVersion();
    if (!latest) {
        // Left out while a status poll runs, as the download offer is.
        if (_allowProcessLaunch)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QMessageBox box(QMessageBox::Information, localized(QStringLiteral("Logiciel a jour")),
                                    localized(QStringLiteral("Logiciel a jour")), QMessageBox::NoButton,
                                    _tlPrefPaneWindow);
                    box.setInformativeText(localized(QStringLiteral("Version OK")));
                    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
                    box.exec();
                },
                Qt::BlockingQueuedConnection);
        return;
    }
    const std::optional<QUrl> url = checker->latestVersionURL();
    const QString &version = *latest;
    QMetaObject::invokeMethod(
        this,
        [this, version, url] {
            QMessageBox box(QMessageBox::Information, localized(QStringLiteral("Nouvelle version dispo")),
                            localized(QStringLiteral("Nouvelle version dispo")), QMessageBox::NoButton,
                            _tlPrefPaneWindow);
            box.setInformativeText(localized(QStringLiteral("Telecharger la version %@ ?"))
                                       .replace(QStringLiteral("%@"), version));
            QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            box.addButton(localized(QStringLiteral("Annuler")), QMessageBox::RejectRole);
            box.setDefaultButton(ok);
            box.exec();
            if (box.clickedButton() == ok && url)
                QDesktopServices::openUrl(*url);
        },
        Qt::QueuedConnection);
}
