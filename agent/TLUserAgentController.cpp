#include "TLUserAgentController.h"

#include "BezelWindow.h"
#include "BezelWindowController.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKClassRegistry.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/OSKRunLoop.h"
#include "foundation/OSKUserDefaults.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLNotificationNames.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLNotificationCenter.h"
#include "plugins/TLPlugInLoader.h"
#include "plugins/TLUserAgentPlugIn.h"
#include "system/OSKLog.h"
#include "update/TLUpdateChecker.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

OSK_REGISTER_CLASS(TLUserAgentController)

namespace {

const QString showInMenuBarKey = QStringLiteral("Show In Menu Bar");
const QString checkUpdatesKey = QStringLiteral("Check Updates");
const QString checkUpdatesFrequencyKey = QStringLiteral("Check Updates Frequency");
constexpr int spinnerFrames = 12;
constexpr int spinnerFrameMs = 80;

QIcon imageNamed(const QString &name)
{
    const OSKBundle *bundle = OSKBundle::mainBundle();
    const QString path = bundle ? bundle->pathForResource(name, QStringLiteral("png")) : QString();
    if (path.isEmpty())
        return QIcon();
    // The daemon's status line is a disabled entry: its image keeps its colours all the same.
    QIcon icon(path);
    icon.addFile(path, QSize(), QIcon::Disabled);
    return icon;
}

// One frame of the spinning indicator: twelve spokes, the lit one turning.
QIcon spinnerIcon(int frame, const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(8, 8);
    for (int spoke = 0; spoke < spinnerFrames; ++spoke) {
        QColor shade = colour;
        shade.setAlphaF(float(((spoke - frame + spinnerFrames) % spinnerFrames + 1)) / float(spinnerFrames));
        painter.setPen(QPen(shade, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -7));
        painter.rotate(360.0 / spinnerFrames);
    }
    return QIcon(pixmap);
}

} // namespace

TLUserAgentController::TLUserAgentController(QObject *parent)
    : QObject(parent)
    , _userAgentMenu(std::make_unique<QMenu>())
    , _policy(uint(getuid()), OSKPaths::resolve(OSKPaths::plugInsFolder))
{
    // The menu follows the status item; it was never meant to end the agent when a panel closes.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        application->setQuitOnLastWindowClosed(false);
        application->installEventFilter(this);
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationHidden)
                        applicationDidHide();
                });
    }
    connect(_userAgentMenu.get(), &QMenu::aboutToShow, this, &TLUserAgentController::menuWillOpen);
    connect(_userAgentMenu.get(), &QMenu::aboutToHide, this, &TLUserAgentController::menuDidClose);

    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(this);
    center.setNotificationFilter([this](const OSKNotification &notification, const OSKPeerCredentials &peer) {
        return _policy.mayPost(notification, peer);
    });
    center.createServerConnection();
    initNotifications();

    TLUserAgentUpdateChecks::Environment updates;
    updates.checker = TLUpdateChecker::sharedInstance();
    updates.defaults = &OSKUserDefaults::standardUserDefaults();
    updates.showSimplePanel = [this](const QString &key) {
        showSimplePanelWithMessage(localized(key));
    };
    updates.showUpdatePanel = [this](const QString &version, const std::optional<QUrl> &downloadURL) {
        showUpdatePanel(version, downloadURL);
    };
    _updateChecks = std::make_unique<TLUserAgentUpdateChecks>(std::move(updates));
}

TLUserAgentController::~TLUserAgentController()
{
    // A check under way may still put up a panel: it ends before the panels go.
    _updateChecks.reset();
    TLCommunicationCenter::sharedInstance().setNotificationFilter({});
    removeStatusItem();
    delete _simpleBezelController.data();
    delete _updateBezelController.data();
}

