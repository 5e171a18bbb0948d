#include "TLDaemonController.h"

#include "TLSchedule.h"
#include "TLScheduleBuilder.h"
#include "TLScheduleEnvironment.h"
#include "TLUninstallPlan.h"
#include "foundation/TLScheduleKeys.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPlainFile.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/TLNotificationNames.h"
#include "foundation/TLPreferencesCheck.h"
#include "ipc/TLAdminProtocol.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLNotificationCenter.h"
#include "plugins/TLDaemonPlugIn.h"
#include "plugins/TLPlugInLoader.h"
#include "system/OSKLog.h"
#include "system/OSKPeerText.h"
#include "system/OSKPowerManager.h"
#include "system/backends/OSKPolkitAuthority.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace {

// The version stamp written with the defaults: the application's bundle version.
constexpr qint64 prefsVersion = TARNOLY_BUNDLE_VERSION;

// An occurrence as the requests about it name it: its date and its plug-in's loaded path.
QString requestName(const QDateTime &date, const QString &plugInPath)
{
    return QString::number(date.toMSecsSinceEpoch()) + u'|' + plugInPath;
}

QVariantMap defaultPreferences()
{
    return {
        {TLScheduleKeys::checkUpdates, qint64(1)},
        {TLScheduleKeys::checkUpdatesFrequency, qint64(0)},
        {TLScheduleKeys::showInMenuBar, qint64(1)},
        {TLScheduleKeys::enableNetworkAdministration, qint64(0)},
        {TLScheduleKeys::prefsVersion, prefsVersion},
    };
}

// Root writes the preferences in a folder users cannot write to in an installed system; a link there all
// the same is refused, and said.
void writePreferencesFile(const QVariantMap &prefs, const QString &path,
                          const OSKPropertyList::WriteOptions &options)
{
    const auto written = OSKPropertyList::writeFile(prefs, path, options);
    if (!written && written.error() == OSKPropertyList::WriteFailure::Refused)
        OSKLog("%@", OSKPlainFile::refusalMessage(path));
}

} // namespace

TLDaemonController::TLDaemonController(QObject *parent)
    : TLDaemonController(TLScheduleEnvironment::system(), parent)
{}

TLDaemonController::TLDaemonController(TLScheduleEnvironment &environment, QObject *parent)
    : QObject(parent)
    , _environment(environment)
    , _authority(std::make_unique<OSKPolkitAuthority>())
    , _policy(_authority.get(), [this](const OSKNotification &notification, qint64 uid) {
        return isInSessionOf(notification, uid);
    })
{
    OSKPowerManager::initialize();

    _timerAction.setSingleShot(true);
    _timerAction.setTimerType(Qt::PreciseTimer);
    connect(&_timerAction, &QTimer::timeout, this, &TLDaemonController::gonnaAct);
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, &TLDaemonController::getPrefs);
    connect(&_unreadableWatcher, &QFileSystemWatcher::fileChanged, this,
            &TLDaemonController::unreadablePreferencesChanged);
    connect(&_unreadableWatcher, &QFileSystemWatcher::directoryChanged, this,
            &TLDaemonController::unreadablePreferencesChanged);

    // The count of refusals held back from the log is written even when they stop.
    auto *refusalCounts = new QTimer(this);
    connect(refusalCounts, &QTimer::timeout, this, [this] {
        _policy.logHeldRefusals();
        _saveRefusals.logHeldCounts();
    });
    refusalCounts->start(OSKPeerLog::windowMs);

    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(this);
    center.setNotificationAuthorizer([this](const OSKNotification &notification,
                                            const OSKPeerCredentials &peer, bool interactive,
                                            const std::function<void(bool)> &allow) {
        // Who may ask is settled first, so that only an authorized save is checked and its refusal logged.
        _policy.authorizePost(notification, peer, interactive,
                              [this, notification, peer, allow](bool authorized) {
                                  allow(authorized && mayDeliver(notification, peer));
                              });
    });
    center.createServerConnection();

    TLNotificationCenter &notifications = TLNotificationCenter::defaultCenter();
    const QString tag = TLNotificationNames::daemonTag;
    notifications.addObserver(
        this, [this](const OSKNotification &n) { receivePrefs(n); },
        TLNotificationNames::daemonMustReloadPrefs, tag);
    notifications.addObserver(
        this, [this](const OSKNotification &n) { userAgentAsksToRemoveSchedule(n); },
        TLNotificationNames::daemonMustRemoveEvent, tag);
    notifications.addObserver(
        this, [this](const OSKNotification &n) { userAgentAsksToAct(n); },
        TLNotificationNames::daemonMustActEvent, tag);

    loadModules();
    // Only this process writes the preferences, and it has not yet: whatever temporary file lies beside
    // them was left by a write that a crash or a power cut interrupted.
    OSKPropertyList::removeStaleTemporaryFiles(preferencesPath());
    getPrefs();
}

