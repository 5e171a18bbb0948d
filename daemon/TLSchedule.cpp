/*
 * Turns one schedule entry into a dated occurrence and carries it through warning and action.
 * create checks the entry, makes a fresh daemon-side plug-in object, hands it the bundle and
 * action parameters, and sets its calendar date; every later time test reads that date back from
 * the object. The seconds left until that date, by the environment's clock, decide canAnticipate
 * and canAct. anticipateNow and actNow go to the user agent first and record which console user it
 * answered for, and the action falls back to the daemon side.
 */
#include "TLSchedule.h"

#include "TLScheduleEnvironment.h"
#include "foundation/TLScheduleKeys.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/OSKValueReader.h"
#include "plugins/TLDaemonPlugIn.h"
#include "plugins/TLPlugInLoader.h"
#include "system/OSKDateExtensions.h"
#include "system/OSKLog.h"

#include <QCryptographicHash>
#include <QLocale>

#include <cmath>

namespace {

constexpr int agentProbePauseMs = 1000;

} // namespace

// The entry only needs one weekday that is non-zero here, while isActiveDay counts a day only when
// its value is exactly one.
bool TLSchedule::isSchedulable(const QVariantMap &parameters)
{
    if (!OSKValueReader::isNonZero(parameters.value(TLScheduleKeys::isEnabled)))
        return false;
    return std::any_of(TLScheduleKeys::daysFromMonday.cbegin(), TLScheduleKeys::daysFromMonday.cend(),
                       [&](const QString &key) { return OSKValueReader::isNonZero(parameters.value(key)); });
}

std::unique_ptr<TLSchedule> TLSchedule::create(const QVariantMap &parameters, const TLLoadedPlugIn &plugIn,
                                               const QDateTime &referenceDate,
                                               TLScheduleEnvironment &environment)
{
    if (!isSchedulable(parameters) || !plugIn.daemonClass)
        return nullptr;
    // One object per occurrence, of the class resolved when the plug-in was loaded; one that is no
    // TLDaemonPlugIn yields none.
    std::unique_ptr<TLDaemonPlugIn> object = TLPlugInLoader::create<TLDaemonPlugIn>(*plugIn.daemonClass);
    if (!object)
        return nullptr;
    object->setBundle(plugIn.bundle);
    // Action parameters of any type other than a map leave setParameters uncalled.
    const QVariant actionParameters = parameters.value(TLScheduleKeys::actionParameters);
    if (actionParameters.typeId() == QMetaType::QVariantMap)
        object->setParameters(actionParameters.toMap());

    std::unique_ptr<TLSchedule> schedule(new TLSchedule(std::move(object), parameters, environment));
    const QDateTime date = OSKDateExtensions::dateFromHour(
        OSKValueReader::intValue(parameters.value(TLScheduleKeys::actionHour)),
        OSKValueReader::intValue(parameters.value(TLScheduleKeys::actionMinute)), referenceDate);
    // The date must be set before the checks below, because calendarDate and interval read it back
    // from the object.
    schedule->_object->setCalendarDate(date);
    // Example: with a time-out of -300, an occurrence 200 s ago still yields a schedule, and one
    // 400 s ago yields none.
    if (!schedule->isActiveDay(date) || schedule->isTimedOut())
        return nullptr;
    return schedule;
}

TLSchedule::TLSchedule(std::unique_ptr<TLDaemonPlugIn> object, const QVariantMap &parameters,
                       TLScheduleEnvironment &environment)
    : _parameters(parameters)
    , _object(std::move(object))
    , _environment(environment)
{}

TLSchedule::~TLSchedule() = default;

QDateTime TLSchedule::calendarDate() const
{
    // With no date set on the object, the answer is an invalid QDateTime.
    return _object->calendarDate().value_or(QDateTime());
}

const QByteArray &TLSchedule::entryDigest() const
{
    // The hex form is never empty, so the digest of the serialized entry is computed once and then
    // served from the cache.
    if (_entryDigest.isEmpty())
        _entryDigest =
            QCryptographicHash::hash(OSKPropertyList::toData(_parameters), QCryptographicHash::Sha1).toHex();
    return _entryDigest;
}

QString TLSchedule::actionType() const
{
    return _object->pluginIdentifier();
}

OSKBundle *TLSchedule::actionBundle() const
{
    return _object->bundle();
}

QString TLSchedule::actionBundlePath() const
{
    OSKBundle *bundle = actionBundle();
    return bundle ? bundle->bundlePath() : QString();
}

qint32 TLSchedule::timeOut() const
{
    return _object->timeOut();
}

