/*
 * Drives the settings pane: it reads the preferences file into its controls, remembers what was
 * shown right after that read, and saves by posting the whole dictionary to the daemon once the
 * daemon answers a ping and the settings pass a local limits check. initWithBundle must run before
 * awakeFromNib, which uses the configurator it creates. didSelect then reloads the file, applies
 * the padlock state and starts the status polls, whose signals refresh the two status rows. The
 * padlock state, held by the lock object, decides through prefsLocked and prefsUnlocked which
 * controls the user may touch.
 */
#include "TLPrefPaneController.h"

#include "TLConfigurator.h"
#include "TLPadlockIcon.h"
#include "TLPaneBundle.h"
#include "TLPaneLock.h"
#include "TLPaneUpdateCheck.h"
#include "TLProcessStatusPoller.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKClassRegistry.h"
#include "foundation/OSKNotificationCenter.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLNotificationNames.h"
#include "foundation/TLPreferencesCheck.h"
#include "foundation/TLScheduleKeys.h"
#include "ipc/TLCommunicationCenter.h"
#include "system/OSKLog.h"
#include "update/TLUpdateChecker.h"
#include "widgets/OSKImageExtensions.h"
#include "widgets/OSKViewExtensions.h"
#include "widgets/TLProductIcon.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPixmap>
#include <QVBoxLayout>

// Under this category only warnings and worse are logged unless logging rules turn more on.
Q_LOGGING_CATEGORY(lcPrefPane, "tarnoly.prefpane", QtWarningMsg)

OSK_REGISTER_CLASS(TLPrefPaneController)

namespace {

// Localization keys for the two status rows; showStatus takes the first or second key of each pair
// according to the poll result.
const QString daemonRunningKey = QStringLiteral("Demon actif");
const QString daemonStoppedKey = QStringLiteral("Demon non lance");
const QString agentRunningKey = QStringLiteral("User Agent actif");
const QString agentStoppedKey = QStringLiteral("User Agent non lance");
// Image names looked up in the bundle for the status lights; showStatus also stores the name on
// the light.
const QString availableImage = QStringLiteral("Available");
const QString unavailableImage = QStringLiteral("Unavailable");
// The popup's index is what gets saved as the update frequency, so the order here fixes the saved
// numbers 0, 1 and 2.
const QStringList frequencyKeys = {QStringLiteral("Quotidien"), QStringLiteral("Hebdomadaire"),
                                   QStringLiteral("Mensuel")};
// Written under "Prefs Version"; nothing reads it, the daemon writes the same kind of number.
constexpr qint64 prefsVersion = 1;

} // namespace

// _poller is declared before _updateCheck, so it already exists when its reference is handed over.
// The localizer lambda reads _bundle on each call, so it gives real texts once initWithBundle has
// run.
TLPrefPaneController::TLPrefPaneController()
    : _lock(std::make_unique<TLPaneLock>())
    , _poller(std::make_unique<TLProcessStatusPoller>())
    , _updateCheck(std::make_unique<TLPaneUpdateCheck>(*_poller,
                                                       [this](const QString &key) { return localized(key); }))
{
    // The poll emits from its worker thread, and with this as context the lambda is queued to this
    // object's thread, where the labels live.
    connect(_poller.get(), &TLProcessStatusPoller::daemonChecked, this, [this](bool running) {
        showStatus(_statusDaemon, _statusDaemonImageView, running, daemonRunningKey, daemonStoppedKey);
    });
    connect(_poller.get(), &TLProcessStatusPoller::agentChecked, this, [this](bool running) {
        showStatus(_statusUserAgent, _statusUserAgentImageView, running, agentRunningKey, agentStoppedKey);
    });
}

