/*
 * Runs the user agent: it owns the tray icon and its menu, the message panels, the update checks
 * and the workers that carry out the daemon's event requests. The constructor installs the access
 * policy as the communication center's filter before opening the server connection, then registers
 * one observer for each of the four request names. awakeFromNib reads the preferences, which start
 * the update timer and show or remove the tray icon, and then builds the menu. Changes from the
 * portal or the application palette redraw the icon and the colour of disabled entries.
 */
#include "TLUserAgentController.h"

#include "BezelWindow.h"
#include "BezelWindowController.h"
#include "TLDaemonStatusLine.h"
#include "TLDesktopColourScheme.h"
#include "TLUserAgentEvents.h"

#include "foundation/OSKClassRegistry.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/OSKUserDefaults.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLNotificationNames.h"
#include "foundation/TLScheduleKeys.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLNotificationCenter.h"
#include "system/OSKLog.h"
#include "update/TLUpdateChecker.h"
#include "widgets/OSKImageExtensions.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

OSK_REGISTER_CLASS(TLUserAgentController)

TLUserAgentController::TLUserAgentController(const OSKBundle *bundle, QObject *parent)
    : QObject(parent)
    , _bundle(bundle)
    , _referencedEvents(std::make_shared<TLUserAgentEvents>())
    , _userAgentMenu(std::make_unique<QMenu>())
    , _policy(uint(getuid()), OSKPaths::resolve(OSKPaths::plugInsFolder))
{
    // The menu follows the status item; it was never meant to end the agent when a panel closes.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        application->setQuitOnLastWindowClosed(false);
        // Palette changes reach eventFilter through this, where they redraw the theme.
        application->installEventFilter(this);
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationHidden)
                        applicationDidHide();
                });
    }
    // The panel is drawn in the desktop's scheme, which the application's palette may not follow.
    _colourScheme = new TLDesktopColourScheme(QDBusConnection::sessionBus(), this);
    connect(_colourScheme, &TLDesktopColourScheme::changed, this, &TLUserAgentController::updateTheme);
    // Opening the menu starts the daemon check shown in the status line; closing it resets the
    // line.
    connect(_userAgentMenu.get(), &QMenu::aboutToShow, this, &TLUserAgentController::menuWillOpen);
    connect(_userAgentMenu.get(), &QMenu::aboutToHide, this, &TLUserAgentController::menuDidClose);

    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(this);
    center.setNotificationFilter([this](const OSKNotification &notification, const OSKPeerCredentials &peer) {
        return _policy.mayPost(notification, peer);
    });
    // The filter is set before the server connection opens, so no notification reaches the
    // observers without passing the policy.
    center.createServerConnection();
    initNotifications();
    connect(&_refusalCounts, &QTimer::timeout, this, [this] { _policy.logHeldRefusals(); });
    // Every OSKPeerLog::windowMs, the counts of refusals held back are logged.
    _refusalCounts.start(OSKPeerLog::windowMs);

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
    // The warnings and actions under way get their time; a request that comes meanwhile starts nothing.
    _workers.stop(workersStopDeadlineMs);
    // A check under way may still put up a panel: it ends before the panels go.
    _updateChecks.reset();
    // The filter's lambda refers to this controller's policy, so it is cleared before the
    // controller goes.
    TLCommunicationCenter::sharedInstance().setNotificationFilter({});
    removeStatusItem();
    // The panel controllers are created without a parent, so they are deleted here; a guarded
    // pointer that is already null deletes nothing.
    delete _simpleBezelController.data();
    delete _updateBezelController.data();
}

