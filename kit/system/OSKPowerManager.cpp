#include "system/OSKPowerManager.h"

#include "foundation/OSKNotificationCenter.h"
#include "foundation/OSKPaths.h"
#include "foundation/TLNotificationNames.h"
#include "system/OSKKeyManager.h"
#include "system/OSKLog.h"
#include "system/OSKStringExtensions.h"
#include "system/backends/OSKLogindPowerAnnouncementSource.h"
#include "system/backends/OSKLogindSleepService.h"
#include "system/backends/OSKRtcPowerController.h"
#include "system/backends/OSKRtcPowerEventScheduler.h"
#include "system/backends/OSKSignalPipe.h"

#include <QLoggingCategory>
#include <QProcess>

#include <csignal>
#include <cstring>

Q_LOGGING_CATEGORY(lcPowerManager, "tarnoly.system.power", QtWarningMsg)

namespace {

// rtcwake returns at once with "-m no"; one that hangs must not hold the daemon's main thread for good.
constexpr int fallbackToolTimeoutMs = 60000;

bool isKnownKind(const QString &kind)
{
    return kind == OSKPowerManager::autoPowerKind || kind == OSKPowerManager::autoPowerPrivKind ||
           kind == OSKPowerManager::autoWakeKind || kind == OSKPowerManager::autoWakePrivKind;
}

// The platform's event type for a kind, which is named here without regard to case.
std::optional<QString> eventTypeForKind(const QString &kind)
{
    if (OSKStringExtensions::containsInsensitive(kind, OSKPowerManager::autoPowerKind))
        return OSKPowerEventScheduler::powerOnEventType;
    if (OSKStringExtensions::containsInsensitive(kind, OSKPowerManager::autoWakeKind))
        return OSKPowerEventScheduler::wakeEventType;
    return std::nullopt;
}

void post(const QString &name)
{
    OSKNotificationCenter::defaultCenter().postNotificationName(name);
}

} // namespace

OSKPowerManager::Backends OSKPowerManager::linuxBackends(const QDBusConnection &systemBus)
{
    std::unique_ptr<OSKWakeAlarmTimer> alarmTimer;
    // A staged root has a plain file for an RTC and must never set the real machine's alarm.
    if (OSKPaths::root().isEmpty()) {
        if (auto created = OSKWakeAlarmTimer::create())
            alarmTimer = std::move(*created);
        else
            qCDebug(lcPowerManager) << "no alarm timer, the RTC alone holds the wake:"
                                    << ::strerror(created.error());
    }
    Backends backends;
    backends.scheduler = std::make_unique<OSKRtcPowerEventScheduler>(std::move(alarmTimer));
    backends.sleepService = std::make_unique<OSKLogindSleepService>(systemBus);
    backends.announcements = std::make_unique<OSKLogindPowerAnnouncementSource>(systemBus);
    return backends;
}

void OSKPowerManager::initialize()
{
    sharedInstance();
}

OSKPowerManager *OSKPowerManager::sharedInstance()
{
    // Never deleted: it stays registered for announcements until the process ends.
    static OSKPowerManager *const instance = new OSKPowerManager(linuxBackends());
    return instance;
}

OSKPowerManager::OSKPowerManager(Backends backends, QObject *parent)
    : QObject(parent)
    , _backends(std::move(backends))
{
    if (_backends.announcements && !_backends.announcements->start([this](quint32 code, quintptr argument) {
            systemPowerHasChanged(code, argument);
        }))
        qCWarning(lcPowerManager) << "no power announcements: sleep and power-off will go unnoticed";

    _signalPipe = new OSKSignalPipe(this);
    connect(_signalPipe, &OSKSignalPipe::received, this, &OSKPowerManager::terminationSignalReceived);
    if (!_signalPipe->watch(SIGTERM))
        qCWarning(lcPowerManager) << "cannot catch SIGTERM";

    // A virtual keyboard made only when the first wake comes would lose that wake's key: listeners
    // need a moment to find a new input device.
    OSKKeyManager::eventDriver();
}

OSKPowerManager::~OSKPowerManager() = default;