void TLUserAgentController::initNotifications()
{
    TLNotificationCenter &center = TLNotificationCenter::defaultCenter();
    const QString tag = TLNotificationNames::userAgentTag;
    center.addObserver(
        this, [this](const OSKNotification &n) { reloadPrefs(n); },
        TLNotificationNames::userAgentMustLoadPrefs, tag);
    center.addObserver(
        this, [this](const OSKNotification &) { checkUpdatesMenu(); },
        TLNotificationNames::userAgentMustCheckUpdates, tag);
    center.addObserver(
        this, [this](const OSKNotification &n) { actEvent(n); }, TLNotificationNames::userAgentMustActEvent,
        tag);
    center.addObserver(
        this, [this](const OSKNotification &n) { anticipateEvent(n); },
        TLNotificationNames::userAgentMustAnticipateEvent, tag);
    // The desktop's theme changes reach the application as palette changes (eventFilter).
}

void TLUserAgentController::awakeFromNib()
{
    getPrefs();

    _daemonStatusItem = new QAction(localized(checkingKey), _userAgentMenu.get());
    // Trays that export the menu over D-Bus carry only text, icon and state: the line is a disabled entry.
    _daemonStatusItem->setEnabled(false);
    _daemonStatusSpinner = new QTimer(this);
    _daemonStatusSpinner->setInterval(spinnerFrameMs);
    connect(_daemonStatusSpinner, &QTimer::timeout, this, [this] {
        _spinnerFrame = (_spinnerFrame + 1) % spinnerFrames;
        _daemonStatusItem->setIcon(spinnerIcon(_spinnerFrame, _daemonStatusTextColor));
    });

    _userAgentMenu->addAction(_daemonStatusItem);
    _userAgentMenu->addSeparator();
    QAction *prefs =
        _userAgentMenu->addAction(localized(openPrefsKey), this, &TLUserAgentController::openPrefPaneMenu);
    prefs->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    _userAgentMenu->addAction(localized(checkUpdatesMenuKey), this, &TLUserAgentController::checkUpdatesMenu);
    _userAgentMenu->addSeparator();
    QAction *guide =
        _userAgentMenu->addAction(localized(userGuideKey), this, &TLUserAgentController::userGuideMenu);
    guide->setShortcut(QKeySequence(QStringLiteral("Ctrl+?")));

    updateTheme();
}

void TLUserAgentController::applicationDidHide()
{
    // Nothing of the agent may stay hidden: its shown panels come back, without taking the focus.
    for (BezelWindowController *controller : {_simpleBezelController.data(), _updateBezelController.data()})
        if (controller && controller->isWindowLoaded() && controller->window()->windowOpacity() > 0)
            controller->window()->show();
}

void TLUserAgentController::cleanRAM()
{
    _completePrefs.reset();
    if (_timerToCheckUpdates) {
        _timerToCheckUpdates->stop();
        delete _timerToCheckUpdates;
        _timerToCheckUpdates = nullptr;
    }
    std::vector<std::shared_ptr<TLUserAgentPlugIn>> objects;
    {
        QMutexLocker locker(&_referencedEventsLock);
        objects.swap(_referencedEvents);
    }
    // Outside the lock: a plug-in's stop may wait for the main thread's services, and a worker that
    // waits for the lock must not wait for it in turn.
    for (const std::shared_ptr<TLUserAgentPlugIn> &object : objects)
        object->stopAnticipation();
    for (const std::shared_ptr<TLUserAgentPlugIn> &object : objects)
        object->stopAction();
}

void TLUserAgentController::reloadPrefs(const OSKNotification &)
{
    getPrefs();
}

