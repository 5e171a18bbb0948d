// What one application of the schedule costs the daemon: the expansion of the entries into occurrences,
// then the replacement of the power events, which the daemon redoes in full on every application. After
// the benchmarks, a summary sets each beside its floor: the same occurrences' dates computed and one
// property list of them written, which no application can go below, and the log lines the daemon must
// write for them.
#include "TLSchedule.h"
#include "TLScheduleBuilder.h"
#include "TLScheduleEnvironment.h"
#include "foundation/TLScheduleKeys.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "system/OSKDateExtensions.h"
#include "system/OSKLog.h"
#include "system/OSKPowerManager.h"
#include "system/backends/OSKRtcPowerEventScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>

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
        QVariantMap entry{{TLScheduleKeys::isEnabled, 1},
                          {TLScheduleKeys::actionType, probeIdentifier},
                          {TLScheduleKeys::actionHour, (i * 7 / 60) % 24},
                          {TLScheduleKeys::actionMinute, (i * 7) % 60},
                          {TLScheduleKeys::actionParameters, QVariantMap{{TLScheduleKeys::needsWakeUp, 1}}}};
        for (const QString &day : TLScheduleKeys::daysFromMonday)
            entry.insert(day, 1);
        entries.append(entry);
    }
    return entries;
}

TLScheduleBuilder::Result buildNow(const QVariantList &entries)
{
    TLScheduleEnvironment &environment = TLScheduleEnvironment::system();
    return TLScheduleBuilder::build(entries, pluginTypes(),
                                    TLScheduleBuilder::referenceDate(environment.now()), environment);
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

QList<OSKPowerManager::AutoEvent> powerEventsOf(const TLScheduleBuilder::Result &result)
{
    QList<OSKPowerManager::AutoEvent> events;
    for (const std::unique_ptr<TLSchedule> &schedule : result.events)
        schedule->appendPowerEvents(events);
    return events;
}

// The daemon's setPowerEventDates, on a manager of the bench's own: the shared one would register with
// the machine's logind. The static call the daemon makes forwards to this same member.
void setPowerEventDates(OSKPowerManager &manager, const TLScheduleBuilder::Result &result)
{
    benchmark::DoNotOptimize(manager.replaceAutoEvents(powerEventsOf(result)));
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
    for (auto _ : state)
        setPowerEventDates(manager, result);
    // Dates that passed while the bench ran are refused; many of them would mean it timed refusals.
    const qsizetype scheduled = OSKRtcPowerEventScheduler().scheduledEvents().size();
    if (scheduled < qsizetype(result.events.size()) * 9 / 10)
        state.SkipWithError("the table does not hold one wake event per occurrence");
    state.counters["events"] = double(scheduled);
}
BENCHMARK(BM_SetPowerEvents)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The median of a few runs, in milliseconds.
double medianMs(const std::function<void()> &run, int runs = 7)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// What the occurrences cost at the least: their dates computed and one property list of them written.
void floorWork(const QVariantList &entries, int days, const QString &path)
{
    const QDateTime reference = TLScheduleBuilder::referenceDate(QDateTime::currentDateTime());
    QVariantList records;
    for (int day = 0; day < days; ++day) {
        const QDateTime dayReference = reference.addDays(day);
        for (const QVariant &entry : entries) {
            const QVariantMap map = entry.toMap();
            const QDateTime date = OSKDateExtensions::dateFromHour(
                map.value(TLScheduleKeys::actionHour).toInt(),
                map.value(TLScheduleKeys::actionMinute).toInt(), dayReference);
            records.append(QVariantMap{{QStringLiteral("scheduledby"), OSKPowerManager::scheduledBy},
                                       {QStringLiteral("eventtype"), QStringLiteral("wake")},
                                       {QStringLiteral("time"), date.toUTC()}});
        }
    }
    OSKPropertyList::WriteOptions options;
    options.permissions = 0644;
    if (!OSKPropertyList::writeFile(records, path, options))
        std::fprintf(stderr, "the floor's property list could not be written\n");
}

// Sets one application and one replacement of the power events beside the floor, for the sizes asked.
bool printSummary()
{
    const StagedPowerRoot root;
    if (!root.isValid())
        return false;
    OSKPowerManager::Backends backends;
    backends.scheduler = std::make_unique<OSKRtcPowerEventScheduler>();
    OSKPowerManager manager(std::move(backends));
    const QString floorPath = OSKPaths::resolve(OSKPaths::scheduledPowerEvents) + QStringLiteral(".floor");

    std::printf("\n%8s %10s %12s %12s %10s %10s %14s %8s\n", "entries", "floor ms", "apply ms", "events ms",
                "log lines", "log ms", "4xfloor+log", "within");
    bool within = true;
    for (const int count : {1, 100, 1000}) {
        const QVariantList entries = dailyEntries(count);
        const TLScheduleBuilder::Result result = buildNow(entries);
        const int days = result.days;
        setPowerEventDates(manager, result);

        const double floor = medianMs([&] { floorWork(entries, days, floorPath); });
        const double apply = medianMs([&] { benchmark::DoNotOptimize(buildNow(entries).events.size()); });
        const double events = medianMs([&] { setPowerEventDates(manager, result); });
        // Two described lines per event ("Trying Panther method...", "...OK: %@") and the "Next event"
        // line, written as the daemon writes them: one open, write and close each.
        const int lines = 2 * int(powerEventsOf(result).size()) + 1;
        const double log = medianMs([&] {
            for (int i = 0; i < lines; ++i)
                OSKLog("Trying Panther method...");
        });
        const double bound = 4 * floor + log;
        const bool ok = apply + events <= bound;
        within = within && (count != 1000 || ok);
        std::printf("%8d %10.2f %12.2f %12.2f %10d %10.2f %14.2f %8s\n", count, floor, apply, events, lines,
                    log, bound, ok ? "yes" : "NO");
    }
    return within;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // For 1,000 entries, an application and its power events stay within four floors and the log lines.
    return printSummary() ? 0 : 1;
}
