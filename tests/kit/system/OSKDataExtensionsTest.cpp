/*
 * Tests the zlib helpers' compress and uncompress on empty, tiny, random, repetitive and very
 * large inputs. `randomBytes` and `compressible` build the inputs, and `compressed` runs the
 * compressor and records a failure if it returns nothing. Packed output is compared with Qt's own
 * qCompress after stripping its length prefix. Damaged, truncated or extended streams must make
 * uncompress return `std::nullopt`.
 */
#include "system/OSKDataExtensions.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A fixed seed makes every run use the same bytes. Random bytes hardly shrink, so the compressed
// output is about as large as the input.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20260302);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The sentence is repeated until the size is reached, then cut to exactly `size` bytes, so the
// data squeezes very well.
QByteArray compressible(qsizetype size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += "Sleep at 23:00, wake at 07:30, quit applications before. ";
    bytes.truncate(size);
    return bytes;
}

// EXPECT rather than ASSERT records the failure but still returns an empty array, so the calling
// test goes on and reports the round trip as well.
QByteArray compressed(const QByteArray &data)
{
    const std::optional<QByteArray> result = OSKDataExtensions::compress(data);
    EXPECT_TRUE(result.has_value());
    return result.value_or(QByteArray());
}

} // namespace

TEST(OSKDataExtensions, EmptyDataComesBackUnchanged)
{
    // Empty input gives an empty array from both calls, not `std::nullopt`, so "nothing" is kept
    // apart from "failed".
    EXPECT_EQ(OSKDataExtensions::compress(QByteArray()), QByteArray());
    EXPECT_EQ(OSKDataExtensions::uncompress(QByteArray()), QByteArray());
}

// The sizes cross the compressor's 16384-byte output steps and make the decompressor grow its buffer
// from far too small (1 MB of text squeezes to a few kilobytes).
TEST(OSKDataExtensions, RoundTripsDataOfEverySize)
{
    // The last sample is 8 MB of zero bytes, the most compressible input of all.
    const QByteArray samples[] = {
        QByteArray("x"),         QByteArray("ab"),      randomBytes(100),          randomBytes(16384),
        randomBytes(100 * 1024), compressible(1 << 20), QByteArray(8 << 20, '\0'),
    };
    for (const QByteArray &data : samples) {
        SCOPED_TRACE(data.size());
        const QByteArray packed = compressed(data);
        EXPECT_EQ(OSKDataExtensions::uncompress(packed), data);
    }
}

// Qt frames zlib's default-level stream behind a four-byte big-endian length: without it, the two
// must agree byte for byte, which pins the bare zlib format and the default level.
TEST(OSKDataExtensions, WritesABareZlibStreamAtTheDefaultLevel)
{
    const QByteArray data = compressible(200 * 1024) + randomBytes(30000);
    const QByteArray packed = compressed(data);
    // mid(4) drops Qt's length prefix so only the zlib stream itself is compared.
    EXPECT_EQ(packed, qCompress(data, -1).mid(4));

    // The length prefix is rebuilt by hand, so that qUncompress can read the bare stream we
    // produced.
    QByteArray framed(4, Qt::Uninitialized);
    qToBigEndian(quint32(data.size()), framed.data());
    EXPECT_EQ(qUncompress(framed + packed), data);
}

TEST(OSKDataExtensions, RefusesAnythingButOneIntactStream)
{
    const QByteArray packed = compressed(randomBytes(50000));
    const QByteArray other = compressed(QByteArray("second"));
    QByteArray flippedBody = packed;
    // Flips the lowest bit of the middle byte, inside the compressed body.
    flippedBody[packed.size() / 2] = char(flippedBody[packed.size() / 2] ^ 0x01);
    QByteArray flippedHeader = packed;
    flippedHeader[0] = char(flippedHeader[0] ^ 0x10);
    QByteArray flippedChecksum = packed;
    // In a zlib stream the last four bytes hold the Adler-32 checksum, so this case and "checksum
    // missing" attack only the trailer.
    flippedChecksum[packed.size() - 1] = char(flippedChecksum[packed.size() - 1] ^ 0x01);

    const std::pair<const char *, QByteArray> cases[] = {
        {"one byte", QByteArray("x")},
        {"not zlib", QByteArray("plain text, not a stream at all")},
        {"header only", packed.left(2)},
        {"cut in half", packed.left(packed.size() / 2)},
        {"checksum missing", packed.left(packed.size() - 4)},
        {"last byte missing", packed.left(packed.size() - 1)},
        {"corrupt body", flippedBody},
        {"corrupt header", flippedHeader},
        {"corrupt checksum", flippedChecksum},
        {"trailing garbage", packed + "x"},
        {"two streams", packed + other},
    };
    // Each case must give `std::nullopt`; a partly decoded result counts as a failure.
    for (const auto &[name, data] : cases)
        EXPECT_EQ(OSKDataExtensions::uncompress(data), std::nullopt) << name;
}