void TLUserAgentController::getPrefs()
{
    cleanRAM();
    std::optional<QVariantMap> prefs =
        OSKPropertyList::readDictionary(OSKPaths::resolve(OSKPaths::preferencesFile));
    if (!prefs) {
        OSKLog("Le fichier de preferences n'existe pas ou est illisible...");
        return;
    }
    _completePrefs = std::move(prefs);
    _enableCheckUpdate = OSKValueReader::isNonZero(_completePrefs->value(checkUpdatesKey));
    _checkUpdateFrequency = OSKValueReader::integerValue(_completePrefs->value(checkUpdatesFrequencyKey));

    if (_enableCheckUpdate) {
        _timerToCheckUpdates = new QTimer(this);
        _timerToCheckUpdates->setInterval(updateCheckIntervalMs);
        QPointer<TLUserAgentController> weakSelf(this);
        connect(_timerToCheckUpdates, &QTimer::timeout, this, [weakSelf] {
            if (weakSelf)
                weakSelf->checkUpdatesManually(false);
        });
        _timerToCheckUpdates->start();
    }

    const qint64 show = OSKValueReader::integerValue(_completePrefs->value(showInMenuBarKey));
    if (show == 1 && !_statusItem)
        createStatusItem();
    else if (show == 0 && _statusItem)
        removeStatusItem();
}

void TLUserAgentController::createStatusItem()
{
    _statusItem = new QSystemTrayIcon(this);
    _statusItem->setToolTip(QStringLiteral("Tarnoly"));
    _statusItem->setContextMenu(_userAgentMenu.get());
    // A left click opens the same menu, as a status item does.
    connect(_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && _statusItem)
            _userAgentMenu->popup(_statusItem->geometry().bottomLeft());
    });
    updateTheme();
    _statusItem->show();
}

void TLUserAgentController::removeStatusItem()
{
    if (!_statusItem)
        return;
    _statusItem->hide();
    _statusItem->setContextMenu(nullptr);
    delete _statusItem;
    _statusItem = nullptr;
}

bool TLUserAgentController::hasDarkTheme() const
{
    if (!_statusItem)
        return false;
    // The tray is drawn in the desktop's colours: dark when its window colour is.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void TLUserAgentController::updateTheme()
{
    const bool dark = hasDarkTheme();
    if (_statusItem) {
        _statusItemImageName = dark ? QStringLiteral("Menu Icon White") : QStringLiteral("Menu Icon Black");
        _statusItem->setIcon(imageNamed(_statusItemImageName));
    }
    _daemonStatusTextColor = dark ? QColor(Qt::lightGray) : QColor(Qt::gray);
    _userAgentMenu->setStyleSheet(
        QStringLiteral("QMenu::item:disabled { color: %1; }").arg(_daemonStatusTextColor.name()));
}

bool TLUserAgentController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        updateTheme();
    return QObject::eventFilter(watched, event);
}

bool TLUserAgentController::isDaemonStatusSpinning() const
{
    return _daemonStatusSpinner && _daemonStatusSpinner->isActive();
}

bool TLUserAgentController::isUpdateTimerRunning() const
{
    return _timerToCheckUpdates && _timerToCheckUpdates->isActive();
}

void TLUserAgentController::setDaemonStatus(const QString &textKey, const QString &imageName, bool spinning)
{
    if (!_daemonStatusItem)
        return;
    _daemonStatusItem->setText(localized(textKey));
    _daemonStatusImageName = imageName;
    if (spinning) {
        _daemonStatusItem->setIcon(spinnerIcon(_spinnerFrame, _daemonStatusTextColor));
        _daemonStatusSpinner->start();
    } else {
        _daemonStatusSpinner->stop();
        _daemonStatusItem->setIcon(imageName.isEmpty() ? QIcon() : imageNamed(imageName));
    }
}

void TLUserAgentController::menuWillOpen()
{
    QTimer::singleShot(0, this, [this] { setDaemonStatus(checkingKey, QString(), true); });
    QTimer::singleShot(daemonCheckDelayMs, this, &TLUserAgentController::checkDaemon);
}

void TLUserAgentController::checkDaemon()
{
    const bool answered = TLCommunicationCenter::sharedInstance().pingDaemon();
    QTimer::singleShot(0, this, [this, answered] {
        setDaemonStatus(answered ? daemonUpKey : daemonDownKey,
                        answered ? QStringLiteral("Available") : QStringLiteral("Unavailable"), false);
    });
}

void TLUserAgentController::menuDidClose()
{
    QTimer::singleShot(0, this, [this] { setDaemonStatus(checkingKey, QString(), false); });
}

