#include "foundation/OSKPropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

struct NodeDeleter
{
    void operator()(void *node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

struct MallocDeleter
{
    void operator()(char *buffer) const { std::free(buffer); }
};
using MallocBuffer = std::unique_ptr<char, MallocDeleter>;

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateMSecs = 978307200000LL;

quint64 readBigEndian(const uchar *bytes, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// libplist 2.2 parses binary lists recursively and expands an object each time it is referenced, so a
// small hostile list can overflow the stack or expand exponentially before we see a single node. This
// walk, without recursion, admits a list only when its nesting stays within maximumDepth and its
// expansion has no more values than the list has bytes (which every list without shared containers
// meets).
class BinaryShape
{
public:
    explicit BinaryShape(const QByteArray &data);
    bool isAcceptable();

private:
    struct Container
    {
        quint64 next = 0;
        quint64 remaining = 0;
    };
    bool readTrailer();
    bool enter(quint64 index);

    static constexpr quint64 headerSize = 8;
    static constexpr quint64 trailerSize = 32;
    const uchar *_bytes;
    quint64 _size;
    int _offsetSize = 0;
    int _referenceSize = 0;
    quint64 _objectCount = 0;
    quint64 _rootObject = 0;
    quint64 _offsetTable = 0;
    std::vector<Container> _path;
};

BinaryShape::BinaryShape(const QByteArray &data)
    : _bytes(reinterpret_cast<const uchar *>(data.constData()))
    , _size(quint64(data.size()))
{}

bool BinaryShape::readTrailer()
{
    if (_size < headerSize + trailerSize)
        return false;
    const uchar *trailer = _bytes + _size - trailerSize;
    _offsetSize = trailer[6];
    _referenceSize = trailer[7];
    _objectCount = readBigEndian(trailer + 8, 8);
    _rootObject = readBigEndian(trailer + 16, 8);
    _offsetTable = readBigEndian(trailer + 24, 8);
    const quint64 objectsEnd = _size - trailerSize;
    return _offsetSize >= 1 && _offsetSize <= 8 && _referenceSize >= 1 && _referenceSize <= 8 &&
           _objectCount > 0 && _rootObject < _objectCount && _offsetTable >= headerSize &&
           _offsetTable < objectsEnd && _objectCount <= (objectsEnd - _offsetTable) / quint64(_offsetSize);
}

// Steps into the object with this index: a container joins the path, a scalar is done at once.
bool BinaryShape::enter(quint64 index)
{
    if (index >= _objectCount)
        return false;
    const quint64 start = readBigEndian(_bytes + _offsetTable + index * quint64(_offsetSize), _offsetSize);
    if (start < headerSize || start >= _offsetTable)
        return false;
    const uchar marker = _bytes[start];
    const int type = marker >> 4;
    const bool isDictionary = type == 0xD;
    if (type != 0xA && type != 0xC && !isDictionary)
        return true;

    quint64 count = marker & 0x0F;
    quint64 position = start + 1;
    if (count == 0x0F) {
        // A long count follows as an integer object of 1, 2, 4 or 8 bytes.
        if (position >= _offsetTable || (_bytes[position] >> 4) != 0x1 || (_bytes[position] & 0x0F) > 3)
            return false;
        const int width = 1 << (_bytes[position] & 0x0F);
        if (position + 1 + quint64(width) > _offsetTable)
            return false;
        count = readBigEndian(_bytes + position + 1, width);
        position += 1 + quint64(width);
    }
    const quint64 room = (_offsetTable - position) / quint64(_referenceSize);
    if (count > (isDictionary ? room / 2 : room))
        return false;
    if (_path.size() >= std::size_t(OSKPropertyList::maximumDepth))
        return false;
    _path.push_back({position, isDictionary ? count * 2 : count});
    return true;
}

bool BinaryShape::isAcceptable()
{
    if (!readTrailer() || !enter(_rootObject))
        return false;
    quint64 values = 1;
    while (!_path.empty()) {
        Container &top = _path.back();
        if (top.remaining == 0) {
            _path.pop_back();
            continue;
        }
        const quint64 index = readBigEndian(_bytes + top.next, _referenceSize);
        top.next += quint64(_referenceSize);
        --top.remaining;
        if (++values > _size || !enter(index))
            return false;
    }
    return true;
}

// libplist 2.2 parses XML without recursion but frees a tree recursively, so the nesting of a text list
// is bounded before parsing. The scan skips what the parser skips (declarations, comments, the document
// type, character data) and counts the dictionary and array tags it would open; where the two could
// differ the parser stops with an error, so the count is never below the depth the parser builds.
bool xmlNestingIsAcceptable(std::string_view text)
{
    int depth = 0;
    std::size_t position = 0;
    auto skipPast = [&](std::string_view terminator, std::size_t from) {
        const std::size_t found = text.find(terminator, from);
        position = found == std::string_view::npos ? text.size() : found + terminator.size();
    };
    while ((position = text.find('<', position)) != std::string_view::npos) {
        const std::string_view tag = text.substr(position + 1);
        if (tag.starts_with('?')) {
            skipPast("?>", position + 2);
        } else if (tag.starts_with("!--")) {
            skipPast("-->", position + 4);
        } else if (tag.starts_with("![CDATA[")) {
            skipPast("]]>", position + 9);
        } else if (tag.starts_with("!DOCTYPE")) {
            const std::size_t end = text.find_first_of("[>", position + 9);
            if (end == std::string_view::npos)
                return true;
            if (text[end] == '[')
                skipPast("]>", end + 1);
            else
                position = end + 1;
        } else {
            const bool closing = tag.starts_with('/');
            const std::size_t nameStart = position + 1 + (closing ? 1 : 0);
            const std::size_t nameEnd = text.find_first_of(" \r\n\t<>", nameStart);
            if (nameEnd == std::string_view::npos)
                return true;
            const std::size_t tagEnd = text.find_first_of("<>", nameEnd);
            if (tagEnd == std::string_view::npos || text[tagEnd] == '<')
                return true; // the parser gives up here
            std::string_view name = text.substr(nameStart, nameEnd - nameStart);
            const bool empty = text[tagEnd - 1] == '/';
            if (empty && name.ends_with('/'))
                name.remove_suffix(1);
            if (name == "array" || name == "dict") {
                if (closing) {
                    depth = depth > 0 ? depth - 1 : 0;
                } else if (!empty && ++depth > OSKPropertyList::maximumDepth) {
                    return false;
                }
            }
            position = tagEnd + 1;
        }
    }
    return true;
}

QDateTime dateFromNode(plist_t node)
{
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // libplist 2.2 splits a binary date with truncation toward zero but keeps only the size of the
    // fraction, so before the reference date the fraction counts backwards.
    qint64 fraction = microseconds;
    if (seconds < 0 && fraction > 0)
        fraction = -fraction;
    const qint64 total = qint64(seconds) * 1000000 + fraction;
    const qint64 msecs = (total >= 0 ? total + 500 : total - 500) / 1000;
    return QDateTime::fromMSecsSinceEpoch(referenceDateMSecs + msecs, Qt::UTC);
}

QVariant integerFromNode(plist_t node)
{
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    if (value <= uint64_t(std::numeric_limits<qint64>::max()))
        return QVariant(qint64(value));
    // libplist 2.2 keeps negative integers in the same unsigned field; only the node's hidden width
    // tells an unsigned value above INT64_MAX apart, and comparing with a plain node reveals it.
    Node plain(plist_new_uint(value));
    if (plain && plist_compare_node_value(node, plain.get()))
        return QVariant(qint64(value));
    return QVariant(quint64(value));
}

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
        if (!text || length > uint64_t(std::numeric_limits<qsizetype>::max()))
            return std::nullopt;
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_KEY: {
        char *key = nullptr;
        plist_get_key_val(node, &key);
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
        return QVariant(QVariantMap{{QStringLiteral("CF$UID"), number}});
    }
    case PLIST_ARRAY: {
        if (depth >= OSKPropertyList::maximumDepth)
            return std::nullopt;
        QVariantList list;
        list.reserve(qsizetype(plist_array_get_size(node)));
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        if (!iterator)
            return std::nullopt;
        const std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, iterator, &item);
            if (!item)
                break;
            std::optional<QVariant> value = variantFromNode(item, depth + 1);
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
            const MallocBuffer keyOwner(key);
            if (!item)
                break;
            if (!key)
                return std::nullopt;
            std::optional<QVariant> value = variantFromNode(item, depth + 1);
            if (!value)
                return std::nullopt;
            map.insert(QString::fromUtf8(key), std::move(*value));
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
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return Node(plist_new_uint(value));
    // plist_new_uint makes a signed node, which would write this value as a negative number; the
    // parser is libplist 2.2's only way to make an unsigned one.
    const QByteArray text = "<integer>" + QByteArray::number(value) + "</integer>";
    plist_t node = nullptr;
    plist_from_xml(text.constData(), uint32_t(text.size()), &node);
    return Node(node);
}

Node dateNode(const QDateTime &date)
{
    if (!date.isValid())
        return nullptr;
    const qint64 msecs = date.toMSecsSinceEpoch() - referenceDateMSecs;
    // Whole seconds rounded down, so that text lists (which drop the fraction) keep the right second.
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        return nullptr;
    return Node(plist_new_date(int32_t(seconds), int32_t((msecs - seconds * 1000) * 1000)));
}

Node nodeFromVariant(const QVariant &value, int depth);

Node dictionaryNode(const QVariantMap &map, int depth)
{
    if (depth >= OSKPropertyList::maximumDepth)
        return nullptr;
    Node dictionary(plist_new_dict());
    if (!dictionary)
        return nullptr;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const std::optional<QByteArray> key = utf8WithoutNul(it.key());
        Node item = key ? nodeFromVariant(it.value(), depth + 1) : nullptr;
        if (!item)
            return nullptr;
        plist_dict_set_item(dictionary.get(), key->constData(), item.release());
    }
    return dictionary;
}

Node arrayNode(const QVariantList &list, int depth)
{
    if (depth >= OSKPropertyList::maximumDepth)
        return nullptr;
    Node array(plist_new_array());
    if (!array)
        return nullptr;
    for (const QVariant &element : list) {
        Node item = nodeFromVariant(element, depth + 1);
        if (!item)
            return nullptr;
        plist_array_append_item(array.get(), item.release());
    }
    return array;
}

Node nodeFromVariant(const QVariant &value, int depth)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return Node(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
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
        return dateNode(value.toDateTime());
    case QMetaType::QVariantMap:
        return dictionaryNode(value.toMap(), depth);
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap sorted;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            sorted.insert(it.key(), it.value());
        return dictionaryNode(sorted, depth);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return arrayNode(value.toList(), depth);
    default:
        return nullptr;
    }
}

} // namespace

