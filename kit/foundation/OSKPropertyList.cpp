/*
 * Converts between property-list bytes, XML or binary, and Qt variants through libplist, and reads
 * and writes property-list files. Reading first screens the bytes by their shape, then parses them
 * and walks the node tree recursively into QVariant values. If any node cannot be represented, the
 * whole conversion fails. Writing maps a variant tree to libplist nodes under the same maximum
 * depth and serializes it as XML, either through a QSaveFile rename or in place through
 * OSKPlainFile's open. Every libplist node and malloc'd buffer is held by a unique_ptr with the
 * matching deleter, so early returns release them.
 */
#include "foundation/OSKPropertyList.h"

#include "foundation/OSKPlainFile.h"
#include "foundation/OSKPropertyListShape.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <plist/plist.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Frees a libplist node through plist_free. A Node owns its root and everything appended under it.
struct NodeDeleter
{
    void operator()(void *node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Releases buffers that libplist hands out with malloc, such as dictionary keys and serialized
// output.
struct MallocDeleter
{
    void operator()(char *buffer) const { std::free(buffer); }
};
using MallocBuffer = std::unique_ptr<char, MallocDeleter>;

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateMSecs = 978307200000LL;

// Turns a libplist date into a UTC QDateTime rounded to the nearest millisecond.
QDateTime dateFromNode(plist_t node)
{
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // libplist 2.2 splits a binary date with truncation toward zero but keeps only the size of the
    // fraction, so before the reference date the fraction counts backwards.
    qint64 fraction = microseconds;
    // Example: 1.5 s before the reference date reads as seconds -1 and microseconds 500000. The
    // sign flip gives -1500000 µs instead of -500000.
    if (seconds < 0 && fraction > 0)
        fraction = -fraction;
    const qint64 total = qint64(seconds) * 1000000 + fraction;
    // Rounds half away from zero. For example, -1500400 µs gives (-1500400 - 500) / 1000 = -1500
    // ms, and 2500 µs gives 3 ms.
    const qint64 msecs = (total >= 0 ? total + 500 : total - 500) / 1000;
    return QDateTime::fromMSecsSinceEpoch(referenceDateMSecs + msecs, Qt::UTC);
}

QVariant integerFromNode(plist_t node)
{
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Values up to INT64_MAX read the same whether the node is signed or unsigned, so they become
    // qint64 directly.
    if (value <= uint64_t(std::numeric_limits<qint64>::max()))
        return QVariant(qint64(value));
    // libplist 2.2 keeps negative integers in the same unsigned field; only the node's hidden width
    // tells an unsigned value above INT64_MAX apart, and comparing with a plain node reveals it.
    Node plain(plist_new_uint(value));
    // If the node equals a signed node built from the same bits, it holds a negative number and
    // the bits are reinterpreted as qint64. A failed allocation falls through to the unsigned
    // reading.
    if (plain && plist_compare_node_value(node, plain.get()))
        return QVariant(qint64(value));
    return QVariant(quint64(value));
}

// Returns nothing for any node type or content it cannot carry. depth counts the containers above
// this node, and recursion stops at maximumDepth.
std::optional<QVariant> variantFromNode(plist_t node, int depth)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT:
        return integerFromNode(node);
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        // The length is checked before narrowing it to qsizetype. A null text pointer makes the
        // node unreadable.
        if (!text || length > uint64_t(std::numeric_limits<qsizetype>::max()))
            return std::nullopt;
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_KEY: {
        char *key = nullptr;
        plist_get_key_val(node, &key);
        // The key is a malloc'd copy, and owner frees it on every path, including the null check.
        const MallocBuffer owner(key);
        if (!key)
            return std::nullopt;
        return QVariant(QString::fromUtf8(key));
    }
    case PLIST_DATE:
        return QVariant(dateFromNode(node));
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        // Empty data may come with a null pointer and still becomes an empty QByteArray; a null
        // pointer with a nonzero length fails.
        if (length > uint64_t(std::numeric_limits<qsizetype>::max()) || (!bytes && length > 0))
            return std::nullopt;
        return QVariant(QByteArray(bytes, qsizetype(length)));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        const QVariant number = value <= uint64_t(std::numeric_limits<qint64>::max())
                                    ? QVariant(qint64(value))
                                    : QVariant(quint64(value));
        // A UID has no QVariant type of its own, so it becomes a one-entry map under CF$UID. Its
        // number is split into qint64 or quint64 like other integers.
        return QVariant(QVariantMap{{QStringLiteral("CF$UID"), number}});
    }
    case PLIST_ARRAY: {
        // A container at maximumDepth fails the whole read rather than being cut off.
        if (depth >= OSKPropertyList::maximumDepth)
            return std::nullopt;
        QVariantList list;
        list.reserve(qsizetype(plist_array_get_size(node)));
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        if (!iterator)
            return std::nullopt;
        // The iterator is a malloc'd allocation, freed by this owner on every return from the
        // loop.
        const std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, iterator, &item);
            // A null item marks the end of the array.
            if (!item)
                break;
            std::optional<QVariant> value = variantFromNode(item, depth + 1);
            // One unrepresentable element fails this array and, through the nullopt return, every
            // container that encloses it.
            if (!value)
                return std::nullopt;
            list.append(std::move(*value));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        if (depth >= OSKPropertyList::maximumDepth)
            return std::nullopt;
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (!iterator)
            return std::nullopt;
        const std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            // The key is owned before the end test, so it is freed whichever branch follows.
            const MallocBuffer keyOwner(key);
            if (!item)
                break;
            // An item without a key cannot be stored in the map, so the dictionary fails.
            if (!key)
                return std::nullopt;
            std::optional<QVariant> value = variantFromNode(item, depth + 1);
            if (!value)
                return std::nullopt;
            // QVariantMap::insert replaces, so a key seen twice keeps its last value.
            map.insert(QString::fromUtf8(key), *value);
        }
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// libplist stores text as C strings, so a NUL inside would silently cut it short.
std::optional<QByteArray> utf8WithoutNul(const QString &text)
{
    if (text.contains(QChar(u'\0')))
        return std::nullopt;
    return text.toUtf8();
}

