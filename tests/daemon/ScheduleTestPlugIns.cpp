#include "ScheduleTestPlugIns.h"

#include "ScheduleEntry.h"
#include "ScheduleProbeRecorder.h"
#include "foundation/TLScheduleKeys.h"

#include "foundation/OSKBundle.h"

#include <QLibrary>

QString ScheduleTestPlugIns::folder()
{
    return QStringLiteral(SCHEDULE_PLUGINS_DIR);
}

QString ScheduleTestPlugIns::probePath()
{
    return folder() + QStringLiteral("/ScheduleProbe.tlplugin");
}

QString ScheduleTestPlugIns::notDaemonPath()
{
    return folder() + QStringLiteral("/NotDaemon.tlplugin");
}

ScheduleProbeRecorder *ScheduleTestPlugIns::freshRecorder()
{
    // The bundle maps the code first, as the daemon does; the library below only finds the mapping.
    static ScheduleProbeRecorder *const recorder = []() -> ScheduleProbeRecorder * {
        OSKBundle *bundle = OSKBundle::bundleWithPath(probePath());
        if (!bundle || !bundle->load())
            return nullptr;
        QLibrary library(bundle->executablePath());
        const auto function =
            reinterpret_cast<ScheduleProbeRecorder *(*)()>(library.resolve("scheduleProbeRecorder"));
        return function ? function() : nullptr;
    }();
    if (recorder)
        *recorder = ScheduleProbeRecorder();
    return recorder;
}

QVariantMap ScheduleTestPlugIns::dailyEntry(const QString &actionType, const QVariant &hour,
                                            const QVariant &minute, const QVariantMap &actionParameters)
{
    return ScheduleEntry::make(actionType, hour, minute, actionParameters);
}

QVariantMap ScheduleTestPlugIns::entryOnDay(const QString &actionType, const QString &dayKey,
                                            const QVariant &hour, const QVariant &minute)
{
    QVariantMap entry = dailyEntry(actionType, hour, minute);
    for (const QString &day : TLScheduleKeys::daysFromMonday)
        entry.insert(day, day == dayKey ? 1 : 0);
    return entry;
}