TLPrefPaneController::~TLPrefPaneController()
{
    // The checks finish before the controls they report to go.
    _updateCheck.reset();
    // The poller's destructor waits for a poll already on its queue.
    _poller.reset();
    // The center outlives us; its filter must not call into a destroyed policy.
    if (TLCommunicationCenter::sharedInstance().observer() == this) {
        TLCommunicationCenter::sharedInstance().setObserver(nullptr);
        TLCommunicationCenter::sharedInstance().setNotificationFilter({});
    }
}

QString TLPrefPaneController::localized(const QString &key) const
{
    // Until initWithBundle sets a bundle, each key comes back unchanged.
    return _bundle ? _bundle->localizedString(key) : key;
}

// ---- Life cycle ----

bool TLPrefPaneController::initWithBundle(OSKBundle *bundle)
{
    // A null bundle falls back to the pane's own bundle.
    _bundle = bundle ? bundle : TLPaneBundle::bundle();
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(this);
    // Each incoming notification is accepted or refused by the access policy, which the header
    // builds from the effective user id.
    center.setNotificationFilter([this](const OSKNotification &notification, const OSKPeerCredentials &peer) {
        return _policy.mayPost(notification, peer);
    });
    // The observer and the filter are in place before the server connection is created.
    center.createServerConnection();
    _configurator = TLConfigurator::init();
    // A false return leaves the controller registered with the center but without a configurator,
    // which awakeFromNib and most other methods dereference.
    if (!_configurator) {
        qCWarning(lcPrefPane) << "the schedule table's interface file cannot be loaded";
        return false;
    }
    initNotifications();
    return true;
}