std::optional<QVariant> OSKPropertyList::fromData(const QByteArray &data)
{
    if (data.isEmpty() || quint64(data.size()) > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    const auto length = uint32_t(data.size());
    plist_t root = nullptr;
    if (plist_is_binary(data.constData(), length)) {
        if (!BinaryShape(data).isAcceptable())
            return std::nullopt;
        plist_from_bin(data.constData(), length, &root);
    } else {
        if (!xmlNestingIsAcceptable(std::string_view(data.constData(), std::size_t(data.size()))))
            return std::nullopt;
        plist_from_xml(data.constData(), length, &root);
    }
    const Node owner(root);
    if (!root)
        return std::nullopt;
    return variantFromNode(root, 0);
}

QByteArray OSKPropertyList::toData(const QVariant &value, Format format)
{
    const Node root = nodeFromVariant(value, 0);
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

std::optional<QVariant> OSKPropertyList::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit tells a file that is too large from one that just fits, even for
    // files whose size the system cannot tell in advance.
    const QByteArray data = file.read(maximumFileSize + 1);
    if (data.size() > maximumFileSize || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return fromData(data);
}

std::optional<QVariantMap> OSKPropertyList::readDictionary(const QString &path)
{
    const std::optional<QVariant> value = readFile(path);
    if (!value || value->metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

bool OSKPropertyList::writeFile(const QVariant &value, const QString &path, const WriteOptions &options)
{
    const QByteArray data = toData(value, Format::Xml);
    if (data.isEmpty())
        return false;
    // The mode is set through the open descriptor: for an atomic write the file then appears under its
    // name with its final mode, and in either case the umask plays no part.
    auto applyMode = [&options](QFileDevice &file) {
        return !options.permissions || fchmod(file.handle(), *options.permissions) == 0;
    };
    if (options.atomically) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        if (file.write(data) != data.size() || !applyMode(file)) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(data) == data.size() && file.flush() && applyMode(file);
    file.close();
    return written && file.error() == QFileDevice::NoError;
}
