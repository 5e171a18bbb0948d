#pragma once

#include <QByteArray>

#include <optional>

// Compression of data blocks as bare zlib streams (RFC 1950 around RFC 1951 deflate data, nothing
// before or after), at zlib's default level.
class OSKDataExtensions
{
public:
    // Empty data comes back unchanged; nothing when zlib fails.
    static std::optional<QByteArray> compress(const QByteArray &data);
    // Empty data comes back unchanged; nothing unless the data is exactly one complete, intact
    // stream: never part of a result.
    static std::optional<QByteArray> uncompress(const QByteArray &data);
};