void TLPrefPaneController::awakeFromNib()
{
    OSKViewExtensions::clear(_configView);
    QWidget *view = _configurator->configurationView();
    // The rect gives the view its size for the first show; the layout keeps it fitted afterwards.
    view->setGeometry(_configView->rect());
    // A layout pins the four edges of the table's view to its holder.
    auto *layout = new QVBoxLayout(_configView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->show();
    _networkAdminCheck->hide();
    // Both roots are walked, so the about sheet's texts are localized along with the main view's.
    for (QWidget *root : {static_cast<QWidget *>(_mainView), static_cast<QWidget *>(_aboutSheet)})
        OSKViewExtensions::localizeTexts(root, [this](const QString &key) { return localized(key); });
    // The padlock is drawn in the button's text colour, so it matches the palette.
    _authButton->setIcon(TLPadlockIcon::icon(_authButton->palette().color(QPalette::ButtonText)));
    orderFocus();
    // Both rows read as stopped until the first poll reports.
    showStatus(_statusDaemon, _statusDaemonImageView, false, daemonRunningKey, daemonStoppedKey);
    showStatus(_statusUserAgent, _statusUserAgentImageView, false, agentRunningKey, agentStoppedKey);
}

void TLPrefPaneController::orderFocus()
{
    // Tab goes down the window and along each row; the schedule table's view joins it late, after the
    // pane's own controls, so the order is given rather than left to creation order.
    QList<QWidget *> chain{_checkUpdateAtStartup, _popUpUpdate,
                           _mainView->findChild<QWidget *>(QStringLiteral("checkUpdatesButton")), _menuCheck};
    chain += _configurator->focusChain();
    chain << _authButton << _mainView->findChild<QWidget *>(QStringLiteral("aboutButton")) << _revertButton
          << _applyButton;
    // A button looked up by name, or an outlet already destroyed, gives null; dropping those keeps
    // setTabOrder to real widgets.
    chain.removeAll(nullptr);
    // Each widget is linked to the next one: six widgets make five links, and a list of one or
    // none makes no link.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void TLPrefPaneController::didSelect()
{
    _poller->setAllowProcessLaunch(false);
    _preferences.clear();
    // The popup is refilled on each selection, so its items follow the current localization and
    // never pile up.
    _popUpUpdate->clear();
    for (const QString &key : frequencyKeys)
        _popUpUpdate->addItem(localized(key));
    // The file is read first; the padlock state then decides which of the freshly filled controls
    // are enabled.
    getPrefs();
    if (prefsAreUnlocked())
        prefsUnlocked();
    else
        prefsLocked();
    // One poll runs and is waited for, then the timer takes over the repeats.
    checkProcesses();
}

void TLPrefPaneController::willUnselect()
{
    // Leaving saves nothing: shouldUnselect has asked about whatever the user had not applied.
    _poller->stop();
}

bool TLPrefPaneController::shouldUnselect()
{
    // hasUnappliedChanges compares the controls with the baseline taken at the last read.
    if (!hasUnappliedChanges())
        return true;
    switch (TLUnappliedChanges::askBeforeClosing(_tlPrefPaneWindow,
                                                 [this](const QString &key) { return localized(key); })) {
    case TLUnappliedChanges::CloseAnswer::Apply:
        // Closing goes ahead only if the save went through; a refused or cancelled save keeps the
        // window and its edits.
        return savePrefs();
    case TLUnappliedChanges::CloseAnswer::Discard:
        return true;
    case TLUnappliedChanges::CloseAnswer::Cancel:
        break;
    }
    // Cancel, or any answer not listed, keeps the window open.
    return false;
}

void TLPrefPaneController::initNotifications()
{
    // Any edit in the schedule table enables Apply and Revert.
    OSKNotificationCenter::defaultCenter().addObserver(
        TLNotificationNames::configuratorHasBeenEdited, std::nullopt,
        [this](const OSKNotification &) { setNeedsSave(nullptr); }, this);
}

void TLPrefPaneController::setNeedsSave(QObject *)
{
    _applyButton->setEnabled(true);
    _revertButton->setEnabled(true);
}

tl::expected<QVariant, OSKCallError> TLPrefPaneController::invokeOperation(const QString &operation,
                                                                           const QVariantList &arguments,
                                                                           const OSKPeerCredentials &peer)
{
    // Operations are handled by the protocol's own implementation, unchanged.
    return TLCommunicationProtocol::invokeOperation(operation, arguments, peer);
}

// ---- Reading and saving ----

void TLPrefPaneController::getPrefs()
{
    // Cleared first so that a read giving no dictionary leaves no values from an earlier read.
    _preferences.clear();
    const QString path = OSKPaths::resolve(OSKPaths::preferencesFile);
    // Taken before the read: a change between the two then counts as one made elsewhere, never the reverse.
    const QByteArray revision = TLUnappliedChanges::fileRevision(path);
    const std::optional<QVariantMap> file = OSKPropertyList::readDictionary(path);
    if (!file) {
        OSKLog("No preferences. Creating defaults...");
        _checkUpdateAtStartup->setChecked(true);
        _popUpUpdate->setCurrentIndex(0);
        _menuCheck->setChecked(true);
        _networkAdminCheck->setChecked(true);
        // nullopt lets the table put in its own starting schedule, which is then shown as a
        // proposal.
        _configurator->setScheduleArray(std::nullopt);
        showProposals(true);
        // The defaults become the baseline, so a window left untouched has nothing unapplied.
        _changes.setRead(shownPreferences(), revision);
        return;
    }
    _preferences = *file;
    _checkUpdateAtStartup->setChecked(
        OSKValueReader::isNonZero(_preferences.value(TLScheduleKeys::checkUpdates)));
    const qint64 frequency =
        OSKValueReader::integerValue(_preferences.value(TLScheduleKeys::checkUpdatesFrequency));
    // Above the last item reads as the first; below zero selects nothing, and is written back so.
    _popUpUpdate->setCurrentIndex(frequency > 2 ? 0 : int(frequency < 0 ? -1 : frequency));
    // Only exactly 1 ticks this box; 2 or any other non-zero value leaves it unticked, unlike the
    // startup box above, which takes any non-zero value.
    _menuCheck->setChecked(OSKValueReader::integerValue(_preferences.value(TLScheduleKeys::showInMenuBar)) ==
                           1);
    _networkAdminCheck->setChecked(false);
    _networkAdminCheck->hide();
    const QVariant schedule = _preferences.value(TLScheduleKeys::scheduleArray);
    // Only a value that is present and converts to a list is loaded as the schedule; anything else
    // lets the table propose its own.
    const bool hasSchedule = schedule.canConvert<QVariantList>() && schedule.isValid();
    _configurator->setScheduleArray(hasSchedule ? std::optional<QVariantList>(schedule.toList())
                                                : std::nullopt);
    _applyButton->setEnabled(false);
    _revertButton->setEnabled(false);
    // An empty list counts like a missing one, so the proposal label shows.
    showProposals(!hasSchedule || schedule.toList().isEmpty());
    if (prefsAreUnlocked())
        checkboxAction(nullptr);
    // The baseline comes from the controls rather than the file, so a value the controls reshape,
    // such as frequency 7 shown as the first item, does not count as an edit.
    _changes.setRead(shownPreferences(), revision);
}

void TLPrefPaneController::showProposals(bool proposals)
{
    // The table's starting entries are only offered: they are saved when the user applies them, so Apply
    // is there for them, while closing the window untouched leaves them unsaved.
    _showsProposals = proposals;
    // The label outlet may be absent; then only the flag and Apply change.
    if (_proposalLabel)
        _proposalLabel->setVisible(proposals);
    // With the padlock closed Apply stays off even for a proposal.
    if (proposals && prefsAreUnlocked())
        _applyButton->setEnabled(true);
}

QVariantMap TLPrefPaneController::shownPreferences() const
{
    // Booleans go out as 0 or 1 and the popup as its index; network administration is always
    // written as 0.
    return {{TLScheduleKeys::checkUpdates, qint64(_checkUpdateAtStartup->isChecked())},
            {TLScheduleKeys::checkUpdatesFrequency, qint64(_popUpUpdate->currentIndex())},
            {TLScheduleKeys::showInMenuBar, qint64(_menuCheck->isChecked())},
            {TLScheduleKeys::enableNetworkAdministration, qint64(0)},
            {TLScheduleKeys::prefsVersion, prefsVersion},
            {TLScheduleKeys::scheduleArray, _configurator->scheduleArray()}};
}

bool TLPrefPaneController::hasUnappliedChanges() const
{
    return _changes.differsFrom(shownPreferences());
}

bool TLPrefPaneController::savePrefs()
{
    const QVariantMap preferences = shownPreferences();
    // preferences() reports the shown values from here on, even when the save is then cancelled or
    // refused.
    _preferences = preferences;

    // Someone else saved since the window read the file: their schedule is not overwritten unasked.
    if (_changes.fileChangedSinceRead(OSKPaths::resolve(OSKPaths::preferencesFile))) {
        switch (TLUnappliedChanges::askAboutOutsideChange(
            _tlPrefPaneWindow, [this](const QString &key) { return localized(key); })) {
        case TLUnappliedChanges::OutsideChangeAnswer::Reload:
            // Reload drops the edits for the file's current contents and reports no save, so
            // shouldUnselect keeps the window open.
            getPrefs();
            return false;
        case TLUnappliedChanges::OutsideChangeAnswer::Cancel:
            return false;
        case TLUnappliedChanges::OutsideChangeAnswer::Overwrite:
            break;
        }
    }
    // Reachability is checked before the limits, so a missing daemon is reported as missing rather
    // than as bad settings.
    if (!TLCommunicationCenter::sharedInstance().pingDaemon()) {
        showSaveRefused(localized(QStringLiteral("Demon injoignable")));
        return false;
    }
    // The daemon makes the same check and would refuse without a reason the pane could show.
    if (const std::optional<QString> refusal = TLPreferencesCheck::refusal(preferences)) {
        showSaveRefused(
            localized(QStringLiteral("Reglages hors limites")).replace(QStringLiteral("%@"), *refusal));
        return false;
    }
    if (!sendToDaemon(preferences)) {
        // The daemon is there but would not take the settings (it decides who may save): the edits
        // stay in the pane, still unsaved, and the user learns why nothing changed.
        showSaveRefused(localized(QStringLiteral("Enregistrement refuse")));
        return false;
    }
    // Rereading the file sets a new baseline and turns Apply and Revert off.
    getPrefs();
    return true;
}

bool TLPrefPaneController::sendToDaemon(const QVariantMap &preferences)
{
    // The whole dictionary rides in the notification, tagged for the daemon.
    const OSKNotification notification(TLNotificationNames::daemonMustReloadPrefs,
                                       TLNotificationNames::daemonTag, preferences);
    // The daemon asks polkit itself; from the settings window a person is there to authenticate when
    // the padlock's authorization has lapsed.
    return TLCommunicationCenter::sharedInstance().postNotificationToDaemon(
        notification, TLCommunicationCenter::Interaction::Allowed);
}

void TLPrefPaneController::showSaveRefused(const QString &message)
{
    // The signal goes out even when no alert is shown, so a hidden pane still reports the refusal.
    Q_EMIT saveRefused(message);
    if (!_mainView->isVisible())
        return;
    QMessageBox box(QMessageBox::Warning, localized(QStringLiteral("Enregistrement impossible")), message,
                    QMessageBox::NoButton, _tlPrefPaneWindow);
    box.setObjectName(QStringLiteral("saveRefusedAlert"));
    // The object names let the alert and its button be found by name.
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole)
        ->setObjectName(QStringLiteral("saveRefusedOK"));
    box.setWindowModality(Qt::WindowModal);
    // Window-modal over the pane's window; exec returns when OK is pressed.
    box.exec();
}

// ---- Actions ----

void TLPrefPaneController::applyNow(QObject *)
{
    // The result is not needed here: a failed save has already told the user why.
    savePrefs();
}

void TLPrefPaneController::revert(QObject *)
{
    // Reloading the file drops every unapplied edit and sets a new baseline.
    getPrefs();
}

void TLPrefPaneController::checkboxAction(QObject *sender)
{
    // A null sender only syncs the popup with the startup box; a click also marks the pane as
    // needing a save.
    _popUpUpdate->setEnabled(_checkUpdateAtStartup->isChecked());
    if (sender)
        setNeedsSave(sender);
}

// Each of these slots passes sender(), the widget that fired, so the action sees a user action.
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

void TLPrefPaneController::checkUpdates(QObject *sender)
{
    // A real sender makes this a user-started check that also reports a failure; a null sender
    // makes a quiet check.
    _updateCheck->checkUpdates(sender != nullptr, _tlPrefPaneWindow);
}

void TLPrefPaneController::about(QObject *)
{
    // The version text comes from the shared update checker.
    _theVersion->setText(
        QStringLiteral("version %1").arg(TLUpdateChecker::sharedInstance()->fullVersionString()));
    // The icon label may be missing from the sheet; when present it gets a 64 by 64 pixmap.
    if (auto *icon = _aboutSheet->findChild<QLabel *>(QStringLiteral("aboutIcon")))
        icon->setPixmap(TLProductIcon::icon().pixmap(64, 64));
    openSheet(_aboutSheet, _tlPrefPaneWindow);
}

void TLPrefPaneController::closeSheet(QObject *)
{
    // done() ends the exec loop in openSheet; a sheet that is not showing is left alone.
    if (_aboutSheet->isVisible())
        _aboutSheet->done(QDialog::Accepted);
}

void TLPrefPaneController::openSheet(QDialog *sheet, QWidget *parent)
{
    QWidget *owner = parent ? parent : QApplication::activeModalWidget();
    // Reparented only when the owner differs, keeping the sheet's other window flags and adding
    // Qt::Sheet.
    if (owner && sheet->parentWidget() != owner)
        sheet->setParent(owner, sheet->windowFlags() | Qt::Sheet);
    // With no owner at all the sheet blocks the whole application.
    sheet->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (owner) {
        // Hung from the top of the window, across its middle, as a sheet.
        sheet->adjustSize();
        const QRect frame = owner->geometry();
        // Centred at the owner's top edge: an owner 800 wide at x 100 and a sheet 400 wide put the
        // sheet at x 300.
        sheet->move(frame.x() + (frame.width() - sheet->width()) / 2, frame.y());
    }
    sheet->exec();
    // exec returns once done() or any other close ends it; the sheet is then hidden whatever
    // closed it.
    sheet->hide();
}

// ---- Status ----

void TLPrefPaneController::showStatus(QLabel *text, QLabel *light, bool running, const QString &runningKey,
                                      const QString &stoppedKey)
{
    text->setText(localized(running ? runningKey : stoppedKey));
    const QImage image = OSKImageExtensions::imageNamed(running ? availableImage : unavailableImage, _bundle);
    light->setPixmap(QPixmap::fromImage(image));
    // The property records which image is showing, so it can be read back without comparing
    // pixmaps.
    light->setProperty("statusImage", running ? availableImage : unavailableImage);
}

void TLPrefPaneController::checkProcesses()
{
    _poller->checkProcesses();
}

// ---- Locking ----

bool TLPrefPaneController::prefsAreUnlocked() const
{
    return _lock->prefsAreUnlocked();
}

bool TLPrefPaneController::unlockPrefs()
{
    return _lock->unlockPrefs();
}

void TLPrefPaneController::lockPrefs()
{
    _lock->lockPrefs();
}

void TLPrefPaneController::toggleAuth(QObject *)
{
    if (!prefsAreUnlocked()) {
        _lockDescLabel->setText(localized(QStringLiteral("Authentification en cours")));
        // repaint paints at once instead of at the next event-loop pass, so the text shows while
        // unlockPrefs runs.
        _lockDescLabel->repaint();
        if (unlockPrefs()) {
            prefsUnlocked();
        } else {
            prefsLocked();
            // Refused or dismissed: the line under the padlock says so rather than looking untouched.
            _lockDescLabel->setText(localized(QStringLiteral("Autorisation refusee")));
        }
        return;
    }
    lockPrefs();
    prefsLocked();
}

void TLPrefPaneController::prefsUnlocked()
{
    // Checkable so the checked state can show the open padlock.
    _authButton->setCheckable(true);
    _authButton->setChecked(true);
    _lockDescLabel->setText(localized(QStringLiteral("Cadenas ouvert")));
    _configurator->setLocked(false);
    for (QWidget *control :
         {static_cast<QWidget *>(_menuCheck), static_cast<QWidget *>(_checkUpdateAtStartup),
          static_cast<QWidget *>(_popUpUpdate)})
        control->setEnabled(true);
    // Network administration stays disabled and hidden even when unlocked.
    _networkAdminCheck->setEnabled(false);
    _networkAdminCheck->hide();
    // The null sender syncs the popup without marking anything for saving.
    checkboxAction(nullptr);
    // A proposal is only saved by Apply, so Apply comes back on with the padlock.
    if (_showsProposals)
        _applyButton->setEnabled(true);
}

void TLPrefPaneController::prefsLocked()
{
    _authButton->setCheckable(true);
    _authButton->setChecked(false);
    _lockDescLabel->setText(localized(QStringLiteral("Cadenas ferme")));
    // Apply and Revert go off with the padlock; edits still in the controls wait until it is
    // opened again.
    _applyButton->setEnabled(false);
    _revertButton->setEnabled(false);
    _configurator->setLocked(true);
    for (QWidget *control :
         {static_cast<QWidget *>(_menuCheck), static_cast<QWidget *>(_checkUpdateAtStartup),
          static_cast<QWidget *>(_popUpUpdate), static_cast<QWidget *>(_networkAdminCheck)})
        control->setEnabled(false);
}
