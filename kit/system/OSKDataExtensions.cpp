#include "system/OSKDataExtensions.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

constexpr qsizetype CompressStep = 16384;
// A small stream can expand a long way: growing by half its size alone would take a call per few
// bytes, and by nothing at all for a one-byte input.
constexpr qsizetype MinimumUncompressStep = 4096;
// zlib counts in uInt, so larger blocks go through in slices.
constexpr qsizetype MaximumSlice = std::numeric_limits<uInt>::max();

// Hands zlib the next slice of input once it has taken the previous one; answers whether this slice
// is the last.
bool feedInput(z_stream &stream, const QByteArray &data, qsizetype &fed)
{
    if (stream.avail_in == 0 && fed < data.size()) {
        const qsizetype slice = std::min(data.size() - fed, MaximumSlice);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + fed));
        stream.avail_in = uInt(slice);
        fed += slice;
    }
    return fed == data.size();
}

// Points zlib at the free end of the buffer, growing it first when it is full.
void offerOutput(z_stream &stream, QByteArray &buffer, qsizetype produced, qsizetype step)
{
    if (produced == buffer.size())
        buffer.resize(buffer.size() + step);
    stream.next_out = reinterpret_cast<Bytef *>(buffer.data() + produced);
    stream.avail_out = uInt(std::min(buffer.size() - produced, MaximumSlice));
}

} // namespace

std::optional<QByteArray> OSKDataExtensions::compress(const QByteArray &data)
{
    if (data.isEmpty())
        return data;

    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::nullopt;

    QByteArray buffer(CompressStep, Qt::Uninitialized);
    qsizetype fed = 0;
    qsizetype produced = 0;
    int status = Z_OK;
    do {
        const int flush = feedInput(stream, data, fed) ? Z_FINISH : Z_NO_FLUSH;
        offerOutput(stream, buffer, produced, CompressStep);
        const uInt room = stream.avail_out;
        status = deflate(&stream, flush);
        produced += room - stream.avail_out;
    } while (status == Z_OK);

    // Output room is always offered, so anything but the end of the stream is a real failure.
    const bool ended = deflateEnd(&stream) == Z_OK;
    if (status != Z_STREAM_END || !ended)
        return std::nullopt;
    buffer.truncate(produced);
    return buffer;
}

std::optional<QByteArray> OSKDataExtensions::uncompress(const QByteArray &data)
{
    if (data.isEmpty())
        return data;

    const qsizetype step = std::max(data.size() / 2, MinimumUncompressStep);
    QByteArray buffer(data.size() + data.size() / 2, Qt::Uninitialized);

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;

    qsizetype fed = 0;
    qsizetype produced = 0;
    int status = Z_OK;
    do {
        feedInput(stream, data, fed);
        offerOutput(stream, buffer, produced, step);
        const uInt input = stream.avail_in;
        const uInt room = stream.avail_out;
        status = inflate(&stream, Z_SYNC_FLUSH);
        produced += room - stream.avail_out;
        // zlib promises progress on Z_OK; a call without any would otherwise loop for ever.
        if (status == Z_OK && input == stream.avail_in && room == stream.avail_out)
            status = Z_BUF_ERROR;
    } while (status == Z_OK);

    // Bytes after the end of the stream mean the data was not one stream, so it is refused whole.
    const bool trailing = stream.avail_in != 0 || fed != data.size();
    const bool ended = inflateEnd(&stream) == Z_OK;
    if (status != Z_STREAM_END || trailing || !ended)
        return std::nullopt;
    buffer.truncate(produced);
    return buffer;
}