void TLUserAgentController::initNotifications()
{
    TLNotificationCenter &center = TLNotificationCenter::defaultCenter();
    const QString tag = TLNotificationNames::userAgentTag;
    // Each observer is registered under the agent's tag for one request name; the policy filter
    // decides which requests arrive at all.
    center.addObserver(
        this, [this](const OSKNotification &) { getPrefs(); }, TLNotificationNames::userAgentMustLoadPrefs,
        tag);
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
    // Read first, so the preferences decide whether the tray icon exists before the menu is built.
    getPrefs();

    // Created first, so the status line is the menu's top entry.
    _daemonStatusLine = new TLDaemonStatusLine(_bundle, _userAgentMenu.get());
    _userAgentMenu->addSeparator();
    QAction *prefs =
        _userAgentMenu->addAction(localized(openPrefsKey), this, &TLUserAgentController::openPrefPaneMenu);
    prefs->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    _userAgentMenu->addAction(localized(checkUpdatesMenuKey), this, &TLUserAgentController::checkUpdatesMenu);
    _userAgentMenu->addSeparator();
    QAction *guide =
        _userAgentMenu->addAction(localized(userGuideKey), this, &TLUserAgentController::userGuideMenu);
    guide->setShortcut(QKeySequence(QStringLiteral("Ctrl+?")));

    // Run again now that the status line exists: the call made by createStatusItem during getPrefs
    // came before it, so the line had not yet taken the theme's colour.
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
    // Called at the start of each reload, so the old preferences, update timer and referenced
    // events are gone before new ones are read.
    _completePrefs.reset();
    delete _timerToCheckUpdates;
    _timerToCheckUpdates = nullptr;
    _referencedEvents->stopAll();
}

void TLUserAgentController::getPrefs()
{
    cleanRAM();
    std::optional<QVariantMap> prefs =
        OSKPropertyList::readDictionary(OSKPaths::resolve(OSKPaths::preferencesFile));
    if (!prefs) {
        OSKLog("Le fichier de preferences n'existe pas ou est illisible...");
        // A missing or unreadable file leaves the agent with no preferences and no update timer,
        // and the tray icon as it was.
        return;
    }
    _completePrefs = std::move(prefs);
    _enableCheckUpdate = OSKValueReader::isNonZero(_completePrefs->value(TLScheduleKeys::checkUpdates));
    _checkUpdateFrequency =
        OSKValueReader::integerValue(_completePrefs->value(TLScheduleKeys::checkUpdatesFrequency));

    if (_enableCheckUpdate) {
        // A child of the controller: a tick after the controller is gone cannot come.
        _timerToCheckUpdates = new QTimer(this);
        _timerToCheckUpdates->setInterval(updateCheckIntervalMs);
        // Timer ticks are automatic checks, passed false, against the frequency read above.
        connect(_timerToCheckUpdates, &QTimer::timeout, this, [this] { checkUpdatesManually(false); });
        _timerToCheckUpdates->start();
    }

    const qint64 show = OSKValueReader::integerValue(_completePrefs->value(TLScheduleKeys::showInMenuBar));
    // A value of 1 shows the icon and 0 removes it; any other value leaves it as it is.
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
        if (reason == QSystemTrayIcon::Trigger)
            _userAgentMenu->popup(_statusItem->geometry().bottomLeft());
    });
    // Done before show(), so the icon appears with the theme's image.
    updateTheme();
    _statusItem->show();
}

void TLUserAgentController::removeStatusItem()
{
    if (!_statusItem)
        return;
    _statusItem->hide();
    // The tray does not own the menu, which _userAgentMenu keeps, so it is detached before the
    // icon is deleted.
    _statusItem->setContextMenu(nullptr);
    delete _statusItem;
    _statusItem = nullptr;
}

bool TLUserAgentController::hasDarkTheme() const
{
    // Without a tray icon the theme is taken as light.
    if (!_statusItem)
        return false;
    // The portal's answer wins; otherwise a window colour with lightness below 128 of 255, such as
    // 40, counts as dark.
    if (const std::optional<bool> dark = _colourScheme ? _colourScheme->prefersDark() : std::nullopt)
        return *dark;
    // Without the desktop's word, the tray is taken to be drawn in the application's colours.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void TLUserAgentController::updateTheme()
{
    const bool dark = hasDarkTheme();
    if (_statusItem)
        _statusItem->setIcon(
            imageNamed(dark ? QStringLiteral("Menu Icon White") : QStringLiteral("Menu Icon Black")));
    const QColor colour = dark ? QColor(Qt::lightGray) : QColor(Qt::gray);
    if (_daemonStatusLine)
        _daemonStatusLine->setColour(colour);
    // The status line is a disabled entry, so its text takes this colour.
    _userAgentMenu->setStyleSheet(QStringLiteral("QMenu::item:disabled { color: %1; }").arg(colour.name()));
}

bool TLUserAgentController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        updateTheme();
    // The event always goes on to the base filter, so nothing is swallowed.
    return QObject::eventFilter(watched, event);
}