void OSKPowerManager::systemPowerHasChanged(quint32 messageCode, quintptr messageArgument)
{
    switch (messageCode) {
    case systemWillPowerOffMessage:
        post(TLNotificationNames::systemWillPowerOff);
        Q_EMIT systemWillPowerOff();
        // Armed after the observers, which may have rescheduled, and before the system goes on.
        armAlarm();
        break;
    case systemWillSleepMessage:
        post(TLNotificationNames::systemWillSleep);
        Q_EMIT systemWillSleep();
        armAlarm();
        break;
    case systemHasPoweredOnMessage:
        OSKKeyManager::postAuxKey(wakeActivityKey);
        post(TLNotificationNames::systemDidWake);
        Q_EMIT systemDidWake();
        armAlarm();
        break;
    default:
        break;
    }
    if (_backends.announcements)
        _backends.announcements->allowPowerChange(messageArgument);
}

void OSKPowerManager::armAlarm()
{
    if (_backends.scheduler && !_backends.scheduler->armAlarm())
        qCWarning(lcPowerManager) << "the wake alarm could not be set";
}

bool OSKPowerManager::setAutoEvent(const QString &kind, const QDateTime &date)
{
    return setAutoEvents({{kind, date}}).value(0);
}

QList<bool> OSKPowerManager::setAutoEvents(const QList<AutoEvent> &events)
{
    return changeAutoEvents({}, events);
}

QList<bool> OSKPowerManager::replaceAutoEvents(const QList<AutoEvent> &events)
{
    return changeAutoEvents(
        [](const OSKScheduledPowerEvent &event) {
            return event.scheduledBy == scheduledBy &&
                   (event.eventType == OSKPowerEventScheduler::wakeEventType ||
                    event.eventType == OSKPowerEventScheduler::powerOnEventType);
        },
        events);
}

QList<bool> OSKPowerManager::changeAutoEvents(const OSKPowerEventMatcher &removed,
                                              const QList<AutoEvent> &events)
{
    QList<OSKScheduledPowerEvent> wanted;
    QList<qsizetype> wantedIndex;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const AutoEvent &event = events.at(i);
        if (!event.date.isValid() || !isKnownKind(event.kind))
            continue;
        wanted.append({scheduledBy, *eventTypeForKind(event.kind), event.date});
        wantedIndex.append(i);
    }
    QList<bool> scheduled(events.size(), false);
    if (wanted.isEmpty() && !removed)
        return scheduled;
    OSKScheduleResult result;
    if (_backends.scheduler)
        result = _backends.scheduler->replaceEvents(removed, wanted);
    result.kept.resize(wanted.size(), false);

    // The tool sets the RTC's one alarm to one date, so it runs once for the whole change, on the
    // daemon's main thread: for the events the table refused, and for the alarm when only the alarm
    // failed. A refused date already past is left out: the tool refuses it, and would otherwise set the
    // alarm to some other event and report that as this one's success.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<QDateTime> earliestRefused;
    for (qsizetype j = 0; j < wanted.size(); ++j) {
        const QDateTime &date = wanted.at(j).time;
        if (!result.kept.at(j) && date > now && (!earliestRefused || date < *earliestRefused))
            earliestRefused = date;
    }
    const bool alarmMissing = result.kept.contains(true) && !result.alarmSet;
    const bool toolSetAlarm = (earliestRefused || alarmMissing) && runFallbackTool(earliestRefused);
    if (alarmMissing && !toolSetAlarm)
        qCWarning(lcPowerManager) << "neither the RTC nor the fallback tool took the wake alarm; it is set"
                                     " again before the next sleep";

    for (qsizetype j = 0; j < wanted.size(); ++j) {
        const QDateTime &date = wanted.at(j).time;
        OSKLog("Trying Panther method...");
        if (result.kept.at(j)) {
            OSKLog("...OK: %@", QVariant(date));
            scheduled[wantedIndex.at(j)] = true;
            continue;
        }
        OSKLog("Trying pmset method...");
        if (date > now && toolSetAlarm) {
            OSKLog("...OK !");
            scheduled[wantedIndex.at(j)] = true;
        }
    }
    return scheduled;
}

