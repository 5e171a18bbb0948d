/*
 * Builds schedule-entry maps keyed by TLScheduleKeys, and picks minute-aligned times for them.
 */
#include "ScheduleEntry.h"

QVariantMap ScheduleEntry::make(const QString &actionType, const QVariant &hour, const QVariant &minute,
                                const QVariantMap &parameters, const QStringList &days)
{
    // The enabled flag, like each day flag below, is stored as qint64(1).
    QVariantMap entry{{TLScheduleKeys::isEnabled, qint64(1)},
                      {TLScheduleKeys::actionType, actionType},
                      {TLScheduleKeys::actionHour, hour},
                      {TLScheduleKeys::actionMinute, minute},
                      {TLScheduleKeys::actionParameters, parameters}};
    // Days left out of the list get no key at all, rather than a zero.
    for (const QString &day : days)
        entry.insert(day, qint64(1));
    return entry;
}

QVariantMap ScheduleEntry::at(const QString &actionType, const QDateTime &date, const QVariantMap &parameters)
{
    return make(actionType, qint64(date.time().hour()), qint64(date.time().minute()), parameters);
}

QVariantMap ScheduleEntry::withDays(QVariantMap entry, const QVariant &value)
{
    for (const QString &day : TLScheduleKeys::daysFromMonday)
        entry.insert(day, value);
    return entry;
}

QDateTime ScheduleEntry::firstMinuteAfter(int seconds)
{
    const QDateTime earliest = QDateTime::currentDateTime().addSecs(seconds);
    QDateTime minute = earliest;
    minute.setTime(QTime(earliest.time().hour(), earliest.time().minute()));
    // Rounds up to a whole minute: at 10:00:15 with seconds 30, earliest is 10:00:45 and
    // truncating gives 10:00:00, which is earlier, so 10:01:00 is returned; an earliest of exactly
    // 10:01:00 comes back as it is.
    return minute < earliest ? minute.addSecs(60) : minute;
}