Node integerNode(quint64 value)
{
    // Values that fit in qint64 are written the same by the signed node that plist_new_uint makes.
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return Node(plist_new_uint(value));
    // plist_new_uint makes a signed node, which would write this value as a negative number; the
    // parser is libplist 2.2's only way to make an unsigned one.
    const QByteArray text = "<integer>" + QByteArray::number(value) + "</integer>";
    plist_t node = nullptr;
    plist_from_xml(text.constData(), uint32_t(text.size()), &node);
    return Node(node);
}

Node dateNode(const QDateTime &date, OSKPropertyList::Format format)
{
    // An invalid date has no property-list form, so the conversion fails.
    if (!date.isValid())
        return nullptr;
    const qint64 msecs = date.toMSecsSinceEpoch() - referenceDateMSecs;
    // Seconds are floored, not truncated. For example, -1500 ms gives -((1500 + 999) / 1000) = -2
    // seconds with a 500 ms remainder.
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    // plist_new_date takes int32 seconds, so a date outside that range fails instead of wrapping.
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        return nullptr;
    // Text lists keep whole seconds only, and libplist 2.2 would truncate a date before the reference
    // date toward it: the fraction is dropped here so that the second written is the one the date is in.
    const qint64 microseconds = format == OSKPropertyList::Format::Xml ? 0 : (msecs - seconds * 1000) * 1000;
    return Node(plist_new_date(int32_t(seconds), int32_t(microseconds)));
}

// Declared ahead because values and containers recurse into each other.
Node nodeFromVariant(const QVariant &value, OSKPropertyList::Format format, int depth);

Node dictionaryNode(const QVariantMap &map, OSKPropertyList::Format format, int depth)
{
    // The same depth rule as variantFromNode applies, with depth being the container's own level.
    if (depth >= OSKPropertyList::maximumDepth)
        return nullptr;
    Node dictionary(plist_new_dict());
    if (!dictionary)
        return nullptr;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const std::optional<QByteArray> key = utf8WithoutNul(it.key());
        // A key holding a NUL skips its value and fails the dictionary; no partial dictionary is
        // returned.
        Node item = key ? nodeFromVariant(it.value(), format, depth + 1) : nullptr;
        if (!item)
            return nullptr;
        // The dictionary takes the released item, so the local Node no longer frees it.
        plist_dict_set_item(dictionary.get(), key->constData(), item.release());
    }
    return dictionary;
}