bool OSKPowerManager::runFallbackTool(const std::optional<QDateTime> &date)
{
    // The tool sets the RTC's one alarm, replacing whatever it held: it is given the earliest event
    // ahead, or events scheduled later than an earlier one would cancel it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<QDateTime> target = date;
    const auto consider = [&](const QDateTime &time) {
        if (time > now && (!target || time < *target))
            target = time;
    };
    if (_backends.scheduler)
        for (const OSKScheduledPowerEvent &event : _backends.scheduler->scheduledEvents())
            consider(event.time);
    if (!target)
        return false;

    QProcess tool;
    tool.start(OSKPaths::resolve(OSKPaths::rtcwake),
               {QStringLiteral("-m"), QStringLiteral("no"), QStringLiteral("-t"),
                QString::number(target->toSecsSinceEpoch())});
    if (!tool.waitForStarted())
        return false;
    if (!tool.waitForFinished(fallbackToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

void OSKPowerManager::cancelAutoEvents(const QString &kind)
{
    const std::optional<QString> eventType = eventTypeForKind(kind);
    if (!eventType)
        return;
    (void)changeAutoEvents(
        [&](const OSKScheduledPowerEvent &event) {
            return event.scheduledBy == scheduledBy && event.eventType == *eventType;
        },
        {});
}

bool OSKPowerManager::sleepSystem()
{
    OSKLog("Mise en veille forcee.");
    const tl::expected<void, OSKSleepService::Failure> slept =
        _backends.sleepService ? _backends.sleepService->suspend()
                               : tl::unexpected(OSKSleepService::Failure::Unavailable);
    // Only a refusal is an error worth the log; a machine with no way to ask has nothing to report.
    if (!slept && slept.error() == OSKSleepService::Failure::Refused)
        OSKLog("Erreur lors de la mise en veille forcee");
    return slept.has_value();
}

void OSKPowerManager::terminationSignalReceived(int signalNumber)
{
    OSKLog("SIG %d recu.", signalNumber);
    if (signalNumber == SIGTERM)
        systemPowerHasChanged(systemWillPowerOffMessage, 0);
}

bool OSKPowerManager::setWakeDate(const QDateTime &date)
{
    return sharedInstance()->setAutoEvent(autoWakeKind, date);
}

bool OSKPowerManager::setStartupDate(const QDateTime &date)
{
    return sharedInstance()->setAutoEvent(autoPowerKind, date);
}

QList<bool> OSKPowerManager::setAutoEventDates(const QList<AutoEvent> &events)
{
    return sharedInstance()->setAutoEvents(events);
}

QList<bool> OSKPowerManager::replaceAutoEventDates(const QList<AutoEvent> &events)
{
    return sharedInstance()->replaceAutoEvents(events);
}

void OSKPowerManager::removeWakeDate()
{
    removeAutoEvents(autoWakeKind);
}

void OSKPowerManager::removeStartupDate()
{
    removeAutoEvents(autoPowerKind);
}

void OSKPowerManager::removeAutoEvents(const QString &kind)
{
    sharedInstance()->cancelAutoEvents(kind);
}

bool OSKPowerManager::forceSleep()
{
    return sharedInstance()->sleepSystem();
}

bool OSKPowerManager::autoEventsSupported()
{
    return OSKRtcPowerController().isPresent();
}

std::optional<QDateTime> OSKPowerManager::wakeDate()
{
    const std::optional<QVariantMap> properties = pmuProperties();
    const quint64 seconds = properties ? properties->value(OSKPowerController::autoWakeKey).toULongLong() : 0;
    if (seconds == 0)
        return std::nullopt;
    return QDateTime::currentDateTime().addSecs(qint64(seconds));
}

std::optional<QDateTime> OSKPowerManager::startupDate()
{
    const std::optional<QVariantMap> properties = pmuProperties();
    const qint64 seconds = properties ? properties->value(OSKPowerController::autoPowerKey).toLongLong() : 0;
    if (seconds == 0)
        return std::nullopt;
    return OSKRtcPowerController::dateFromLocalSecondsSince1904(seconds);
}

std::optional<QVariantMap> OSKPowerManager::pmuProperties()
{
    return OSKRtcPowerController().properties();
}