TLDaemonController::~TLDaemonController()
{
    // The center outlives us; it must not call into a destroyed policy.
    TLCommunicationCenter::sharedInstance().setNotificationAuthorizer({});
}

QString TLDaemonController::preferencesPath() const
{
    return OSKPaths::resolve(OSKPaths::preferencesFile);
}

void TLDaemonController::loadModules()
{
    _pluginTypes.clear();
    const std::vector<TLPlugInLoader::LoadedPlugIn> plugIns =
        TLPlugInLoader::loadPlugInsInFolder(OSKPaths::resolve(OSKPaths::plugInsFolder), TLPlugInSide::Daemon);
    for (const TLPlugInLoader::LoadedPlugIn &plugIn : plugIns)
        if (!_pluginTypes.contains(plugIn.identifier))
            _pluginTypes.insert(plugIn.identifier,
                                {plugIn.bundle->bundlePath(), plugIn.bundle, plugIn.pluginClass});
    OSKLog("%d plug-ins charges", int(_pluginTypes.size()));
}

void TLDaemonController::getPrefs()
{
    _completePrefs.reset();
    _eventsArray.clear();
    _timerAction.stop();
    _retryTimer.stop();

    // A link (or a pipe) in the file's place is never read through, moved aside or written over: it is
    // reported and retried like a file that cannot be read this time. A folder gets the unreadable line.
    const QString path = preferencesPath();
    const QFileInfo place(path);
    if (OSKPlainFile::isRefusedPlace(path) && (place.isSymLink() || !place.isDir())) {
        logRetry(OSKPlainFile::refusalMessage(path));
        retryGetPrefs(false);
        return;
    }

    OSKPropertyList::ReadResult<QVariantMap> prefs = OSKPropertyList::readDictionaryFile(path);
    if (prefs) {
        _lastRetryLine.clear();
        _unreadableRetries = 0;
        if (const QStringList watched = _unreadableWatcher.files() + _unreadableWatcher.directories();
            !watched.isEmpty())
            _unreadableWatcher.removePaths(watched);
        _completePrefs = std::move(*prefs);
        applyScheduleArray();
        TLCommunicationCenter::sharedInstance().postNotificationToAgentOfUser(
            OSKNotification(TLNotificationNames::userAgentMustLoadPrefs, TLNotificationNames::userAgentTag),
            _environment.consoleUser());
        return;
    }

    switch (prefs.error()) {
    case OSKPropertyList::ReadFailure::Malformed:
        // The user's schedule is in there: it is kept for whoever can mend it, and the defaults take over.
        if (!setUnreadablePreferencesAside()) {
            retryGetPrefs(true);
            return;
        }
        [[fallthrough]];
    case OSKPropertyList::ReadFailure::Absent:
        logRetry(QStringLiteral("No preferences. Creating defaults..."));
        QDir().mkpath(QFileInfo(preferencesPath()).absolutePath());
        // A failed write is found by the read that follows; a link in the file's place is logged.
        writePreferencesFile(defaultPreferences(), preferencesPath(), {false, preferencesMode});
        break;
    case OSKPropertyList::ReadFailure::Unreadable:
        // Never written over: a file that could not be read this time may read the next, and a folder in
        // its place cannot be replaced by a file anyway.
        logRetry(OSKFormat("Preferences illisibles, nouvel essai : %@", {preferencesPath()}));
        retryGetPrefs(true);
        return;
    }
    retryGetPrefs(false);
}