QString TLSchedule::formatDate(const QDateTime &date)
{
    const QLocale c = QLocale::c();
    // Example: an offset of -16200 s gives 270 minutes, which prints as "-0430".
    const int offset = date.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return c.toString(date, u"yyyy dddd dd MMMM 'a' HH:mm ") +
           QStringLiteral("%1%2%3")
               .arg(QChar(offset < 0 ? u'-' : u'+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString TLSchedule::actionDescription() const
{
    return QStringLiteral("%1 @ %2").arg(actionType(), formatDate(calendarDate()));
}

bool TLSchedule::isActiveDay(const QDateTime &date) const
{
    // Qt numbers Monday 1 to Sunday 7; the table runs from Sunday.
    const int weekday = date.date().dayOfWeek() % 7;
    return OSKValueReader::isExactlyOne(_parameters.value(TLScheduleKeys::daysFromSunday.at(weekday)));
}

double TLSchedule::interval() const
{
    // The value is positive before the occurrence, from the environment's clock.
    return double(_environment.now().msecsTo(calendarDate())) / 1000.0;
}

qint64 TLSchedule::wholeInterval() const
{
    // Truncation runs toward zero, so 0.9 s ahead and 0.5 s past both give 0.
    return qint64(std::trunc(interval()));
}

bool TLSchedule::isTimedOut() const
{
    return interval() < double(timeOut());
}

bool TLSchedule::canAct() const
{
    return wholeInterval() <= 0 && !isTimedOut();
}

void TLSchedule::actNow(bool wasDue, const std::optional<QDateTime> &waitFrom)
{
    if (!wasDue && !canAct())
        return;
    // Probes a second apart, however long each probe takes and however late the tick ran: the wait ends
    // on the beat of the tick's own.
    const QDateTime start = waitFrom.value_or(_environment.now());
    // Each probe waits until probe × 1000 ms after start. A probe that took 300 ms is followed by
    // a 700 ms pause, and one already past its mark gets no pause. The wait ends when the agent
    // answers or the occurrence times out.
    for (qint64 probe = 1; !isTimedOut(); ++probe) {
        if (_environment.agentAnswers())
            break;
        const qint64 left = _environment.now().msecsTo(start.addMSecs(probe * agentProbePauseMs));
        if (left > 0)
            _environment.pause(int(left));
    }
    // The console user is read after the wait, since it may have changed during it.
    const uint consoleUser = _environment.consoleUser();
    OSKLog("Acting %@ (%d - %d)", actionDescription(), int(consoleUser), _environment.agentAnswers() ? 1 : 0);
    // Whoever sits at the console now was not the one warned: they learn of it before their session is
    // touched.
    if (_warnedUser && *_warnedUser != consoleUser && consoleUser != 0 && _object->anticipateInUserAgentNow())
        _warnedUser = consoleUser;
    // A user agent that takes the action records its user. Otherwise the daemon side acts itself.
    if (_object->actInUserAgentNow())
        _askedToActUser = consoleUser;
    else
        _object->actInDaemon();
}

bool TLSchedule::canAnticipate()
{
    // A warning comes only strictly before the occurrence, within the plug-in's lead time, once,
    // and only while the agent answers. Example: a lead of 300 with 250 s left warns, and 400 s
    // left does not.
    const qint64 whole = wholeInterval();
    if (whole <= 0)
        return false;
    if (_object->timeBeforeSelfAnticipation() < whole)
        return false;
    if (_hasBeenAnticipatedBeforeSelfAction)
        return false;
    return _environment.agentAnswers();
}

void TLSchedule::anticipateNow()
{
    if (!canAnticipate())
        return;
    const uint consoleUser = _environment.consoleUser();
    // The flag is set only when the agent accepted, so a warning it turned down is tried again on
    // a later call.
    _hasBeenAnticipatedBeforeSelfAction = _object->anticipateInUserAgentNow();
    if (_hasBeenAnticipatedBeforeSelfAction)
        _warnedUser = consoleUser;
}

bool TLSchedule::needsWakeUp() const
{
    return _object->needsWakeUp();
}

bool TLSchedule::needsStartup() const
{
    return _object->needsStartup();
}

bool TLSchedule::mustAnticipate(QVariantList &events, const QString &type) const
{
    // Only the first occurrence of each action type in the list answers true. It also appends that
    // type and date, so later ones of the type find it.
    for (const QVariant &event : std::as_const(events))
        if (event.toMap().value(TLScheduleKeys::actionType) == type)
            return false;
    events.append(
        QVariantMap{{TLScheduleKeys::actionType, type}, {TLScheduleKeys::actionDate, calendarDate()}});
    return true;
}

void TLSchedule::appendPowerEvents(QList<OSKPowerManager::AutoEvent> &events) const
{
    // No power event is added unless the plug-in asks for it.
    if (needsWakeUp())
        events.append({OSKPowerManager::autoWakeKind, calendarDate()});
    if (needsStartup())
        events.append({OSKPowerManager::autoPowerKind, calendarDate()});
}