void TLUserAgentController::openPrefPaneMenu()
{
    const QString application = OSKPaths::resolve(OSKPaths::applicationBundle);
    // The settings application, when this installation has one; else the bundle's folder.
    const QString executable = application + QStringLiteral("/Contents/Linux/Tarnoly");
    if (QFileInfo(executable).isExecutable() && QProcess::startDetached(executable, {}))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(application));
}

void TLUserAgentController::checkUpdatesMenu()
{
    _updateChecks->checkUpdatesMenu();
}

void TLUserAgentController::checkUpdatesManually(bool manual)
{
    _updateChecks->checkUpdatesManually(manual, _checkUpdateFrequency);
}

void TLUserAgentController::userGuideMenu()
{
    const OSKBundle *agent = OSKBundle::mainBundle();
    const QStringList localizations = agent ? agent->preferredLocalizations() : QStringList();
    const QString localization = localizations.value(0);
    const QString name = localization == QLatin1String("French") ? QStringLiteral("Guide de l'utilisateur")
                                                                 : QStringLiteral("User's guide");
    const QString applicationPath = OSKPaths::resolve(OSKPaths::applicationBundle);
    const OSKBundle *application = OSKBundle::bundleWithPath(applicationPath);
    QString path = application ? application->pathForResource(name, QStringLiteral("pdf")) : QString();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    // Without the resource the lookup names no file: the message names where the guide belongs.
    if (path.isEmpty())
        path = applicationPath + QStringLiteral("/Contents/Resources/") + name + QStringLiteral(".pdf");
    showSimplePanelWithMessage(QStringLiteral("User's Guide (%1) not found").arg(path));
}

BezelWindowController *TLUserAgentController::simpleBezelController()
{
    if (!_simpleBezelController) {
        _simpleBezelController = new BezelWindowController;
        _simpleBezelController->window()->setBezelType(BezelWindowType::simple);
    }
    return _simpleBezelController;
}

BezelWindowController *TLUserAgentController::updateBezelController()
{
    if (!_updateBezelController) {
        _updateBezelController = new BezelWindowController;
        _updateBezelController->window()->setBezelType(BezelWindowType::update);
    }
    return _updateBezelController;
}

void TLUserAgentController::setSimpleBezelController(BezelWindowController *controller)
{
    _simpleBezelController = controller;
}

void TLUserAgentController::setUpdateBezelController(BezelWindowController *controller)
{
    _updateBezelController = controller;
}

BezelWindow *TLUserAgentController::simpleBezel()
{
    return simpleBezelController()->window();
}

BezelWindow *TLUserAgentController::updateBezel()
{
    return updateBezelController()->window();
}

void TLUserAgentController::showSimplePanelWithMessage(const QString &message)
{
    BezelWindow *bezel = simpleBezel();
    QPointer<BezelWindow> weakBezel(bezel);
    bezel->showWithMainMessage(message, std::nullopt, std::nullopt, localized(okButtonKey), {}, [weakBezel] {
        if (weakBezel)
            weakBezel->closeBezel();
    });
}

void TLUserAgentController::showUpdatePanel(const QString &version, const std::optional<QUrl> &downloadURL)
{
    BezelWindow *bezel = updateBezel();
    QPointer<BezelWindow> weakBezel(bezel);
    QString message = localized(TLUserAgentUpdateChecks::newVersionFormat);
    message.replace(QStringLiteral("%@"), version);
    bezel->showWithMainMessage(
        message, std::nullopt, localized(TLUserAgentUpdateChecks::laterButton),
        localized(TLUserAgentUpdateChecks::downloadButton),
        [weakBezel] {
            if (weakBezel)
                weakBezel->closeBezel();
        },
        [weakBezel, downloadURL] {
            // In the user's browser, through the desktop's handler for web addresses.
            if (downloadURL)
                QDesktopServices::openUrl(*downloadURL);
            if (weakBezel)
                weakBezel->closeBezel();
        });
}