Node arrayNode(const QVariantList &list, OSKPropertyList::Format format, int depth)
{
    if (depth >= OSKPropertyList::maximumDepth)
        return nullptr;
    Node array(plist_new_array());
    if (!array)
        return nullptr;
    for (const QVariant &element : list) {
        Node item = nodeFromVariant(element, format, depth + 1);
        if (!item)
            return nullptr;
        // The array takes the released item, so only the array's owner frees it from here on.
        plist_array_append_item(array.get(), item.release());
    }
    return array;
}

Node nodeFromVariant(const QVariant &value, OSKPropertyList::Format format, int depth)
{
    // Only the listed types are accepted. Any other type, an invalid QVariant included, yields a
    // null Node and fails the write.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Signed types pass their two's-complement bits, which plist_new_uint stores in a signed
        // node, so -1 is written as -1.
        return Node(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned types go through integerNode so that values above INT64_MAX stay positive.
        return integerNode(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return Node(plist_new_real(value.toDouble()));
    case QMetaType::QString: {
        const std::optional<QByteArray> text = utf8WithoutNul(value.toString());
        return text ? Node(plist_new_string(text->constData())) : nullptr;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return Node(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::QDateTime:
        return dateNode(value.toDateTime(), format);
    case QMetaType::QVariantMap:
        return dictionaryNode(value.toMap(), format, depth);
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        // The hash is copied into a map so its keys are written in sorted order rather than hash
        // order.
        QVariantMap sorted;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            sorted.insert(it.key(), it.value());
        return dictionaryNode(sorted, format, depth);
    }
    case QMetaType::QVariantList:
    // toList turns a QStringList into a list of QString variants, each handled by the QString
    // case.
    case QMetaType::QStringList:
        return arrayNode(value.toList(), format, depth);
    default:
        return nullptr;
    }
}

} // namespace

// Empty input is refused before parsing, as is input longer than libplist's uint32 length
// parameter can express.
std::optional<QVariant> OSKPropertyList::fromData(const QByteArray &data)
{
    if (data.isEmpty() || quint64(data.size()) > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    const auto length = uint32_t(data.size());
    plist_t root = nullptr;
    if (plist_is_binary(data.constData(), length)) {
        // Both formats are screened by OSKPropertyListShape first, so bytes it rejects never reach
        // libplist's parser.
        if (!OSKPropertyListShape::isAcceptableBinary(data))
            return std::nullopt;
        plist_from_bin(data.constData(), length, &root);
    } else {
        if (!OSKPropertyListShape::isAcceptableXml(data))
            return std::nullopt;
        plist_from_xml(data.constData(), length, &root);
    }
    // root is owned before the null test, so the parsed tree is freed after conversion and on
    // every failure.
    const Node owner(root);
    if (!root)
        return std::nullopt;
    return variantFromNode(root, 0);
}

// Returns an empty array when the value cannot be converted or serialization yields nothing, so
// callers test isEmpty.
QByteArray OSKPropertyList::toData(const QVariant &value, Format format)
{
    const Node root = nodeFromVariant(value, format, 0);
    if (!root)
        return {};
    char *buffer = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root.get(), &buffer, &length);
    else
        plist_to_xml(root.get(), &buffer, &length);
    const MallocBuffer owner(buffer);
    if (!buffer || length == 0)
        return {};
    return QByteArray(buffer, qsizetype(length));
}

OSKPropertyList::ReadResult<QVariant> OSKPropertyList::read(const QString &path)
{
    // Only ENOENT counts as Absent; every other open failure is Unreadable.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return tl::unexpected(errno == ENOENT ? ReadFailure::Absent : ReadFailure::Unreadable);
    QFile file;
    // AutoCloseHandle gives fd to the QFile. Only when this open fails does the descriptor stay
    // here and get closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return tl::unexpected(ReadFailure::Unreadable);
    }
    // Reading one byte past the limit tells a file that is too large from one that just fits, even for
    // files whose size the system cannot tell in advance.
    const QByteArray data = file.read(maximumFileSize + 1);
    // Example: with a limit of N bytes, a file of exactly N bytes reads N and passes, while a
    // larger one reads N + 1 and is refused.
    if (data.size() > maximumFileSize || file.error() != QFileDevice::NoError)
        return tl::unexpected(ReadFailure::Unreadable);
    std::optional<QVariant> value = fromData(data);
    if (!value)
        return tl::unexpected(ReadFailure::Malformed);
    return std::move(*value);
}