void TLDaemonController::retryGetPrefs(bool unreadable)
{
    // A file too large or closed to root reads no better a tenth of a second later, and reading it ten
    // times a second costs a good part of a core: each such read waits twice as long as the one before.
    // A save or a reload still reads at once.
    _unreadableRetries = unreadable ? qMin(_unreadableRetries + 1, 16) : 0;
    if (unreadable) {
        const QString path = preferencesPath();
        for (const QString &place : {path, QFileInfo(path).absolutePath()})
            if (QFileInfo::exists(place) && !_unreadableWatcher.files().contains(place) &&
                !_unreadableWatcher.directories().contains(place))
                _unreadableWatcher.addPath(place);
    }
    const qint64 delay = unreadable ? qint64(defaultsRetryMs) << (_unreadableRetries - 1) : defaultsRetryMs;
    _retryTimer.start(int(qMin(delay, qint64(unreadableRetryMaximumMs))));
}

bool TLDaemonController::setUnreadablePreferencesAside()
{
    const QString path = preferencesPath();
    const QString stamp = _environment.now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        logRetry(OSKFormat("Preferences illisibles, impossible de les mettre de cote : %@ (errno: %d)",
                           {path, errno}));
        return false;
    }
    OSKLog("Preferences illisibles mises de cote : %@", aside);
    return true;
}

void TLDaemonController::logRetry(const QString &line)
{
    // Retried ten times a second for as long as the cause lasts: said once, then once a minute.
    if (line == _lastRetryLine && _lastRetryLog.isValid() && _lastRetryLog.elapsed() < retryLogIntervalMs)
        return;
    _lastRetryLine = line;
    _lastRetryLog.start();
    OSKLogMessage(line);
}

void TLDaemonController::receivePrefs(const OSKNotification &notification)
{
    const std::optional<QVariantMap> prefs = notification.userInfo();
    if (!prefs)
        return;
    QDir().mkpath(QFileInfo(preferencesPath()).absolutePath());
    // A failed write is found by the reload that follows.
    writePreferencesFile(*prefs, preferencesPath(), {true, preferencesMode});
    QTimer::singleShot(receivedPrefsReloadMs, this, &TLDaemonController::getPrefs);
}

void TLDaemonController::unreadablePreferencesChanged()
{
    // Replaced, mended or removed: worth a read soon, and the waits start again from the shortest.
    if (_unreadableRetries == 0)
        return;
    _unreadableRetries = 0;
    _retryTimer.start(defaultsRetryMs);
}

bool TLDaemonController::mayDeliver(const OSKNotification &notification, const OSKPeerCredentials &peer)
{
    if (notification.name() != TLNotificationNames::daemonMustReloadPrefs)
        return true;
    const std::optional<QVariantMap> prefs = notification.userInfo();
    if (!prefs)
        return true;
    // Checked before anything is written, so that a refused save leaves the file as it was.
    const std::optional<QString> refusal = TLPreferencesCheck::refusal(*prefs);
    if (refusal)
        _saveRefusals.log(peer.uid, "Preferences refusees, rien n'est ecrit (uid: %lld) : %@", peer.uid,
                          *refusal);
    return !refusal;
}

std::optional<QString> TLDaemonController::refusalOfEntries(const QVariantList &entries,
                                                            const OSKPeerCredentials &peer)
{
    std::optional<QString> refusal =
        TLPreferencesCheck::refusal(QVariantMap{{TLScheduleKeys::scheduleArray, entries}});
    if (refusal)
        _saveRefusals.log(peer.uid, "Preferences refusees, rien n'est ecrit (uid: %lld) : %@", peer.uid,
                          *refusal);
    return refusal;
}

std::optional<QVariantList> TLDaemonController::scheduleArray() const
{
    if (!_completePrefs || !_completePrefs->contains(TLScheduleKeys::scheduleArray))
        return std::nullopt;
    return _completePrefs->value(TLScheduleKeys::scheduleArray).toList();
}

void TLDaemonController::setScheduleArray(const QVariantList &entries)
{
    // Until a read succeeds the file holds the defaults at best: a schedule written without them would
    // be read back as the whole preferences, and the defaults would never come back.
    QVariantMap prefs = _completePrefs.value_or(defaultPreferences());
    prefs.insert(TLScheduleKeys::scheduleArray, entries);
    _completePrefs = prefs;
    QDir().mkpath(QFileInfo(preferencesPath()).absolutePath());
    // Atomically, as for received preferences: a crash mid-write must not leave a corrupt file. The
    // protocol gives the caller no answer to carry a failure.
    writePreferencesFile(prefs, preferencesPath(), {true, preferencesMode});
}

