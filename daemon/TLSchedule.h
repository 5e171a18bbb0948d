#pragma once

#include "TLLoadedPlugIn.h"

#include "system/OSKPowerManager.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class OSKBundle;
class TLDaemonPlugIn;
class TLScheduleEnvironment;

// One upcoming occurrence of one schedule entry: the entry's action on one calendar day at its hour and
// minute. It decides from its date, the plug-in's limits and the agent's presence whether its warning
// or its action is due, and carries them out through the plug-in's daemon side.
class TLSchedule
{
public:
    // The occurrence of the entry on the reference date's day, or nothing when the entry is disabled,
    // has no active day, its plug-in has no daemon side, the day is not one of its weekdays or the
    // occurrence is already past the plug-in's time-out.
    static std::unique_ptr<TLSchedule> create(const QVariantMap &parameters, const TLLoadedPlugIn &plugIn,
                                              const QDateTime &referenceDate,
                                              TLScheduleEnvironment &environment);
    // Whether the entry can fire at all: "Is Enabled" and at least one day non-zero.
    static bool isSchedulable(const QVariantMap &parameters);
    ~TLSchedule();

    QDateTime calendarDate() const;
    const QVariantMap &parameters() const { return _parameters; }
    // A digest of the entry's whole content, made once: it tells apart entries of one plug-in and time.
    const QByteArray &entryDigest() const;
    QString actionType() const;
    OSKBundle *actionBundle() const;
    QString actionBundlePath() const;
    QString actionDescription() const;
    qint32 timeOut() const;

    bool isActiveDay(const QDateTime &date) const;
    bool isTimedOut() const;
    bool canAct() const;
    // `wasDue`: the occurrence was due when the tick began. It still acts once waiting for the agent on
    // behalf of another occurrence of the same tick has carried it past its time-out. The probes for the
    // agent fall a second apart from `waitFrom` (the tick's beat), by default from now.
    void actNow(bool wasDue = false, const std::optional<QDateTime> &waitFrom = std::nullopt);
    bool canAnticipate();
    void anticipateNow();
    // The user whose agent took the warning, and the one whose agent took the action, if any did.
    std::optional<uint> warnedUser() const { return _warnedUser; }
    std::optional<uint> askedToActUser() const { return _askedToActUser; }
    bool needsWakeUp() const;
    bool needsStartup() const;
    bool mustAnticipate(QVariantList &events, const QString &actionType) const;
    // The wake event, then the power-on event, at the occurrence's exact date, as far as it needs them.
    void appendPowerEvents(QList<OSKPowerManager::AutoEvent> &events) const;

    // Date order, earliest first.
    bool operator<(const TLSchedule &other) const { return calendarDate() < other.calendarDate(); }

    // "%Y %A %d %B a %H:%M %z" in the date's own time zone.
    static QString formatDate(const QDateTime &date);

private:
    TLSchedule(std::unique_ptr<TLDaemonPlugIn> object, const QVariantMap &parameters,
               TLScheduleEnvironment &environment);
    // Seconds from now to the occurrence, negative once it has passed.
    double interval() const;
    qint64 wholeInterval() const;

    bool _hasBeenAnticipatedBeforeSelfAction = false;
    std::optional<uint> _warnedUser;
    std::optional<uint> _askedToActUser;
    QVariantMap _parameters;
    mutable QByteArray _entryDigest;
    std::unique_ptr<TLDaemonPlugIn> _object;
    TLScheduleEnvironment &_environment;
};