void TLUserAgentController::menuWillOpen()
{
    // Posted to the next turn of the event loop, after the menu has begun to show.
    QTimer::singleShot(0, this, [this] { _daemonStatusLine->showChecking(true); });
    // The check runs after daemonCheckDelayMs even if the menu has closed by then; the next
    // opening resets the line to checking.
    QTimer::singleShot(daemonCheckDelayMs, this, &TLUserAgentController::checkDaemon);
}

void TLUserAgentController::checkDaemon()
{
    const bool answered = TLCommunicationCenter::sharedInstance().pingDaemon();
    // The answer is posted back through the event loop, like the other status changes.
    QTimer::singleShot(0, this, [this, answered] { _daemonStatusLine->showAnswer(answered); });
}

void TLUserAgentController::menuDidClose()
{
    QTimer::singleShot(0, this, [this] { _daemonStatusLine->showChecking(false); });
}

void TLUserAgentController::openPrefPaneMenu()
{
    const QString application = OSKPaths::resolve(OSKPaths::applicationBundle);
    // The settings application, when this installation has one; else the bundle's folder.
    const QString executable = application + QStringLiteral("/Contents/Linux/Tarnoly");
    // The settings application is started detached; when it is absent, not executable or fails to
    // start, the desktop opens the application's folder instead.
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
    // The bundle answers its localization folders ("French.lproj"); the guide follows the language.
    const QString localization = _bundle ? _bundle->preferredLocalizations().value(0) : QString();
    // Only the "French.lproj" localization picks the French guide; any other, or none, gets the
    // English one.
    const QString name = localization == QLatin1String("French.lproj")
                             ? QStringLiteral("Guide de l'utilisateur")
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

BezelWindowController *TLUserAgentController::bezelController(QPointer<BezelWindowController> &controller,
                                                              BezelWindowType type)
{
    if (!controller) {
        const QString interface =
            _bundle ? _bundle->pathForResource(BezelWindowController::windowNibName, QStringLiteral("ui"))
                    : QString();
        controller = new BezelWindowController(interface);
        // window() loads the panel now, and its awakeFromNib applies the default type's name;
        // setting the type afterwards switches the autosave name and saved frame to this type's.
        controller->window()->setBezelType(type);
    }
    return controller;
}

BezelWindowController *TLUserAgentController::simpleBezelController()
{
    return bezelController(_simpleBezelController, BezelWindowType::simple);
}

BezelWindowController *TLUserAgentController::updateBezelController()
{
    return bezelController(_updateBezelController, BezelWindowType::update);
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
    // No alert and no left button; OK only closes, and the guarded pointer keeps a deleted panel
    // from being touched.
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
    // Every "%@" in the localized format takes the version.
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

QString TLUserAgentController::localized(const QString &key) const
{
    // Without a bundle the key itself is returned.
    return _bundle ? _bundle->localizedString(key) : key;
}

QIcon TLUserAgentController::imageNamed(const QString &name) const
{
    return QIcon(QPixmap::fromImage(OSKImageExtensions::imageNamed(name, _bundle)));
}

std::shared_ptr<TLUserAgentPlugIn> TLUserAgentController::referenceEventWithInfos(const QVariantMap &infos)
{
    return _referencedEvents->referenceEventWithInfos(infos);
}

void TLUserAgentController::actEvent(const OSKNotification &notification)
{
    // One queue per request, so that no warning or action waits for another; the sender is let go at once.
    _workers.start(actQueueLabel,
                   [events = _referencedEvents, infos = notification.userInfo().value_or(QVariantMap())] {
                       events->perform(infos, TLUserAgentEvents::Request::act);
                   });
}

void TLUserAgentController::anticipateEvent(const OSKNotification &notification)
{
    // Works like actEvent but with the anticipate request, on its own queue label.
    _workers.start(anticipateQueueLabel,
                   [events = _referencedEvents, infos = notification.userInfo().value_or(QVariantMap())] {
                       events->perform(infos, TLUserAgentEvents::Request::anticipate);
                   });
}
