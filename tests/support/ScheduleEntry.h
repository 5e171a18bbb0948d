#pragma once

#include "foundation/TLScheduleKeys.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Schedule entries as the preferences file holds them, for tests that write, post or load a schedule.
class ScheduleEntry
{
public:
    // An enabled entry of the action type at hour:minute with its parameters, active on the days named
    // (every day unless told).
    static QVariantMap make(const QString &actionType, const QVariant &hour, const QVariant &minute,
                            const QVariantMap &parameters = {},
                            const QStringList &days = TLScheduleKeys::daysFromMonday);
    // The same, every day, at the hour and minute of `date`.
    static QVariantMap at(const QString &actionType, const QDateTime &date,
                          const QVariantMap &parameters = {});
    // The entry with every day key set to `value`.
    static QVariantMap withDays(QVariantMap entry, const QVariant &value);
    // The first whole minute at least `seconds` from now: the daemon acts on whole minutes.
    static QDateTime firstMinuteAfter(int seconds);
};
