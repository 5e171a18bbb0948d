#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

struct ScheduleProbeRecorder;

// The schedule tests' plug-ins folder and the entries they schedule with it.
class ScheduleTestPlugIns
{
public:
    static inline const QString probeIdentifier = QStringLiteral("com.tarnoly.test.ScheduleProbe");
    static inline const QString notDaemonIdentifier = QStringLiteral("com.tarnoly.test.NotDaemon");

    static QString folder();
    static QString probePath();
    static QString notDaemonPath();

    // The probe's recorder, reset to its defaults; nothing when the probe's code does not load.
    static ScheduleProbeRecorder *freshRecorder();

    // An enabled entry active every day, as the schedule editor saves it.
    static QVariantMap dailyEntry(const QString &actionType, const QVariant &hour, const QVariant &minute,
                                  const QVariantMap &actionParameters = {});
    // The same entry active on one day only ("Active On Wednesday" and so on).
    static QVariantMap entryOnDay(const QString &actionType, const QString &dayKey, const QVariant &hour,
                                  const QVariant &minute);
};
