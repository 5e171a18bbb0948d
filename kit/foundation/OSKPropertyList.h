#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <sys/types.h>
#include <tl/expected.hpp>

// Property lists as QVariants: the one place where libplist's nodes and Qt values meet, and the reading
// and writing of property-list files (XML or binary in, XML out).
//
// Values: dictionary QVariantMap, array QVariantList, string QString, integer qint64 (quint64 only for
// an unsigned integer above INT64_MAX), real double, boolean bool, date QDateTime (read in UTC), data
// QByteArray. A keyed-archive UID reads as the dictionary {"CF$UID": n}, which is how XML spells it.
class OSKPropertyList
{
public:
    enum class Format { Xml, Binary };

    // Why a file gave no value: there is none, it could not be read this time (a directory, no right to
    // read, an I/O error, too large), or it was read whole and is no property list of the expected kind.
    enum class ReadFailure { Absent, Unreadable, Malformed };
    template<typename T> using ReadResult = tl::expected<T, ReadFailure>;
    // Why a write did not happen: a link or another non-plain file holds the place (the caller logs the
    // refusal), or anything else went wrong.
    enum class WriteFailure { Refused, Failed };

    struct WriteOptions
    {
        // Write a temporary file beside the target and rename it over, so that readers never see a
        // partial file; otherwise the target is truncated and written in place.
        bool atomically = true;
        // Exact permission bits given to the file (not filtered by the umask).
        std::optional<mode_t> permissions;
    };

    // Deepest nesting of dictionaries and arrays accepted in either direction.
    static constexpr int maximumDepth = 512;
    // Largest file readFile accepts.
    static constexpr qint64 maximumFileSize = qint64(64) * 1024 * 1024;

    // Decodes an XML or binary property list; nothing for anything else.
    static std::optional<QVariant> fromData(const QByteArray &data);
    // Encodes a value; an empty array when the value (or something inside it) cannot be represented.
    static QByteArray toData(const QVariant &value, Format format = Format::Xml);

    [[nodiscard]] static ReadResult<QVariant> read(const QString &path);
    // A root that is not a dictionary is Malformed.
    [[nodiscard]] static ReadResult<QVariantMap> readDictionaryFile(const QString &path);
    // read and readDictionaryFile for callers to whom every failure is alike.
    [[nodiscard]] static std::optional<QVariant> readFile(const QString &path);
    [[nodiscard]] static std::optional<QVariantMap> readDictionary(const QString &path);
    // Writes the value as XML; on any failure an atomic write leaves the old file as it was. A link or any
    // other non-plain file in the path's place is never written through.
    [[nodiscard]] static tl::expected<void, WriteFailure>
    writeFile(const QVariant &value, const QString &path, const WriteOptions &options);
    // Removes what an atomic write of `path` interrupted by a crash left beside it: a temporary file that
    // no write will ever rename or reuse. Only for a path that one process alone writes, before it does.
    static void removeStaleTemporaryFiles(const QString &path);
};