OSKPropertyList::ReadResult<QVariantMap> OSKPropertyList::readDictionaryFile(const QString &path)
{
    // A readable list whose root is not a dictionary is Malformed. A failure from read passes
    // through and_then unchanged.
    return read(path).and_then([](const QVariant &value) -> ReadResult<QVariantMap> {
        if (value.metaType().id() != QMetaType::QVariantMap)
            return tl::unexpected(ReadFailure::Malformed);
        return value.toMap();
    });
}

std::optional<QVariant> OSKPropertyList::readFile(const QString &path)
{
    ReadResult<QVariant> value = read(path);
    // Drops the failure kind, so absent, unreadable and malformed files all give nothing.
    return value ? std::optional<QVariant>(std::move(*value)) : std::nullopt;
}

std::optional<QVariantMap> OSKPropertyList::readDictionary(const QString &path)
{
    ReadResult<QVariantMap> value = readDictionaryFile(path);
    return value ? std::optional<QVariantMap>(std::move(*value)) : std::nullopt;
}

// Removes each file in the target's folder whose whole name is the target's name plus a dot and
// six alphanumerics. The pattern is escaped and anchored, so other names that merely contain it
// are kept.
void OSKPropertyList::removeStaleTemporaryFiles(const QString &path)
{
    // QSaveFile names its temporary file after the target with a dot and six random letters or digits.
    const QFileInfo target(path);
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir folder = target.absoluteDir();
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (temporary.match(entry.fileName()).hasMatch())
            QFile::remove(entry.absoluteFilePath());
    }
}

tl::expected<void, OSKPropertyList::WriteFailure>
OSKPropertyList::writeFile(const QVariant &value, const QString &path, const WriteOptions &options)
{
    // Files are always written as XML. An unconvertible value fails before anything touches the
    // disk.
    const QByteArray data = toData(value, Format::Xml);
    if (data.isEmpty())
        return tl::unexpected(WriteFailure::Failed);
    // The mode is set through the open descriptor: for an atomic write the file then appears under its
    // name with its final mode, and in either case the umask plays no part.
    auto applyMode = [&options](QFileDevice &file) {
        // With no permissions requested, the file keeps whatever mode it was created with.
        return !options.permissions || fchmod(file.handle(), *options.permissions) == 0;
    };
    // A link in the file's place is refused, not followed: the writer may be root, and the link a user's.
    if (OSKPlainFile::isRefusedPlace(path))
        return tl::unexpected(WriteFailure::Refused);
    if (options.atomically) {
        // The temporary file is new and the rename replaces whatever holds the name, a link included.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return tl::unexpected(WriteFailure::Failed);
        if (file.write(data) != data.size() || !applyMode(file)) {
            // cancelWriting drops the temporary file, so the target keeps its previous content.
            file.cancelWriting();
            return tl::unexpected(WriteFailure::Failed);
        }
        // commit renames the temporary file over the target; until it succeeds the old file is
        // untouched.
        if (!file.commit())
            return tl::unexpected(WriteFailure::Failed);
        return {};
    }
    // A non-atomic write truncates in place through OSKPlainFile. That open refuses links and
    // non-plain files and creates a missing file exclusively with mode 0600.
    const OSKPlainFile plain = OSKPlainFile::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (plain.descriptor < 0)
        return tl::unexpected(plain.refused ? WriteFailure::Refused : WriteFailure::Failed);
    QFile file;
    if (!file.open(plain.descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(plain.descriptor);
        return tl::unexpected(WriteFailure::Failed);
    }
    // The chain stops at the first failing step, and the file is still closed below.
    const bool written = file.write(data) == data.size() && file.flush() && applyMode(file);
    file.close();
    // file.error() also reports a failure from close itself, which a successful write and flush
    // would not show.
    if (!written || file.error() != QFileDevice::NoError)
        return tl::unexpected(WriteFailure::Failed);
    return {};
}
