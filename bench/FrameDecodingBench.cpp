// What a hostile frame costs the reader before it is refused: a frame's worth of references to one
// shared dictionary, next to an honest frame of the same size.
#include "foundation/OSKPropertyList.h"
#include "ipc/OSKFrameCodec.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray bigEndian(quint64 value, int width)
{
    QByteArray bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// An array holding the one dictionary {"k": true} `references` times through 4-byte references.
QByteArray referenceBomb(quint32 references)
{
    QByteArray data("bplist00");
    data.append(char(0xAF)).append(char(0x12)).append(bigEndian(references, 4));
    const QByteArray one = bigEndian(1, 4);
    for (quint32 i = 0; i < references; ++i)
        data.append(one);
    const auto dictionary = quint64(data.size());
    data.append(char(0xD1)).append(bigEndian(2, 4)).append(bigEndian(3, 4));
    const auto key = quint64(data.size());
    data.append(char(0x51)).append('k');
    const auto value = quint64(data.size());
    data.append(char(0x09));
    const auto table = quint64(data.size());
    for (quint64 offset : {quint64(8), dictionary, key, value})
        data.append(bigEndian(offset, 4));
    data.append(QByteArray(6, '\0')).append(char(4)).append(char(4));
    data.append(bigEndian(4, 8)).append(bigEndian(0, 8)).append(bigEndian(table, 8));
    return data;
}

void RefusingAReferenceBomb(benchmark::State &state)
{
    const QByteArray bomb = referenceBomb(250000);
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
