// What a hostile frame costs the reader before it is refused: a frame's worth of references to one
// shared dictionary, next to an honest frame of the same size.
#include "HostilePropertyList.h"
#include "foundation/OSKPropertyList.h"
#include "ipc/OSKFrameCodec.h"

#include <benchmark/benchmark.h>

namespace {

void RefusingAReferenceBomb(benchmark::State &state)
{
    const QByteArray bomb = referenceBombPropertyList(250000);
    for (auto _ : state) {
        std::optional<QVariant> value = OSKPropertyList::fromData(bomb);
        if (value)
            state.SkipWithError("the bomb was read");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bomb.size());
}
BENCHMARK(RefusingAReferenceBomb)->Unit(benchmark::kMillisecond);

// A schedule of look-alike entries close to the frame limit, which the reader must take.
void ReadingAnHonestFrame(benchmark::State &state)
{
    QVariantList entries;
    QByteArray data;
    while (true) {
        entries.append(
            QVariantMap{{QStringLiteral("Days"), qint64(127)},
                        {QStringLiteral("Enabled"), true},
                        {QStringLiteral("Action"), QStringLiteral("Sleep %1").arg(entries.size())}});
        if (entries.size() % 1000 == 0) {
            data = OSKPropertyList::toData(entries, OSKPropertyList::Format::Binary);
            if (data.size() > OSKFrameCodec::maximumPayloadLength * 3 / 4)
                break;
        }
    }
    for (auto _ : state) {
        std::optional<QVariant> value = OSKPropertyList::fromData(data);
        if (!value)
            state.SkipWithError("the honest frame was refused");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(ReadingAnHonestFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