void TLDaemonController::reloadScheduleArray()
{
    applyScheduleArray();
}

QStringList TLDaemonController::availablePlugIns() const
{
    return _pluginTypes.keys();
}

void TLDaemonController::stopUserSidePrograms() const
{
    // By program, never by name: anyone can call a process "Tarnoly", and killall would kill it as root.
    const QList<TLUninstallPlan::RunningProcess> running = TLUninstallPlan::processesRunning(
        TLUninstallPlan::probeProcesses(), TLUninstallPlan::userSideExecutables());
    for (const TLUninstallPlan::RunningProcess &process : running)
        TLUninstallPlan::stopProcess(process.pid, process.executable);
}

void TLDaemonController::uninstall()
{
    stopUserSidePrograms();
    const TLUninstallPlan plan = TLUninstallPlan::forFacts(TLUninstallPlan::probe());
    switch (plan.method) {
    case TLUninstallPlan::Method::DeleteApplication:
        QDir(OSKPaths::resolve(OSKPaths::applicationBundle)).removeRecursively();
        break;
    case TLUninstallPlan::Method::RunCommand:
        if (const int status = QProcess::execute(plan.program, plan.arguments); status != 0)
            OSKLog("Removal of the package could not be started: %@ (%d)", plan.program, status);
        break;
    case TLUninstallPlan::Method::StartDetachedCommand:
        if (!QProcess::startDetached(plan.program, plan.arguments))
            OSKLog("Removal of the package could not be started: %@", plan.program);
        break;
    case TLUninstallPlan::Method::LeaveInPlace:
        OSKLog("The package manager is missing: %@ is left in place",
               OSKPaths::resolve(OSKPaths::applicationBundle));
        break;
    }
    std::_Exit(0);
}

void TLDaemonController::authorize(const OSKFrameCodec::Request &request, const OSKPeerCredentials &peer,
                                   const Decide &decide)
{
    _policy.authorizeInvoke(request.operation, peer, request.interactive, [decide](bool allowed) {
        decide(allowed ? Verdict()
                       : Verdict(tl::unexpected(OSKCallError{OSKConnectionError::RemoteError,
                                                             QStringLiteral("not authorized")})));
    });
}

tl::expected<QVariant, OSKCallError> TLDaemonController::invokeOperation(const QString &operation,
                                                                         const QVariantList &arguments,
                                                                         const OSKPeerCredentials &peer)
{
    if (operation == TLAdminProtocol::versionOperation)
        return QVariant(version());
    if (operation == TLAdminProtocol::scheduleArrayOperation) {
        const std::optional<QVariantList> entries = scheduleArray();
        return entries ? QVariant(*entries) : QVariant();
    }
    if (operation == TLAdminProtocol::setScheduleArrayOperation) {
        if (arguments.size() != 1 || arguments.first().typeId() != QMetaType::QVariantList)
            return tl::unexpected(
                OSKCallError{OSKConnectionError::RemoteError, QStringLiteral("an array is expected")});
        if (const std::optional<QString> refusal = refusalOfEntries(arguments.first().toList(), peer))
            return tl::unexpected(OSKCallError{OSKConnectionError::RemoteError, *refusal});
        setScheduleArray(arguments.first().toList());
        return QVariant();
    }
    if (operation == TLAdminProtocol::reloadScheduleArrayOperation) {
        reloadScheduleArray();
        return QVariant();
    }
    if (operation == TLAdminProtocol::availablePlugInsOperation)
        return QVariant(availablePlugIns());
    if (operation == TLAdminProtocol::getPlugInOperation)
        return QVariant();
    if (operation == TLAdminProtocol::uninstallOperation)
        uninstall();
    return TLCommunicationProtocol::invokeOperation(operation, arguments, peer);
}

