// What one application of the schedule costs the daemon: the expansion of the entries into occurrences,
// then the replacement of the power events, which the daemon redoes in full on every application.
#include "TLSchedule.h"
#include "TLScheduleBuilder.h"
#include "TLScheduleEnvironment.h"
#include "TLScheduleKeys.h"

#include "foundation/OSKPaths.h"
#include "system/OSKPowerManager.h"
#include "system/backends/OSKRtcPowerEventScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QString probeIdentifier = QStringLiteral("com.tarnoly.bench.ScheduleProbe");

const TLPlugInTable &pluginTypes()
{
    static const TLPlugInTable types{
        {probeIdentifier,
         TLLoadedPlugIn::atPath(QStringLiteral(BENCH_PLUGINS_DIR "/BenchScheduleProbe.tlplugin"))}};
    return types;
}

// Daily entries spread over the minutes of the day, each asking for a wake.
QVariantList dailyEntries(int count)
{
    QVariantList entries;
    for (int i = 0; i < count; ++i) {
        QVariantMap entry{
            {TLScheduleKeys::isEnabled, 1},
            {TLScheduleKeys::actionType, probeIdentifier},
            {TLScheduleKeys::actionHour, (i * 7 / 60) % 24},
            {TLScheduleKeys::actionMinute, (i * 7) % 60},
            {TLScheduleKeys::actionParameters, QVariantMap{{QStringLiteral("Needs Wake Up"), 1}}}};
        for (const QString &day : TLScheduleKeys::daysFromMonday)
            entry.insert(day, 1);
        entries.append(entry);
    }
    return entries;
}

TLScheduleBuilder::Result buildNow(const QVariantList &entries)
{
    TLScheduleEnvironment &environment = TLScheduleEnvironment::system();
    return TLScheduleBuilder::build(entries, pluginTypes(), environment.now(), environment);
}

void BM_BuildDailyEntries(benchmark::State &state)
{
    const QVariantList entries = dailyEntries(int(state.range(0)));
    std::size_t occurrences = 0;
    for (auto _ : state) {
        TLScheduleBuilder::Result result = buildNow(entries);
        occurrences = result.events.size();
        benchmark::DoNotOptimize(result.events.data());
    }
    // Entries still ahead today add to the two days' worth.
    if (occurrences < std::size_t(2 * state.range(0)))
        state.SkipWithError("the fixture plug-in did not yield two occurrences per entry");
    state.counters["occurrences"] = double(occurrences);
}
BENCHMARK(BM_BuildDailyEntries)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A staged root with a plain file for the RTC's alarm, so that nothing reaches the machine.
class StagedPowerRoot
{
public:
    StagedPowerRoot()
    {
        qputenv("TARNOLY_ROOT", _dir.path().toLocal8Bit());
        QDir().mkpath(OSKPaths::resolve(OSKPaths::rtcFolder));
        QDir().mkpath(QFileInfo(OSKPaths::resolve(OSKPaths::scheduledPowerEvents)).absolutePath());
        QDir().mkpath(QFileInfo(OSKPaths::resolve(OSKPaths::logFile)).absolutePath());
        QFile alarm(OSKPaths::resolve(OSKPaths::rtcWakeAlarm));
        _valid = _dir.isValid() && alarm.open(QIODevice::WriteOnly);
    }
    ~StagedPowerRoot() { qunsetenv("TARNOLY_ROOT"); }
    bool isValid() const { return _valid; }

private:
    QTemporaryDir _dir;
    bool _valid = false;
};

// The daemon's setPowerEventDates, on a manager of the bench's own: the shared one would register with
// the machine's logind. The static calls the daemon makes forward to these same members.
// Answers the milliseconds the removal of the previous events took.
qint64 setPowerEventDates(OSKPowerManager &manager, const TLScheduleBuilder::Result &result)
{
    QElapsedTimer removal;
    removal.start();
    manager.cancelAutoEvents(OSKPowerManager::autoWakeKind);
    manager.cancelAutoEvents(OSKPowerManager::autoPowerKind);
    const qint64 removalMs = removal.elapsed();
    QList<OSKPowerManager::AutoEvent> events;
    for (const std::unique_ptr<TLSchedule> &schedule : result.events)
        schedule->appendPowerEvents(events);
    manager.setAutoEvents(events);
    return removalMs;
}

void BM_SetPowerEvents(benchmark::State &state)
{
    const StagedPowerRoot root;
    if (!root.isValid()) {
        state.SkipWithError("no staged root");
        return;
    }
    OSKPowerManager::Backends backends;
    backends.scheduler = std::make_unique<OSKRtcPowerEventScheduler>();
    OSKPowerManager manager(std::move(backends));
    const TLScheduleBuilder::Result result = buildNow(dailyEntries(int(state.range(0))));

    // Each pass replaces the events of the pass before, as each application replaces the last one's.
    setPowerEventDates(manager, result);
    qint64 removalMs = 0;
    for (auto _ : state)
        removalMs += setPowerEventDates(manager, result);
    // Dates that passed while the bench ran are refused; many of them would mean it timed refusals.
    const qsizetype scheduled = OSKRtcPowerEventScheduler().scheduledEvents().size();
    if (scheduled < qsizetype(result.events.size()) * 9 / 10)
        state.SkipWithError("the table does not hold one wake event per occurrence");
    state.counters["events"] = double(scheduled);
    state.counters["removal_ms"] = double(removalMs) / double(state.iterations());
}
BENCHMARK(BM_SetPowerEvents)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