QString TLUserAgentController::localized(const QString &key)
{
    const OSKBundle *bundle = OSKBundle::mainBundle();
    return bundle ? bundle->localizedString(key) : key;
}

tl::expected<QVariant, OSKCallError> TLUserAgentController::invokeOperation(const QString &operation,
                                                                            const QVariantList &arguments,
                                                                            const OSKPeerCredentials &peer)
{
    return TLCommunicationProtocol::invokeOperation(operation, arguments, peer);
}

std::vector<std::shared_ptr<TLUserAgentPlugIn>> TLUserAgentController::referencedEvents() const
{
    QMutexLocker locker(&_referencedEventsLock);
    return _referencedEvents;
}

std::shared_ptr<TLUserAgentPlugIn> TLUserAgentController::referenceEventWithInfos(const QVariantMap &infos)
{
    const QString path = infos.value(TLNotificationNames::scheduleBundlePathKey).toString();
    const QDateTime date = infos.value(TLNotificationNames::scheduleDateKey).toDateTime();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !date.isValid())
        return nullptr;

    std::shared_ptr<TLUserAgentPlugIn> object;
    {
        QMutexLocker locker(&_referencedEventsLock);
        for (const std::shared_ptr<TLUserAgentPlugIn> &candidate : _referencedEvents) {
            const OSKBundle *bundle = candidate->bundle();
            if (bundle && bundle->bundlePath() == canonical && candidate->calendarDate() == date)
                return candidate;
        }
        OSKBundle *bundle = OSKBundle::bundleWithPath(canonical);
        object = bundle ? TLPlugInLoader::userAgentPlugIn(bundle) : nullptr;
        if (!object)
            return nullptr;
        object->setBundle(bundle);
        const QVariant parameters = infos.value(TLNotificationNames::scheduleParametersKey);
        object->setParameters(parameters.typeId() == QMetaType::QVariantMap ? parameters.toMap()
                                                                            : QVariantMap());
        object->setCalendarDate(date);
        _referencedEvents.push_back(object);
    }
    // Widgets are made on the main thread only, and outside the lock, which the main thread may want.
    if (object->bundle()->objectForInfoDictionaryKey(TLUserAgentPlugIn::interfaceFileKey).isValid())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [object] { object->loadNib(); }, Qt::BlockingQueuedConnection);
    return object;
}

void TLUserAgentController::actEvent(const OSKNotification &notification)
{
    startWorker(actQueueLabel, notification.userInfo().value_or(QVariantMap()), true);
}

void TLUserAgentController::anticipateEvent(const OSKNotification &notification)
{
    startWorker(anticipateQueueLabel, notification.userInfo().value_or(QVariantMap()), false);
}

void TLUserAgentController::startWorker(const QString &label, const QVariantMap &infos, bool act)
{
    // One queue per request, so that no warning or action waits for another; the sender is let go at once.
    ++_runningWorkers;
    QThread *worker = QThread::create([this, infos, act] {
        runRequest(infos, act);
        --_runningWorkers;
    });
    worker->setObjectName(label);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void TLUserAgentController::runRequest(const QVariantMap &infos, bool act)
{
    const std::shared_ptr<TLUserAgentPlugIn> object = referenceEventWithInfos(infos);
    if (object) {
        if (act)
            object->actInUserAgent();
        else
            object->anticipateBeforeSelfAction();
        // As long as the plug-in keeps timers or sources on this thread, they are served.
        const int limitMs = act ? actRunLimitMs : anticipateRunLimitMs;
        while (OSKRunLoop::runUntil(QDeadlineTimer(limitMs))) {
        }
        // The object outlives this thread: it must not stay bound to a finished one.
        if (object->thread() == QThread::currentThread())
            object->moveToThread(QCoreApplication::instance()->thread());
    } else {
        OSKLog(act ? "Schedule introuvable (act): %@" : "Event introuvable (anticipate): %@",
               QVariant(infos));
    }
    if (act)
        OSKLog("Fin du thread Act");
}