void TLDaemonController::applyScheduleArray()
{
    // A tick is pending exactly while occurrences are listed: one left from the old list would reload
    // the preferences once the new list turns out empty.
    _timerAction.stop();
    _eventsArray.clear();
    forgetExpiredRetirements();
    const QVariantList entries =
        _completePrefs ? _completePrefs->value(TLScheduleKeys::scheduleArray).toList() : QVariantList();
    TLScheduleBuilder::Result result = TLScheduleBuilder::build(
        entries, _pluginTypes, TLScheduleBuilder::referenceDate(_environment.now()), _environment,
        [this](const TLSchedule &schedule) { return isRetired(schedule); });
    for (std::unique_ptr<TLSchedule> &schedule : result.events)
        _eventsArray.push_back(std::move(schedule));
    _miniNbrOfEvents = result.keptEntries;
    if (result.cutShort) {
        // Entries that never yield an occurrence must not make every removal rebuild the list.
        _miniNbrOfEvents = result.productiveEntries;
        OSKLog("Expansion arretee apres %d jours : %d evenements pour %d entrees", result.days,
               int(_eventsArray.size()), int(result.keptEntries));
    }

    setPowerEventDates();

    if (_eventsArray.empty()) {
        OSKLog("No scheduled event");
        return;
    }
    armTick();
    logNextEvent();
}

void TLDaemonController::setPowerEventDates()
{
    // The old events out and the new ones in with one change to the platform's table: event by event, a
    // thousand entries would hold the main loop for minutes, and the alarm would go without a date
    // between the removal and the new events.
    QList<OSKPowerManager::AutoEvent> events;
    for (const std::shared_ptr<TLSchedule> &schedule : _eventsArray)
        schedule->appendPowerEvents(events);
    (void)OSKPowerManager::replaceAutoEventDates(events);
}

void TLDaemonController::armTick()
{
    // On the beat of whole seconds, slightly ahead of each: an occurrence on a whole minute is then due
    // within the few milliseconds before its date, whatever the phase the daemon started at, and its
    // warning window opens on the same beat. One tick per beat, even if a timer fires a little early.
    const qint64 now = _environment.now().toMSecsSinceEpoch();
    qint64 beat = now - now % tickIntervalMs + tickIntervalMs - tickLeadMs;
    if (beat <= now)
        beat += tickIntervalMs;
    if (beat <= _lastBeat)
        beat = _lastBeat + tickIntervalMs;
    _lastBeat = beat;
    _timerAction.start(int(beat - now));
}

void TLDaemonController::logNextEvent() const
{
    if (_eventsArray.empty())
        return;
    const TLSchedule &first = *_eventsArray.front();
    OSKLog("Next event: %@ - s:%d - w:%d", first.actionDescription(), first.needsStartup() ? 1 : 0,
           first.needsWakeUp() ? 1 : 0);
}

void TLDaemonController::gonnaAct()
{
    // Waiting for the agent runs nested event loops, in which a rebuilt list can arm a tick of its own.
    if (_ticking)
        return;
    // A tick inside another call's wait (the agent told to reload, say) would ping that same agent
    // under the lock the waiting call holds: it comes back once that call has its answer.
    if (TLCommunicationCenter::sharedInstance().isAwaitingReply()) {
        armTick();
        return;
    }
    _timerAction.stop();
    if (_eventsArray.empty()) {
        getPrefs();
        return;
    }
    if (firedTooLate()) {
        armTick();
        return;
    }
    _ticking = true;
    const QSet<QString> dueAtStart = occurrencesDue();
    for (std::size_t index = 0; index < _eventsArray.size();)
        index = examine(index, dueAtStart);
    _ticking = false;
    if (!_eventsArray.empty())
        armTick();
}

QDateTime TLDaemonController::currentBeat() const
{
    // The beat this tick was armed for while it runs within that second; otherwise (a tick run by hand,
    // or one held for a second or more) the tick has no beat but now.
    QDateTime now = _environment.now();
    const qint64 late = now.toMSecsSinceEpoch() - _lastBeat;
    if (late < 0 || late >= tickIntervalMs)
        return now;
    return now.addMSecs(-late);
}

bool TLDaemonController::firedTooLate() const
{
    // An occurrence is due from the second before its date on. A tick that the machine held past its beat
    // can find due an occurrence that was a whole second away at the beat, and would act nearly a second
    // early: it leaves its work to the next beat, which falls just ahead of that date.
    const QDateTime now = _environment.now();
    const qint64 late = now.toMSecsSinceEpoch() - _lastBeat;
    if (late <= 0 || late >= tickIntervalMs)
        return false;
    for (const std::shared_ptr<TLSchedule> &schedule : _eventsArray) {
        const qint64 fromBeat = schedule->calendarDate().toMSecsSinceEpoch() - _lastBeat;
        if (fromBeat >= qint64(2) * tickIntervalMs)
            break; // sorted: nothing further on is due
        if (fromBeat >= tickIntervalMs && schedule->canAct())
            return true;
    }
    return false;
}

QSet<QString> TLDaemonController::occurrencesDue() const
{
    // Waiting for an absent agent takes the first due occurrence to its time-out, and with it every other
    // occurrence of that minute: those due when the tick began act all the same, in list order. Named by
    // occurrence rather than held: a list rebuilt meanwhile holds fresh records of the same occurrences.
    QSet<QString> due;
    for (const std::shared_ptr<TLSchedule> &schedule : _eventsArray)
        if (schedule->canAct())
            due.insert(occurrenceKey(*schedule));
    return due;
}

std::size_t TLDaemonController::examine(std::size_t index, const QSet<QString> &dueAtStart)
{
    // Held while it warns and acts: a reload served meanwhile may replace the whole list, which is then
    // walked from its start, as every record of it has yet to be examined.
    const std::shared_ptr<TLSchedule> schedule = _eventsArray.at(index);
    const auto listed = [&] {
        return std::find(_eventsArray.begin(), _eventsArray.end(), schedule);
    };
    if (schedule->canAnticipate()) {
        schedule->anticipateNow();
        rememberSessionRequests(*schedule);
        if (listed() == _eventsArray.end())
            return 0;
    }
    const bool wasDue = !dueAtStart.isEmpty() && dueAtStart.contains(occurrenceKey(*schedule));
    const bool due = wasDue || schedule->canAct();
    if (due) {
        // Before acting: a list rebuilt while it waits for the agent must not hold it again.
        retire(*schedule);
        schedule->actNow(wasDue, currentBeat());
        rememberSessionRequests(*schedule);
    }
    if (!due && !schedule->isTimedOut())
        return index + 1;
    const auto found = listed();
    if (found == _eventsArray.end())
        return 0;
    const std::size_t at = std::size_t(found - _eventsArray.begin());
    removeScheduleAtIndex(qint32(at));
    // The records after it moved up by one, or a rebuild triggered by the removal put a new list in
    // place: either way the walk goes on from the same index.
    return at <= index ? index : index + 1;
}

void TLDaemonController::removeScheduleAtIndex(qint32 index)
{
    if (index < 0 || index >= qint32(_eventsArray.size()))
        return;
    const std::shared_ptr<TLSchedule> schedule = _eventsArray.at(std::size_t(index));
    OSKLog("Removing event %@", schedule->actionDescription());
    retire(*schedule);
    _eventsArray.erase(_eventsArray.begin() + index);
    if (qint32(_eventsArray.size()) < _miniNbrOfEvents)
        getPrefs();
    else
        logNextEvent();
}

void TLDaemonController::userAgentAsksToRemoveSchedule(const OSKNotification &notification)
{
    const QVariantMap info = notification.userInfo().value_or(QVariantMap());
    const QDateTime date = info.value(TLNotificationNames::scheduleDateKey).toDateTime();
    const QString path = info.value(TLNotificationNames::scheduleBundlePathKey).toString();
    for (std::size_t i = 0; i < _eventsArray.size(); ++i) {
        const TLSchedule &schedule = *_eventsArray.at(i);
        if (date.isValid() && schedule.calendarDate() == date && schedule.actionBundlePath() == path) {
            removeScheduleAtIndex(qint32(i));
            break;
        }
    }
    // Dates travel in UTC; the line reads in local time, as the "Removing event" line before it.
    OSKLog("Removed event %@",
           date.isValid() ? TLSchedule::formatDate(date.toLocalTime()) : QStringLiteral("(null)"));
}

std::optional<QString> TLDaemonController::loadedPlugInPath(const QString &path) const
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    for (const TLLoadedPlugIn &loaded : _pluginTypes)
        if (QFileInfo(loaded.path).canonicalFilePath() == canonical)
            return loaded.path;
    return std::nullopt;
}

std::optional<QString> TLDaemonController::requestedOccurrence(const OSKNotification &notification) const
{
    const QVariantMap info = notification.userInfo().value_or(QVariantMap());
    const QDateTime date = info.value(TLNotificationNames::scheduleDateKey).toDateTime();
    const std::optional<QString> path =
        loadedPlugInPath(info.value(TLNotificationNames::scheduleBundlePathKey).toString());
    if (!date.isValid() || !path)
        return std::nullopt;
    return requestName(date, *path);
}

void TLDaemonController::rememberSessionRequests(const TLSchedule &schedule)
{
    _sessionRequests.remember(requestName(schedule.calendarDate(), schedule.actionBundlePath()),
                              schedule.calendarDate(), schedule.warnedUser(), schedule.askedToActUser(),
                              _environment.now());
}

bool TLDaemonController::isInSessionOf(const OSKNotification &notification, qint64 uid)
{
    const std::optional<QString> occurrence = requestedOccurrence(notification);
    if (!occurrence)
        return false;
    if (notification.name() == TLNotificationNames::daemonMustRemoveEvent)
        return _sessionRequests.wasWarned(*occurrence, uid, _environment.now());
    if (notification.name() == TLNotificationNames::daemonMustActEvent)
        return _sessionRequests.wasAskedToAct(*occurrence, uid, _environment.now());
    return false;
}

void TLDaemonController::userAgentAsksToAct(const OSKNotification &notification)
{
    OSKLog("Action dans le demon demandee par le user agent");
    // Each action asked of an agent is handed back once at most.
    if (const std::optional<QString> occurrence = requestedOccurrence(notification))
        _sessionRequests.forgetActRequest(*occurrence);
    QVariantMap info = notification.userInfo().value_or(QVariantMap());
    const QString path = info.value(TLNotificationNames::scheduleBundlePathKey).toString();
    // Root loads code only from its own plug-ins folder: any other path is a request to run a stranger's.
    const std::optional<QString> loaded = loadedPlugInPath(path);
    if (!loaded) {
        OSKLog("Plug-in refuse, absent du dossier des plug-ins : %@", OSKPeerText(path));
        return;
    }
    // The thread opens the bundle the daemon loaded: what the caller's path names may change once checked.
    info.insert(TLNotificationNames::scheduleBundlePathKey, *loaded);
    std::thread(&TLDaemonController::threadUserAgentAsksToAct, info).detach();
}

void TLDaemonController::threadUserAgentAsksToAct(const QVariantMap &userInfo)
{
    const QString path = userInfo.value(TLNotificationNames::scheduleBundlePathKey).toString();
    OSKBundle *bundle = OSKBundle::bundleWithPath(path);
    std::unique_ptr<TLDaemonPlugIn> object = bundle ? TLPlugInLoader::daemonPlugIn(bundle, true) : nullptr;
    if (!object) {
        OSKLog("actInDaemon impossible - instance nulle %@", QFileInfo(path).fileName());
        return;
    }
    const QVariant parameters = userInfo.value(TLNotificationNames::scheduleParametersKey);
    if (parameters.typeId() == QMetaType::QVariantMap)
        object->setParameters(parameters.toMap());
    const QDateTime date = userInfo.value(TLNotificationNames::scheduleDateKey).toDateTime();
    if (date.isValid())
        object->setCalendarDate(date);
    object->actInDaemon();
}

QString TLDaemonController::occurrenceKey(const TLSchedule &schedule)
{
    return QString::number(schedule.calendarDate().toMSecsSinceEpoch()) + u'|' + schedule.actionBundlePath() +
           u'|' + QString::fromLatin1(schedule.entryDigest());
}

void TLDaemonController::retire(const TLSchedule &schedule)
{
    // Past this moment the occurrence is timed out and cannot be made again anyway.
    const QDateTime until = schedule.calendarDate().addSecs(-qint64(schedule.timeOut()) + 1);
    _retired.insert(occurrenceKey(schedule), until);
}

bool TLDaemonController::isRetired(const TLSchedule &schedule) const
{
    // Most rebuilds retire nothing: spare them a key per record.
    return !_retired.isEmpty() && _retired.contains(occurrenceKey(schedule));
}

void TLDaemonController::forgetExpiredRetirements()
{
    const QDateTime now = _environment.now();
    for (auto it = _retired.begin(); it != _retired.end();)
        it = it.value() < now ? _retired.erase(it) : std::next(it);
}
